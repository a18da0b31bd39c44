/*
 * Measures the time without a usable answer as a tick difference from one stored starting tick.
 */
#include "checking/check_health.h"

namespace ruvu {

void CheckHealth::asked() {
  if (!usableSince_) usableSince_ = now_;
}

void CheckHealth::answered() {
  usableSince_ = now_;
}

bool CheckHealth::failed() {
  if (!usableSince_) usableSince_ = now_;
  return now_ - *usableSince_ >= kUnavailableAfter;
}

}  // namespace ruvu
