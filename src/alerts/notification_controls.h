#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ground/record.h"
#include "platform/notification_center.h"
#include "platform/platform.h"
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

// While notifications are active and the desktop holds banners back (`doNotDisturb` true),
// the state text says so whatever the sound; a Do Not Disturb not known reads as off.
NotificationControlState notificationControlState(bool notificationsOn,
                                                  platform::AuthorizationStatus authorization,
                                                  bool soundAllowed,
                                                  std::optional<bool> doNotDisturb);

// What the test alert does once the permission has been read afresh.
enum class TestAlertOutcome { Schedule, SoundOffDialog, TurnOnFirstDialog, BlockedGuidance };

TestAlertOutcome testAlertOutcome(bool notificationsOn, platform::AuthorizationStatus authorization,
                                  bool soundAllowed);

// The notification switch and what the desktop allows: the header's button and state
// text, both notification menu items, the permission request, the guidance when the
// desktop blocks the program, and the test alert.
class NotificationControls final : public std::enable_shared_from_this<NotificationControls> {
 public:
  // What the controls need from the rest of the program.
  class Mediator {
   public:
    // Notifications were just allowed: check at once.
    virtual void checkNow() = 0;

   protected:
    ~Mediator() = default;
  };

  NotificationControls(RuvuRecord& record, platform::Platform& platform, Mediator& mediator)
      : record_(record), platform_(platform), mediator_(mediator) {}

  // Shows the switch's state on the button, both menu items and the state text.
  void refresh();
  // Takes the desktop's notification settings as read, and shows them.
  void applySettings(const platform::NotificationSettings& settings);
  // Reads the desktop's notification settings afresh.
  void updatePermission();
  // The notification switch: off, on (asking the desktop), or the guidance when blocked.
  void toggle();
  void enable();
  // Explains that the desktop blocks the program and offers its notification settings.
  void notificationSettings();
  // Reads the settings afresh, then sends a test notification or explains why not.
  void testAlert();
  // Whether the desktop holds banners back (Do Not Disturb), as last read; absent while
  // it has not said.
  std::optional<bool> doNotDisturb() const { return doNotDisturb_; }

 private:
  void requestPermission();
  void permissionAnswered(bool granted, const std::optional<platform::NotificationError>& error);
  void settingsReadForTest(const platform::NotificationSettings& settings);
  void scheduleTestAlert();
  void testAlertPosted(const std::optional<platform::NotificationError>& error);

  RuvuRecord& record_;
  platform::Platform& platform_;
  Mediator& mediator_;
  std::optional<bool> doNotDisturb_;
};

}  // namespace ruvu
