#include "linux/services/hand_off_limit.h"

namespace ruvu::desktop {

bool HandOffLimit::admit(Clock::time_point now) {
  // A clock that went back counts as no time passed.
  if (last_ && now < *last_ + kSpacing) return false;
  last_ = now;
  return true;
}

}  // namespace ruvu::desktop
