#pragma once

#include <optional>

namespace ruvu {

// How the checks have been going, for the header and for a page that stopped answering.
// Time is counted in the check timer's ten-second ticks.
class CheckHealth {
 public:
  // Six ticks (60 s) without a usable answer, while checks were being made, mean the desk
  // is unavailable. The minute runs from the last usable answer (or, before the first one,
  // from the first check asked), not from the first failure: a check that times out only
  // fails a minute after it was asked.
  static constexpr int kUnavailableAfter = 6;

  // One tick of the check timer has passed.
  void tick() { ++now_; }
  // A check was asked.
  void asked();
  // An answer the checks could use (a feed answer or a sign-in request).
  void answered();

  // A check brought nothing usable (a script error, a network error, an unexpected status,
  // an unreadable answer, a script that never answered): whether the desk has now been
  // without a usable answer for long enough to show it unavailable.
  bool failed();

 private:
  int now_ = 0;
  // The tick of the last usable answer, or of the first check asked before there was one.
  std::optional<int> usableSince_;
};

}  // namespace ruvu
