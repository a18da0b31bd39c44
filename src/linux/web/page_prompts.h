#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "linux/glib/signals.h"
#include "linux/glib/sources.h"
#include "linux/glib/widgets.h"

namespace ruvu::desktop {

// The page's requests that stop its script until they are answered (script dialogs, print,
// HTTP authentication), answered by the state of the view's window, so that the page can
// never stall the checks behind the user's back:
// - while the window is shown and active, they are put to the user as a browser puts a
//   foreground tab's: alert, confirm, prompt and "leave this page?" in a dialog over the
//   window, the print dialog, the engine's own sign-in prompt;
// - while it is hidden or inactive, they are answered at once as a background tab would be
//   (alert dismissed, confirm and prompt cancelled, leaving allowed), print is declined and
//   authentication cancelled;
// - a dialog left open once the window is hidden, or inactive for kLeftOpenLimit, is
//   cancelled (a page asking whether it may be left stays), well within a check's interval;
//   the print dialog alike;
// - a dialog open for kLongestOpen is cancelled even in front: the page's script, and so
//   every check, waits on it, and a check asked just before it opened is still answered
//   within its own time limit;
// - a page's print is shown only right after the agent's own click or key in the page
//   (within kPrintAfterInput), once per such input: a page that prints on load, on a timer
//   or in a loop gets no dialog, and one the agent has closed does not come back by itself.
// Held for as long as the view.
class PagePrompts {
 public:
  // How long a dialog may stay open while its window is inactive.
  static constexpr std::chrono::seconds kLeftOpenLimit{5};
  // How long a dialog may stay open at all.
  static constexpr std::chrono::seconds kLongestOpen{45};
  // How soon after the agent's click or key in the page the page's print is shown.
  static constexpr std::chrono::seconds kPrintAfterInput{5};

  // `authenticationCancelled` runs when a load of the page waited on an authentication that
  // was cancelled: the load has failed.
  PagePrompts(WebKitWebView* view, std::function<void()> authenticationCancelled);
  PagePrompts(const PagePrompts&) = delete;
  PagePrompts& operator=(const PagePrompts&) = delete;
  ~PagePrompts();

  // A dialog of the page's or the print dialog is open: the page's script waits on the user.
  bool waitingOnUser() const { return open_ != nullptr || printing_; }

 private:
  struct OpenDialog;

  bool windowInFront() const;
  gboolean scriptDialog(WebKitScriptDialog* dialog);
  gboolean print(WebKitPrintOperation* operation);
  gboolean authenticate(WebKitAuthenticationRequest* request);
  void show(WebKitScriptDialog* dialog);
  void answered(int response);
  void windowChanged();
  void cancelOpenDialog();
  void agentInput();
  bool printAskedByAgent() const;
  GtkWindow* printDialog() const;
  void watchPrintDialog();
  void cancelPrint();
  void cancelDialogs();

  WebKitWebView* view_;
  std::function<void()> authenticationCancelled_;
  std::unique_ptr<OpenDialog> open_;
  bool printing_ = false;  // the print dialog runs (in a loop of its own)
  // When the agent last pressed a key or a button in the page (monotonic time), until a
  // print dialog uses it up.
  std::optional<gint64> lastInput_;
  ScopedSource leftOpen_;
  ScopedSource longestOpen_;
  ScopedSource closing_;  // drops an answered dialog from the main loop
  ScopedSource findPrintDialog_;
  SignalConnection scriptDialog_;
  SignalConnection print_;
  SignalConnection authenticate_;
  SignalConnection keyPressed_;
  SignalConnection buttonPressed_;
  // While the print dialog is open: its window's and its own focus, the window hidden.
  SignalConnection printWindowActive_;
  SignalConnection printWindowHidden_;
  SignalConnection printDialogActive_;
};

}  // namespace ruvu::desktop
