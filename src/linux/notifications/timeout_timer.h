#pragma once

#include "linux/notifications/post_queue.h"

namespace ruvu::desktop {

// The post queue's timers on the GLib main loop (a timeout source per timer).
std::unique_ptr<ArmedTimer> startTimeout(std::chrono::milliseconds delay,
                                         std::function<void()> fire);

}  // namespace ruvu::desktop
