#include "linux/notifications/timeout_timer.h"

#include <utility>

#include "linux/glib/glib_ptr.h"
#include "linux/glib/sources.h"

namespace ruvu::desktop {

namespace {

// A timeout source that reaches the timer itself: the source never outlives it, since
// destroying the timer removes the source.
class Timeout final : public ArmedTimer {
 public:
  Timeout(std::chrono::milliseconds delay, std::function<void()> fire)
      : fire_(std::move(fire)), source_(afterDelay(delay, [this] { fired(); })) {}

 private:
  void fired() {
    source_.release();  // the source ends itself once this returns
    // Firing may destroy the timer, so nothing of it is touched afterwards.
    auto fire = std::move(fire_);
    fire();
  }

  std::function<void()> fire_;
  ScopedSource source_;
};

}  // namespace

std::unique_ptr<ArmedTimer> startTimeout(std::chrono::milliseconds delay,
                                         std::function<void()> fire) {
  return std::make_unique<Timeout>(delay, std::move(fire));
}

}  // namespace ruvu::desktop
