#include "checking/check_health.h"

namespace ruvu {

void CheckHealth::asked() {
  if (!usableSince_) usableSince_ = now_;
}

void CheckHealth::answered() {
  usableSince_ = now_;
  timeoutsInARow_ = 0;
}

CheckHealth::Failure CheckHealth::failed(bool timedOut) {
  if (!usableSince_) usableSince_ = now_;
  Failure failure{.unavailable = now_ - *usableSince_ >= kUnavailableAfter};
  timeoutsInARow_ = timedOut ? timeoutsInARow_ + 1 : 0;
  if (timeoutsInARow_ >= kTimeoutsBeforeAsking) {
    failure.askIfHung = true;
    timeoutsInARow_ = 0;
  }
  return failure;
}

}  // namespace ruvu
