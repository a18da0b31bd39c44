#pragma once

// Requests that anyone on the bus may send as fast as they like (a notification's click, a
// launcher's activation), bounded in what a burst of them costs: the first runs at once,
// then at most one per spacing, always the latest asked for. A request that comes within
// the spacing replaces whatever one still waits, and runs from the main loop when the
// spacing is up; so ten thousand requests in a second cost a handful of runs, and the
// last request asked for is the one that runs in the end.
//
//   clicks_.call([this, path] { open(path); });

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "linux/glib/glib_ptr.h"
#include "linux/glib/sources.h"

namespace ruvu::desktop {

class SpacedCalls {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SpacedCalls(std::chrono::milliseconds spacing) : spacing_(spacing) {}
  SpacedCalls(const SpacedCalls&) = delete;
  SpacedCalls& operator=(const SpacedCalls&) = delete;

  // Runs `work` now when the last run is at least the spacing ago and nothing waits;
  // otherwise keeps it, in place of any request still waiting, for the end of the spacing.
  void call(std::function<void()> work) {
    const auto now = Clock::now();
    if (!waiting_ && (!last_ || now - *last_ >= spacing_)) {
      last_ = now;
      work();
      return;
    }
    waiting_ = std::move(work);
    if (timer_.id() != 0) return;
    const auto due = *last_ + spacing_;
    const auto wait = due > now ? std::chrono::ceil<std::chrono::milliseconds>(due - now)
                                : std::chrono::milliseconds{0};
    timer_ = afterDelay(wait, [this] { runWaiting(); });
  }

 private:
  void runWaiting() {
    timer_.release();
    if (!waiting_) return;
    auto work = std::exchange(waiting_, std::nullopt);
    last_ = Clock::now();
    (*work)();
  }

  std::chrono::milliseconds spacing_;
  std::optional<Clock::time_point> last_;
  std::optional<std::function<void()>> waiting_;
  ScopedSource timer_;
};

}  // namespace ruvu::desktop
