#pragma once

#include <cstdint>
#include <string>

#include "platform/notification_center.h"
#include "platform/window.h"

namespace ruvu {

// What the permission request asks for: alerts, sounds and the launcher badge.
inline constexpr std::uint64_t kPermissionOptions =
    platform::options::kAlert | platform::options::kSound | platform::options::kBadge;

// How every notification is presented, the program in front or not: a banner with sound.
inline constexpr std::uint64_t kPresentationOptions =
    platform::options::kBanner | platform::options::kSound;

// Notifications are active when the user's switch is on and the system authorizes them
// (fully or provisionally).
bool notificationsActive(bool notificationsOn, platform::AuthorizationStatus authorization);

// What the notification button, both notification menu items and the state text show.
struct NotificationControlState {
  std::string title;     // of the button and both menu items
  bool checked = false;  // the tray menu's check mark
  std::string stateText;
  platform::TextColor stateColor = platform::TextColor::Secondary;
};

NotificationControlState notificationControlState(bool notificationsOn,
                                                  platform::AuthorizationStatus authorization,
                                                  bool soundAllowed);

// What the test alert does once the permission has been read afresh.
enum class TestAlertOutcome { Schedule, SoundOffDialog, TurnOnFirstDialog, BlockedGuidance };

TestAlertOutcome testAlertOutcome(bool notificationsOn, platform::AuthorizationStatus authorization,
                                  bool soundAllowed);

}  // namespace ruvu
