#include "linux/web/page_prompts.h"

#include <gtk/gtkunixprint.h>

#include <string>
#include <utility>

#include "ground/texts.h"
#include "linux/glib/callbacks.h"

namespace ruvu::desktop {

namespace {

// A page's message is shown whole up to this many characters, like a browser's dialog.
constexpr glong kLongestMessage = 1000;

std::string boundedMessage(const char* message) {
  if (message == nullptr || !g_utf8_validate(message, -1, nullptr)) return {};
  if (g_utf8_strlen(message, -1) <= kLongestMessage) return message;
  const GCharPtr start(g_utf8_substring(message, 0, kLongestMessage));
  return std::string(start.get()) + "…";
}

// The answer a background tab gives: alert dismissed, confirm and prompt cancelled (a
// prompt left without a text returns null), leaving allowed.
void answerInBackground(WebKitScriptDialog* dialog) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      break;
  }
}

}  // namespace

// The one dialog shown for the page (its script waits on it, so it never raises a second).
// It is not modal: the window can still be closed to the tray, which cancels it.
struct PagePrompts::OpenDialog {
  std::unique_ptr<WebKitScriptDialog, FreeWith<webkit_script_dialog_unref>> script;
  OwnedToplevel dialog;
  GtkWidget* entry = nullptr;  // the prompt's text field, the dialog's own
  SignalConnection response;
  SignalConnection dialogActive;
  SignalConnection windowActive;
  SignalConnection windowHidden;
};

PagePrompts::PagePrompts(WebKitWebView* view, std::function<void()> authenticationCancelled)
    : view_(view),
      authenticationCancelled_(std::move(authenticationCancelled)),
      scriptDialog_(connectSignal(
          view, "script-dialog",
          [this](WebKitWebView*, WebKitScriptDialog* dialog) { return scriptDialog(dialog); })),
      print_(connectSignal(
          view, "print",
          [this](WebKitWebView*, WebKitPrintOperation* operation) { return print(operation); })),
      authenticate_(connectSignal(view, "authenticate",
                                  [this](WebKitWebView*, WebKitAuthenticationRequest* request) {
                                    return authenticate(request);
                                  })),
      // Seen before the engine takes them, and passed on to it.
      keyPressed_(connectSignal(view, "key-press-event",
                                [this](GtkWidget*, GdkEvent*) -> gboolean {
                                  agentInput();
                                  return FALSE;
                                })),
      buttonPressed_(
          connectSignal(view, "button-press-event", [this](GtkWidget*, GdkEvent*) -> gboolean {
            agentInput();
            return FALSE;
          })) {}

PagePrompts::~PagePrompts() {
  cancelDialogs();
}

// The window the view is in is on screen and has the focus (or the page's dialog or the
// print dialog over it has).
bool PagePrompts::windowInFront() const {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  if (!GTK_IS_WINDOW(top) || !gtk_widget_get_visible(top)) return false;
  if (gtk_window_is_active(GTK_WINDOW(top)) != FALSE) return true;
  if (open_ && gtk_window_is_active(GTK_WINDOW(open_->dialog.get())) != FALSE) return true;
  GtkWindow* print = printDialog();
  return print != nullptr && gtk_window_is_active(print) != FALSE;
}

gboolean PagePrompts::scriptDialog(WebKitScriptDialog* dialog) {
  if (windowInFront() && !open_) {
    show(dialog);
  } else {
    answerInBackground(dialog);
  }
  return TRUE;  // answered, now or once the dialog is
}

void PagePrompts::agentInput() {
  lastInput_ = g_get_monotonic_time();
}

// The agent pressed a key or a button in the page a moment ago, and no print dialog has
// used that input up yet.
bool PagePrompts::printAskedByAgent() const {
  constexpr gint64 kMicroseconds = 1000 * 1000;
  return lastInput_ &&
         g_get_monotonic_time() - *lastInput_ <= kPrintAfterInput.count() * kMicroseconds;
}

// The print dialog while the user is at the window and has just clicked or pressed a key
// in the page (a print they asked for), run here so that the page is known to wait on the
// user meanwhile (it returns once the dialog is closed, or is cancelled as a script
// dialog is); declined at once otherwise, so that the page's script goes on. The engine's
// dialog is kept rather than one of the program's own that would let the page's script go
// on at once: a page prints what it shows at the moment it calls print() and may change
// it right after, as a browser's page may.
gboolean PagePrompts::print(WebKitPrintOperation* operation) {
  if (!windowInFront() || printing_ || !printAskedByAgent()) return TRUE;
  lastInput_.reset();  // one input, one print
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  printing_ = true;
  printWindowActive_ =
      connectSignal(top, "notify::is-active", [this](GtkWidget*, GParamSpec*) { windowChanged(); });
  printWindowHidden_ = connectSignal(top, "hide", [this](GtkWidget*) { windowChanged(); });
  // Runs inside the dialog's own loop, once the dialog is up.
  findPrintDialog_ = whenIdle([this] { watchPrintDialog(); });
  longestOpen_ = afterDelay(kLongestOpen, [this] { cancelPrint(); });
  webkit_print_operation_run_dialog(operation, GTK_WINDOW(top));
  printing_ = false;
  findPrintDialog_.remove();
  leftOpen_.remove();
  longestOpen_.remove();
  printWindowActive_ = {};
  printWindowHidden_ = {};
  printDialogActive_ = {};
  return TRUE;
}

// The engine's print dialog over the view's window while it runs.
GtkWindow* PagePrompts::printDialog() const {
  if (!printing_) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  const GListPtr toplevels(gtk_window_list_toplevels());
  for (GList* item = toplevels.get(); item != nullptr; item = item->next) {
    auto* window = static_cast<GtkWidget*>(item->data);
    if (GTK_IS_PRINT_UNIX_DIALOG(window) &&
        gtk_window_get_transient_for(GTK_WINDOW(window)) == GTK_WINDOW(top)) {
      return GTK_WINDOW(window);
    }
  }
  return nullptr;
}

void PagePrompts::watchPrintDialog() {
  if (GtkWindow* dialog = printDialog()) {
    printDialogActive_ = connectSignal(dialog, "notify::is-active",
                                       [this](GtkWidget*, GParamSpec*) { windowChanged(); });
  }
  windowChanged();
}

// Answers the print dialog as its Cancel button would: the engine's loop for it returns,
// and the page's script goes on.
void PagePrompts::cancelPrint() {
  leftOpen_.remove();
  if (GtkWindow* dialog = printDialog()) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  }
}

// The engine's own sign-in prompt while the user is at the window; cancelled otherwise. A
// load left waiting on a cancelled authentication has failed.
gboolean PagePrompts::authenticate(WebKitAuthenticationRequest* request) {
  if (windowInFront()) return FALSE;
  webkit_authentication_request_cancel(request);
  if (webkit_web_view_is_loading(view_) != FALSE && authenticationCancelled_) {
    authenticationCancelled_();
  }
  return TRUE;
}

void PagePrompts::show(WebKitScriptDialog* dialog) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  const bool leaving = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  const std::string message = leaving ? std::string(texts::kLeavePageTitle)
                                      : boundedMessage(webkit_script_dialog_get_message(dialog));

  auto open = std::make_unique<OpenDialog>();
  open->script.reset(webkit_script_dialog_ref(dialog));
  open->dialog = OwnedToplevel(gtk_message_dialog_new(
      GTK_WINDOW(top), GTK_DIALOG_DESTROY_WITH_PARENT,
      leaving ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", message.c_str()));
  GtkWidget* widget = open->dialog.get();
  GtkDialog* box = GTK_DIALOG(widget);
  if (leaving) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s",
                                             texts::kLeavePageText.c_str());
    gtk_dialog_add_button(box, texts::kStayOnPage.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(box, texts::kLeavePage.c_str(), GTK_RESPONSE_OK);
  } else {
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT) {
      gtk_dialog_add_button(box, texts::kCancel.c_str(), GTK_RESPONSE_CANCEL);
    }
    gtk_dialog_add_button(box, texts::kOK.c_str(), GTK_RESPONSE_OK);
  }
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    open->entry = gtk_entry_new();
    const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
    gtk_entry_set_text(GTK_ENTRY(open->entry), initial != nullptr ? initial : "");
    gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
    gtk_container_add(
        GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget))),
        open->entry);
    gtk_widget_show(open->entry);
  }
  gtk_dialog_set_default_response(box, GTK_RESPONSE_OK);

  open->response =
      connectSignal(widget, "response", [this](GtkDialog*, gint response) { answered(response); });
  open->dialogActive = connectSignal(widget, "notify::is-active",
                                     [this](GtkWidget*, GParamSpec*) { windowChanged(); });
  open->windowActive =
      connectSignal(top, "notify::is-active", [this](GtkWidget*, GParamSpec*) { windowChanged(); });
  open->windowHidden = connectSignal(top, "hide", [this](GtkWidget*) { windowChanged(); });
  open_ = std::move(open);
  longestOpen_ = afterDelay(kLongestOpen, [this] { cancelOpenDialog(); });
  gtk_window_present(GTK_WINDOW(widget));
}

void PagePrompts::answered(int response) {
  if (!open_) return;
  leftOpen_.remove();
  longestOpen_.remove();
  WebKitScriptDialog* script = open_->script.get();
  const bool accepted = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(script)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(script, accepted ? TRUE : FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      if (accepted) {
        webkit_script_dialog_prompt_set_text(script, gtk_entry_get_text(GTK_ENTRY(open_->entry)));
      }
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  webkit_script_dialog_close(script);
  // The dialog goes once its own signal has returned: this may run inside its "response".
  gtk_widget_hide(open_->dialog.get());
  closing_ = whenIdle([closed = std::shared_ptr<OpenDialog>(std::move(open_))] {});
}

// While a dialog or the print dialog is open: the window was hidden, or it or the dialog
// gained or lost the focus.
void PagePrompts::windowChanged() {
  if (!open_ && !printing_) return;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  if (!GTK_IS_WINDOW(top) || !gtk_widget_get_visible(top)) {
    cancelDialogs();
    return;
  }
  if (windowInFront()) {
    leftOpen_.remove();
  } else if (leftOpen_.id() == 0) {
    leftOpen_ = afterDelay(kLeftOpenLimit, [this] { cancelDialogs(); });
  }
}

void PagePrompts::cancelDialogs() {
  cancelOpenDialog();
  cancelPrint();
}

void PagePrompts::cancelOpenDialog() {
  answered(GTK_RESPONSE_CANCEL);
}

}  // namespace ruvu::desktop
