#pragma once

#include <optional>

namespace ruvu {

// How the checks have been going, for the header and for a page that stopped answering.
// Time is counted in the check timer's ten-second ticks.
class CheckHealth {
 public:
  // Six ticks (60 s) of checks without a usable answer mean the desk is unavailable.
  static constexpr int kUnavailableAfter = 6;
  // Two checks in a row that timed out mean the page may be hung.
  static constexpr int kTimeoutsBeforeAsking = 2;

  // One tick of the check timer has passed.
  void tick() { ++now_; }
  // An answer the checks could use (a feed answer or a sign-in request).
  void answered();

  struct Failure {
    bool unavailable = false;  // no usable answer for long enough: show the desk unavailable
    bool askIfHung = false;    // the second time-out in a row: is the page still answering?
  };
  // A check that brought nothing usable (a script error, a network error, an unexpected
  // status, an unreadable answer), or whose script never answered (`timedOut`).
  Failure failed(bool timedOut);

 private:
  int now_ = 0;
  std::optional<int> failingSince_;
  int timeoutsInARow_ = 0;
};

}  // namespace ruvu
