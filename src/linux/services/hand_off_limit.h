#pragma once

#include <chrono>
#include <optional>

namespace ruvu::desktop {

// How often addresses may leave for the desktop's handlers: one hand-off, then none for
// kSpacing. A page that clicks many links inside one click of the user's (each of them
// counts as the user's gesture) opens one handler, not a browser tab or a call for each.
class HandOffLimit {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kSpacing{500};

  // Whether a hand-off at `now` may go; one that may is counted.
  bool admit(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_;
};

}  // namespace ruvu::desktop
