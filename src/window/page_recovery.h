#pragma once

#include <deque>
#include <optional>

namespace ruvu {

// When to load the desk page again while none is shown (its load failed, the web process
// died, the page was left). Time is counted in the check timer's ten-second ticks.
//
// A missing page is reloaded on a tick once the back-off has passed: one tick after the
// last try, then two, then three, never more (30 s). A load still under way is left alone
// until its own time limit (six ticks) has passed. Wakes and the network coming back reload
// at once. A web process that dies three times within six ticks (a crash loop) is reloaded
// on the longest back-off instead of at once.
class PageRecovery {
 public:
  static constexpr int kLongestWait = 3;  // ticks: 30 s between tries at most
  static constexpr int kLoadLimit = 6;    // ticks: the page load's own 60 s time limit
  static constexpr int kCrashWindow = 6;  // ticks: deaths this close together are a loop
  static constexpr int kCrashesInLoop = 3;

  // One tick of the check timer has passed.
  void tick() { ++now_; }
  // A tick found no desk page: whether to load it now.
  bool reloadDue();
  // A load of the desk was started (by anyone).
  void loadStarted();
  // The load ended: finished, failed or given up.
  void loadEnded() { loadingSince_.reset(); }
  // A desk page was shown: the back-off starts over.
  void pageShown();
  // The web process died: whether to load again at once (false in a crash loop, where the
  // next tick past the longest back-off loads it).
  bool processDied();
  // How many web processes have died so far: a question put to one process is void once
  // this has moved on.
  int processesDied() const { return processesDied_; }

 private:
  int now_ = 0;
  int wait_ = 1;
  int dueAt_ = 0;
  std::optional<int> loadingSince_;
  std::deque<int> deaths_;
  int processesDied_ = 0;
};

}  // namespace ruvu
