#pragma once

// The one way a widget runs its command: from the main loop, once the toolkit's signal
// that asked for it has returned. A menu item chosen or a header button pressed through
// the accessibility bus is activated from inside that bus call (GTK 3); a command run
// there, and a modal dialog it opens above all, would hold the call (and the screen
// reader waiting on it) until the dialog closed. Deferred, the call returns at once and
// the dialog runs its nested loop from the main loop, where the bus is answered.
//
//   pending_.post([this] {
//     if (const auto target = target_.lock()) target->perform(command_);
//   });

#include <utility>

#include "linux/glib/glib_ptr.h"
#include "linux/glib/sources.h"

namespace ruvu::desktop {

class DeferredCommand {
 public:
  // Runs `command` from the main loop as soon as nothing of a higher priority waits; a
  // command posted before and still waiting is dropped for it. The owner going away
  // first drops it too, so `command` may hold its owner by `this`.
  template <typename Command>
  void post(Command command) {
    pending_ = whenIdle(std::move(command));
  }

 private:
  ScopedSource pending_;
};

}  // namespace ruvu::desktop
