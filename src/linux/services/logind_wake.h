#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>

#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

// logind's wake from sleep: PrepareForSleep(false) of org.freedesktop.login1.Manager on
// the system bus. The bus is connected for the first observer; without a system bus there
// is never a report, and the program runs on.
class LogindWake {
 public:
  LogindWake();
  LogindWake(const LogindWake&) = delete;
  LogindWake& operator=(const LogindWake&) = delete;
  ~LogindWake();

  // Calls `woke` on the main thread each time the system wakes.
  void observe(std::function<void()> woke);

 private:
  // The observers and the signal subscription, which the bus connection (it may finish
  // after this has gone) only reaches while they live.
  struct Listener;

  std::shared_ptr<Listener> listener_;
  GObjectPtr<GCancellable> cancellable_;
  bool busRequested_ = false;
};

}  // namespace ruvu::desktop
