#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/services.h"

namespace ruvu::desktop {

// The GLib main loop of the main thread. Its timers are plain timeouts in milliseconds
// (not rounded to whole seconds), and they keep firing while a menu is open or a modal
// dialog runs its own loop over the same main context.
class MainLoopRunLoop final : public platform::RunLoop {
 public:
  std::unique_ptr<platform::Timer> makeRepeatingTimer(std::chrono::milliseconds interval,
                                                      std::function<void()> tick) override;
  // Queues `work` as an idle source on the main context; safe from any thread.
  void post(std::function<void()> work) override;
};

}  // namespace ruvu::desktop
