/*
 * Answers the test-alert command by posting a test notification or, depending on the current
 * desktop settings, by opening a dialog or the settings guidance instead. testAlert asks for the
 * settings, carries the answer to the run loop and picks one outcome there; scheduleTestAlert
 * sends the request and shows a failure in the status label. Both callbacks hold the controller
 * weakly, so an answer that arrives after it is gone does nothing.
 */
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "alerts/notification_controls.h"
#include "shell/ruvu_app.h"
#include "ground/texts.h"

namespace ruvu {

void RuvuApp::testAlert() {
  platform_.notifications.getNotificationSettings(
      [weak = weak_from_this(), &runLoop = platform_.runLoop](platform::NotificationSettings s) {
        runLoop.post([weak, s] {
          const auto self = weak.lock();
          if (!self) return;
          // The choice below reads the controller's fields, not `s`, so the fresh settings must be
          // applied first.
          self->applySettings(s);
          switch (
              testAlertOutcome(self->notificationsOn, self->authorization, self->soundAllowed)) {
            case TestAlertOutcome::Schedule:
              self->scheduleTestAlert();
              break;
            case TestAlertOutcome::SoundOffDialog:
              self->platform_.alerts.runModal({
                  .message = texts::kSoundOffTitle,
                  .informative = texts::kSoundOffText,
                  .buttons = {},
              });
              break;
            case TestAlertOutcome::TurnOnFirstDialog:
              self->platform_.alerts.runModal({
                  .message = texts::kTurnOnFirstTitle,
                  .informative = texts::kTurnOnFirstText,
                  .buttons = {},
              });
              break;
            case TestAlertOutcome::BlockedGuidance:
              self->notificationSettings();
              break;
          }
        });
      });
}

void RuvuApp::scheduleTestAlert() {
  platform::NotificationContent content{
      .title = texts::kTestAlertTitle,
      .body = texts::kTestAlertBody,
      .defaultSound = true,
      .userInfo = {{"path", std::string("/app")}, {"origin", baseText()}},
      .threadIdentifier = std::nullopt,
  };
  if (statusLabel) statusLabel->setText(texts::kTestAlertPending);
  // A random UUID keeps two tests asked for within the three-second delay apart as separate
  // requests.
  boost::uuids::random_generator generate;
  platform::NotificationRequest request{
      .identifier = "ruvu-test-" + boost::uuids::to_string(generate()),
      .content = std::move(content),
      .timeIntervalSeconds = 3.0,
  };
  platform_.notifications.add(
      request, [weak = weak_from_this(), &runLoop = platform_.runLoop](
                   const std::optional<platform::NotificationError>& error) {
        runLoop.post([weak, error] {
          const auto self = weak.lock();
          // Without an error the pending text stays; only a failed request changes the label here.
          if (!self || !error) return;
          if (self->statusLabel) {
            self->statusLabel->setText(texts::kTestFailedPrefix + error->localizedDescription);
          }
        });
      });
}

}  // namespace ruvu
