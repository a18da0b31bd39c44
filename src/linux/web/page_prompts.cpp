#include "linux/web/page_prompts.h"

#include "linux/glib/callbacks.h"

namespace ruvu::desktop {

PagePrompts::PagePrompts(WebKitWebView* view)
    : scriptDialog_(connectSignal(view, "script-dialog",
                                  [](WebKitWebView*, WebKitScriptDialog* dialog) -> gboolean {
                                    switch (webkit_script_dialog_get_dialog_type(dialog)) {
                                      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                                        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
                                        break;
                                      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                                        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
                                        break;
                                      case WEBKIT_SCRIPT_DIALOG_ALERT:
                                      case WEBKIT_SCRIPT_DIALOG_PROMPT:
                                        break;  // dismissed; a prompt left unanswered returns null
                                    }
                                    return TRUE;  // answered: the engine shows nothing
                                  })),
      authenticate_(
          connectSignal(view, "authenticate",
                        [](WebKitWebView*, WebKitAuthenticationRequest* request) -> gboolean {
                          webkit_authentication_request_cancel(request);
                          return TRUE;
                        })) {}

}  // namespace ruvu::desktop
