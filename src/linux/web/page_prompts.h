#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>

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
//   cancelled (a page asking whether it may be left stays), well within a check's interval.
// Held for as long as the view.
class PagePrompts {
 public:
  // How long a dialog may stay open while its window is inactive.
  static constexpr std::chrono::seconds kLeftOpenLimit{5};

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

  WebKitWebView* view_;
  std::function<void()> authenticationCancelled_;
  std::unique_ptr<OpenDialog> open_;
  bool printing_ = false;  // the print dialog runs (in a loop of its own)
  ScopedSource leftOpen_;
  ScopedSource closing_;  // drops an answered dialog from the main loop
  SignalConnection scriptDialog_;
  SignalConnection print_;
  SignalConnection authenticate_;
};

}  // namespace ruvu::desktop
