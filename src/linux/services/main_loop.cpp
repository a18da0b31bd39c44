/*
 * Runs repeating timers and posted work on the GLib main loop. A new timer stays idle until
 * schedule() starts its source, and invalidate() stops it for good.
 */
#include "linux/services/main_loop.h"

#include <glib.h>

#include <utility>

#include "linux/glib/glib_ptr.h"
#include "linux/glib/sources.h"

namespace ruvu::desktop {

namespace {

class MainLoopTimer final : public platform::Timer {
 public:
  MainLoopTimer(std::chrono::milliseconds interval, std::function<void()> tick)
      : interval_(interval), tick_(std::make_shared<std::function<void()>>(std::move(tick))) {}

  void schedule() override {
    // A call while the source is live changes nothing, so one timer never ticks from two sources.
    if (invalidated_ || source_.id() != 0) return;
    // An interval of 0 or below becomes 1 ms; 250 ms stays as it is.
    const auto interval = interval_.count() > 0 ? interval_ : std::chrono::milliseconds(1);
    // The tick may invalidate or even destroy this timer: it runs on its own copy.
    source_ = everyInterval(interval, [tick = tick_] {
      if (*tick) (*tick)();
    });
  }

  void invalidate() override {
    invalidated_ = true;
    source_.remove();
  }

 private:
  std::chrono::milliseconds interval_;
  std::shared_ptr<std::function<void()>> tick_;
  bool invalidated_ = false;
  ScopedSource source_;
};

}  // namespace

std::unique_ptr<platform::Timer> MainLoopRunLoop::makeRepeatingTimer(
    std::chrono::milliseconds interval, std::function<void()> tick) {
  return std::make_unique<MainLoopTimer>(interval, std::move(tick));
}

void MainLoopRunLoop::post(std::function<void()> work) {
  postToMainLoop([work = std::move(work)] {
    // Calling an empty std::function would throw, so empty work is skipped.
    if (work) work();
  });
}

}  // namespace ruvu::desktop
