#include "alerts/notification_controls.h"

#include "shell/ruvu_app.h"
#include "ground/settings.h"
#include "ground/texts.h"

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
  state.title = denied            ? texts::kAllowInSettings
                : notificationsOn ? texts::kDisableNotifications
                                  : texts::kEnableNotifications;
  state.checked = active;
  if (denied) {
    state.stateText = texts::kBlockedByDesktop;
    state.stateColor = platform::TextColor::Orange;
  } else if (active && soundAllowed) {
    state.stateText = texts::kAlertsAndSoundOn;
    state.stateColor = platform::TextColor::Green;
  } else if (active) {
    state.stateText = texts::kAlertsOnSoundOff;
    state.stateColor = platform::TextColor::Orange;
  } else {
    state.stateText = texts::kAlertsOff;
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
  platform_.notifications.requestAuthorization(
      kPermissionOptions,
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
      .message = texts::kBlockedTitle,
      .informative = texts::kBlockedText,
      .buttons = {texts::kOpenSettings, texts::kCancel},
  });
  if (answer.button != platform::kAlertFirstButton) return;
  if (platform_.workspace.openNotificationSettings()) return;
  platform_.alerts.runModal(
      {.message = texts::kNoSettingsTitle, .informative = texts::kNoSettingsText, .buttons = {}});
}

}  // namespace ruvu
