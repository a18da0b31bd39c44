#pragma once

#include <webkit2/webkit2.h>

#include "linux/glib/signals.h"

namespace ruvu::desktop {

// The desk page's own prompts never block it: its script dialogs (alert, confirm, prompt,
// "leave this page?") are answered at once as a browser tab in the background would
// (alert dismissed, confirm and prompt cancelled, leaving allowed), and an HTTP
// authentication request is cancelled (the desk signs in through its pages). Nothing is
// shown over the user's work. Held for as long as the view.
class PagePrompts {
 public:
  explicit PagePrompts(WebKitWebView* view);

 private:
  SignalConnection scriptDialog_;
  SignalConnection authenticate_;
};

}  // namespace ruvu::desktop
