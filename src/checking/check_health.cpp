#include "checking/check_health.h"

namespace ruvu {

void CheckHealth::answered() {
  failingSince_.reset();
  timeoutsInARow_ = 0;
}

CheckHealth::Failure CheckHealth::failed(bool timedOut) {
  if (!failingSince_) failingSince_ = now_;
  Failure failure{.unavailable = now_ - *failingSince_ >= kUnavailableAfter};
  timeoutsInARow_ = timedOut ? timeoutsInARow_ + 1 : 0;
  if (timeoutsInARow_ >= kTimeoutsBeforeAsking) {
    failure.askIfHung = true;
    timeoutsInARow_ = 0;
  }
  return failure;
}

}  // namespace ruvu
