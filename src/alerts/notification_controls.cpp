#include "alerts/notification_controls.h"

#include "shell/ruvu_app.h"
#include "shell/settings.h"

namespace ruvu {

using platform::AuthorizationStatus;

bool notificationsActive(bool notificationsOn, AuthorizationStatus authorization) {
  return notificationsOn && (authorization == AuthorizationStatus::Authorized ||
                             authorization == AuthorizationStatus::Provisional);
}

NotificationControlState notificationControlState(bool notificationsOn,
                                                  AuthorizationStatus authorization,
                                                  bool soundAllowed) {
  const bool denied = authorization == AuthorizationStatus::Denied;
  const bool active = notificationsActive(notificationsOn, authorization);

  NotificationControlState state;
  state.title = denied            ? "Allow in Settings…"
                : notificationsOn ? "Disable notifications"
                                  : "Enable notifications";
  state.checked = active;
  if (denied) {
    state.stateText = "● Blocked by macOS";
    state.stateColor = platform::TextColor::Orange;
  } else if (active && soundAllowed) {
    state.stateText = "● Alerts + sound on";
    state.stateColor = platform::TextColor::Green;
  } else if (active) {
    state.stateText = "● Alerts on · sound off";
    state.stateColor = platform::TextColor::Orange;
  } else {
    state.stateText = "● Alerts off";
    state.stateColor = platform::TextColor::Secondary;
  }
  return state;
}

TestAlertOutcome testAlertOutcome(bool notificationsOn, AuthorizationStatus authorization,
                                  bool soundAllowed) {
  if (authorization == AuthorizationStatus::Denied) return TestAlertOutcome::BlockedGuidance;
  if (!notificationsActive(notificationsOn, authorization)) {
    return TestAlertOutcome::TurnOnFirstDialog;
  }
  return soundAllowed ? TestAlertOutcome::Schedule : TestAlertOutcome::SoundOffDialog;
}

void RuvuApp::refreshNotificationControls() {
  const auto state = notificationControlState(notificationsOn, authorization, soundAllowed);
  if (notificationButton) notificationButton->setTitle(state.title);
  if (notificationAppMenu) notificationAppMenu->setTitle(state.title);
  if (notificationMenu) {
    notificationMenu->setTitle(state.title);
    notificationMenu->setState(state.checked);
  }
  if (alertLabel) {
    alertLabel->setText(state.stateText);
    alertLabel->setTextColor(state.stateColor);
  }
}

void RuvuApp::applySettings(const platform::NotificationSettings& settings) {
  authorization = settings.authorizationStatus;
  soundAllowed = settings.soundSetting == platform::NotificationSetting::Enabled;
  refreshNotificationControls();
}

void RuvuApp::updatePermission() {
  platform_.notifications.getNotificationSettings(
      [weak = weak_from_this(), &runLoop = platform_.runLoop](platform::NotificationSettings s) {
        runLoop.post([weak, s] {
          if (const auto self = weak.lock()) self->applySettings(s);
        });
      });
}

void RuvuApp::toggleNotifications() {
  if (authorization == AuthorizationStatus::Denied) {
    notificationSettings();
    return;
  }
  if (notificationsOn) {
    notificationsOn = false;
    platform_.settings.setBool(kNotificationsEnabledKey, false);
    refreshNotificationControls();
    return;
  }
  requestPermission();
}

void RuvuApp::enableNotifications() {
  requestPermission();
}

void RuvuApp::requestPermission() {
  using platform::options::kAlert;
  using platform::options::kBadge;
  using platform::options::kSound;
  platform_.notifications.requestAuthorization(
      kAlert | kSound | kBadge,
      [weak = weak_from_this(), &runLoop = platform_.runLoop](
          bool granted, const std::optional<platform::NotificationError>& /*error*/) {
        runLoop.post([weak, granted] {
          const auto self = weak.lock();
          if (!self) return;
          self->notificationsOn = granted;
          self->platform_.settings.setBool(kNotificationsEnabledKey, granted);
          self->updatePermission();
          if (granted) self->poll();
        });
      });
}

void RuvuApp::notificationSettings() {
  const auto answer = platform_.alerts.runModal({
      .message = "Notifications are blocked by macOS",
      .informative = "Open System Settings → Notifications → KELDAN Ruvu and turn on Allow "
                     "notifications. Then return here and click Enable notifications.",
      .buttons = {"Open System Settings", "Cancel"},
  });
  if (answer.button == platform::kAlertFirstButton) platform_.workspace.openNotificationSettings();
}

}  // namespace ruvu
