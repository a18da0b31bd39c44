/*
 * Keeps a GApplication running through its hold count: each activity takes one hold when it is
 * made and gives it back once, at endActivity or in its destructor, whichever comes first.
 */
#include "linux/services/application_hold.h"

#include <utility>

namespace ruvu::desktop {

HoldProcessInfo::HoldProcessInfo(GApplication* application)
    : application_(GObjectPtr<GApplication>::retain(application)) {}

std::shared_ptr<platform::Activity> HoldProcessInfo::beginActivity(std::uint64_t options,
                                                                   const std::string& reason) {
  return std::make_shared<ApplicationHold>(application_.get(), options, reason);
}

void HoldProcessInfo::endActivity(platform::Activity& activity) {
  // The pointer form of the cast gives null for another kind of activity, which is then ignored
  // instead of throwing.
  if (auto* hold = dynamic_cast<ApplicationHold*>(&activity)) hold->release();
}

ApplicationHold::ApplicationHold(GApplication* application, std::uint64_t options,
                                 std::string reason)
    : application_(GObjectPtr<GApplication>::retain(application)),
      options_(options),
      reason_(std::move(reason)) {
  g_application_hold(application_.get());
}

ApplicationHold::~ApplicationHold() {
  release();
}

void ApplicationHold::release() {
  // Clearing the flag here keeps the destructor from releasing a second time after endActivity,
  // which would use up a hold taken elsewhere.
  if (!std::exchange(held_, false)) return;
  g_application_release(application_.get());
}

}  // namespace ruvu::desktop
