/*
 * Decides in whole ticks when a missing page may be loaded again, from the running load, the
 * back-off and recent deaths.
 */
#include "window/page_recovery.h"

#include <algorithm>

namespace ruvu {

bool PageRecovery::reloadDue() {
  if (loadingSince_ && now_ - *loadingSince_ < kLoadLimit) return false;
  if (now_ < dueAt_) return false;
  return true;
}

// After a shown page, loads at ticks 10, 11 and 13 set dueAt_ to 11, 13 and 16.
void PageRecovery::loadStarted() {
  loadingSince_ = now_;
  dueAt_ = now_ + wait_;
  wait_ = std::min(wait_ + 1, kLongestWait);
}

void PageRecovery::pageShown() {
  wait_ = 1;
  dueAt_ = now_;
  loadingSince_.reset();
}

// Deaths at ticks 0, 3 and 5 make a loop; at 0, 3 and 6 the first has left the window.
bool PageRecovery::processDied() {
  ++processesDied_;
  loadingSince_.reset();
  deaths_.push_back(now_);
  while (!deaths_.empty() && now_ - deaths_.front() >= kCrashWindow) deaths_.pop_front();
  if (static_cast<int>(deaths_.size()) < kCrashesInLoop) return true;
  wait_ = kLongestWait;
  dueAt_ = now_ + kLongestWait;
  return false;
}

}  // namespace ruvu
