/*
 * Keeps the notification switch, the desktop's permission and the controls that show them in step.
 * The decisions are plain functions of their arguments; the class feeds them from the shared
 * record and the settings store, and refresh() writes the result to the button, menus and label.
 * Questions to the notification center are answered later through onMain, so an action goes on in
 * the method named there: a permission request in permissionAnswered, a test alert in
 * settingsReadForTest and then testAlertPosted.
 */
#include "alerts/notification_controls.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "alerts/event_sounds.h"
#include "ground/continuations.h"
#include "ground/settings.h"
#include "ground/texts.h"

namespace ruvu {

using platform::AuthorizationStatus;

// NotDetermined counts as not active here, even with the switch on.
bool notificationsActive(bool notificationsOn, AuthorizationStatus authorization) {
  return notificationsOn && (authorization == AuthorizationStatus::Authorized ||
                             authorization == AuthorizationStatus::Provisional);
}

NotificationControlState notificationControlState(bool notificationsOn,
                                                  AuthorizationStatus authorization,
                                                  bool soundAllowed,
                                                  std::optional<bool> doNotDisturb) {
  const bool denied = authorization == AuthorizationStatus::Denied;
  const bool active = notificationsActive(notificationsOn, authorization);

  NotificationControlState state;
  // A refusal by the desktop outranks the switch, because toggling cannot lift it: the title then
  // offers the settings, whether notifications are on or off.
  state.title = denied            ? texts::kAllowInSettings
                : notificationsOn ? texts::kDisableNotifications
                                  : texts::kEnableNotifications;
  // The check mark follows what is in effect, not the switch alone. With the switch on and the
  // permission NotDetermined, the title offers to disable while the item is unchecked and the text
  // says alerts are off.
  state.checked = active;
  if (denied) {
    state.stateText = texts::kBlockedByDesktop;
    state.stateColor = platform::TextColor::Orange;
  } else if (active && doNotDisturb.value_or(false)) {
    // Tested before sound, so banners held back are reported even when sound is on. An unknown Do
    // Not Disturb counts as not holding them.
    state.stateText = texts::kDoNotDisturbState;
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

// The order matters: a refusal leads to the guidance even with the switch off, and the sound is
// looked at only once notifications are active.
TestAlertOutcome testAlertOutcome(bool notificationsOn, AuthorizationStatus authorization,
                                  bool soundAllowed) {
  if (authorization == AuthorizationStatus::Denied) return TestAlertOutcome::BlockedGuidance;
  if (!notificationsActive(notificationsOn, authorization)) {
    return TestAlertOutcome::TurnOnFirstDialog;
  }
  return soundAllowed ? TestAlertOutcome::Schedule : TestAlertOutcome::SoundOffDialog;
}

void NotificationControls::refresh() {
  // Sound is off where the desktop cannot play it and where every kind's choice is none.
  const bool sounding = record_.soundAllowed && anySoundChosen(platform_.settings);
  const auto state = notificationControlState(record_.notificationsOn, record_.authorization,
                                              sounding, doNotDisturb_);
  // Each control is tested on its own, so refresh() can run while some of them do not exist.
  if (record_.notificationButton) record_.notificationButton->setTitle(state.title);
  if (record_.notificationAppMenu) record_.notificationAppMenu->setTitle(state.title);
  if (record_.notificationMenu) {
    record_.notificationMenu->setTitle(state.title);
    record_.notificationMenu->setState(state.checked);
  }
  if (record_.alertLabel) {
    record_.alertLabel->setText(state.stateText);
    record_.alertLabel->setTextColor(state.stateColor);
  }
}

void NotificationControls::applySettings(const platform::NotificationSettings& settings) {
  // The record and `doNotDisturb_` are filled before refresh(), which reads them. Any sound
  // setting other than Enabled counts as sound not allowed.
  record_.authorization = settings.authorizationStatus;
  record_.soundAllowed = settings.soundSetting == platform::NotificationSetting::Enabled;
  doNotDisturb_ = settings.doNotDisturb;
  refresh();
}

void NotificationControls::updatePermission() {
  // The callback gets a weak reference, so a pending answer does not keep this object alive.
  platform_.notifications.getNotificationSettings(
      onMain(platform_.runLoop, weak_from_this(), &NotificationControls::applySettings));
}

void NotificationControls::toggle() {
  // Tested before the switch: while the desktop refuses, a click opens the guidance and leaves the
  // stored switch as it is.
  if (record_.authorization == AuthorizationStatus::Denied) {
    notificationSettings();
    return;
  }
  if (record_.notificationsOn) {
    // Switching off needs no answer from the desktop, so it is stored and shown at once. Switching
    // on waits for permissionAnswered, and the switch stays off until then.
    record_.notificationsOn = false;
    platform_.settings.setBool(kNotificationsEnabledKey, false);
    refresh();
    return;
  }
  requestPermission();
}

void NotificationControls::enable() {
  requestPermission();
}

void NotificationControls::requestPermission() {
  platform_.notifications.requestAuthorization(
      kPermissionOptions,
      onMain(platform_.runLoop, weak_from_this(), &NotificationControls::permissionAnswered));
}

void NotificationControls::permissionAnswered(
    bool granted, const std::optional<platform::NotificationError>& /*error*/) {
  // The answer becomes the switch itself, so a refusal also stores it as off. It must be in the
  // record before updatePermission, whose answer redraws the controls from it.
  record_.notificationsOn = granted;
  platform_.settings.setBool(kNotificationsEnabledKey, granted);
  // `granted` does not tell Authorized from Provisional, nor anything about sound or Do Not
  // Disturb, so the full settings are read again.
  updatePermission();
  // After a grant a check is asked for at once.
  if (granted) mediator_.checkNow();
}

void NotificationControls::notificationSettings() {
  const auto answer = platform_.alerts.runModal({
      .message = texts::kBlockedTitle,
      .informative = texts::kBlockedText,
      .buttons = {texts::kOpenSettings, texts::kCancel},
  });
  if (answer.button != platform::kAlertFirstButton) return;
  // The second dialog appears only when the desktop's settings could not be opened.
  if (platform_.workspace.openNotificationSettings()) return;
  platform_.alerts.runModal(
      {.message = texts::kNoSettingsTitle, .informative = texts::kNoSettingsText, .buttons = {}});
}

void NotificationControls::testAlert() {
  // The settings are read afresh, so the test is decided on the desktop's present answer and not
  // on the one last stored.
  platform_.notifications.getNotificationSettings(
      onMain(platform_.runLoop, weak_from_this(), &NotificationControls::settingsReadForTest));
}

void NotificationControls::settingsReadForTest(const platform::NotificationSettings& settings) {
  // Must come before the switch below, which decides from the record this call fills.
  applySettings(settings);
  switch (testAlertOutcome(record_.notificationsOn, record_.authorization, record_.soundAllowed)) {
    case TestAlertOutcome::Schedule:
      scheduleTestAlert();
      break;
    case TestAlertOutcome::SoundOffDialog:
      platform_.alerts.runModal({
          .message = texts::kSoundOffTitle,
          .informative = texts::kSoundOffText,
          .buttons = {},
      });
      break;
    case TestAlertOutcome::TurnOnFirstDialog:
      platform_.alerts.runModal({
          .message = texts::kTurnOnFirstTitle,
          .informative = texts::kTurnOnFirstText,
          .buttons = {},
      });
      break;
    case TestAlertOutcome::BlockedGuidance:
      notificationSettings();
      break;
  }
}

void NotificationControls::scheduleTestAlert() {
  platform::NotificationContent content{
      .title = texts::kTestAlertTitle,
      .body = texts::kTestAlertBody,
      // It sounds as a new chat would.
      .sound = chosenSound(platform_.settings, EventKind::NewChat),
      .userInfo = {{"path", std::string("/app")}, {"origin", record_.baseText()}},
      .threadIdentifier = std::nullopt,
  };
  // Shown before the request is handed over, so that a failure text from testAlertPosted replaces
  // it and is not overwritten by it.
  record_.showStatus(texts::kTestAlertPending);
  boost::uuids::random_generator generate;
  // The random identifier keeps each test alert a separate notification, so a second test does not
  // share the first one's name.
  platform::NotificationRequest request{
      .identifier = "ruvu-test-" + boost::uuids::to_string(generate()),
      .content = std::move(content),
      .timeIntervalSeconds = 3.0,
  };
  platform_.notifications.add(
      request, onMain(platform_.runLoop, weak_from_this(), &NotificationControls::testAlertPosted));
}

void NotificationControls::testAlertPosted(
    const std::optional<platform::NotificationError>& error) {
  // Only a failure changes the status here; on success the pending text is left in place.
  if (error)
    record_.showStatus(texts::fill(texts::kTestFailed, {{"reason", error->localizedDescription}}));
}

}  // namespace ruvu
