#include "linux/web/page_rights.h"

#include <glib.h>

#include <array>

#include "ground/identity.h"
#include "linux/glib/async.h"
#include "linux/glib/glib_ptr.h"
#include "linux/web/web_view_tuning.h"

namespace ruvu::desktop {

namespace {

// Sets a boolean setting where this engine has it (older engines lack some); setting an
// unknown property would only warn.
void setWhereKnown(WebKitSettings* settings, const char* name, gboolean value) {
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(settings), name) == nullptr) return;
  g_object_set(settings, name, value, nullptr);
}

}  // namespace

PageRights::PageRights(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  setWhereKnown(settings, "enable-developer-extras", FALSE);
  setWhereKnown(settings, "enable-fullscreen", FALSE);
  setWhereKnown(settings, "enable-media-stream", FALSE);
  setWhereKnown(settings, "enable-webrtc", FALSE);
  setWhereKnown(settings, "enable-mock-capture-devices", FALSE);
  setWhereKnown(settings, "javascript-can-access-clipboard", FALSE);
  setWhereKnown(settings, "javascript-can-open-windows-automatically", FALSE);
  setWhereKnown(settings, "allow-file-access-from-file-urls", FALSE);
  setWhereKnown(settings, "allow-universal-access-from-file-urls", FALSE);
  setWhereKnown(settings, "enable-write-console-messages-to-stdout", FALSE);
  if (!setFeatureWhereKnown(settings, "ServiceWorkers", false)) {
    g_warning("%s: this web engine cannot switch service workers off", identity::kFolderName);
  }
  // A registration a page made before (in an older version) is removed too. The engine
  // can clear a data manager's data only once a view uses it.
  const auto cleared = asyncReady([](GObject* source, GAsyncResult* result) {
    GErrorSlot error;
    webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                             error.out());
  });
  webkit_website_data_manager_clear(webkit_web_view_get_website_data_manager(view),
                                    WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS, 0, nullptr,
                                    cleared.callback, cleared.data);

  // The engine's own answer would grant pointer lock; here every request is refused.
  permissionRequest_ = connectSignal(GTK_WIDGET(view), "permission-request",
                                     [](WebKitWebView*, WebKitPermissionRequest* request) {
                                       webkit_permission_request_deny(request);
                                       return TRUE;
                                     });
  // With full screen off in the settings the page cannot ask; should it reach the view
  // anyway, the view stays as it is.
  enterFullscreen_ =
      connectSignal(GTK_WIDGET(view), "enter-fullscreen", [](WebKitWebView*) { return TRUE; });
}

void removeEngineOverrides() {
  static constexpr std::array kOverrides = {
      "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS",    // the web process sandbox off
      "WEBKIT_FORCE_SANDBOX",                        // "0": the same, in older engines
      "WEBKIT_ENABLE_DEBUG_PERMISSIONS_IN_SANDBOX",  // more of the system inside it
      "WEBKIT_INSPECTOR_SERVER",                     // a remote inspector on a port
      "WEBKIT_INSPECTOR_HTTP_SERVER",                // the same over HTTP
      "WEBKIT_WEB_PROCESS_CMD_PREFIX",               // another program run as the web process
      "WEBKIT_NETWORK_PROCESS_CMD_PREFIX",
      "WEBKIT_GPU_PROCESS_CMD_PREFIX",
      "WEBKIT_EXEC_PATH",             // web and network processes from another folder
      "WEBKIT_INJECTED_BUNDLE_PATH",  // code loaded into the web process
  };
  for (const char* name : kOverrides) g_unsetenv(name);
}

}  // namespace ruvu::desktop
