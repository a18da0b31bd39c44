#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "alerts/notification_controls.h"
#include "shell/ruvu_app.h"

namespace ruvu {

void RuvuApp::testAlert() {
  platform_.notifications.getNotificationSettings(
      [weak = weak_from_this(), &runLoop = platform_.runLoop](platform::NotificationSettings s) {
        runLoop.post([weak, s] {
          const auto self = weak.lock();
          if (!self) return;
          self->applySettings(s);
          switch (
              testAlertOutcome(self->notificationsOn, self->authorization, self->soundAllowed)) {
            case TestAlertOutcome::Schedule:
              self->scheduleTestAlert();
              break;
            case TestAlertOutcome::SoundOffDialog:
              self->platform_.alerts.runModal({
                  .message = "macOS reports notification sound is off",
                  .informative = "Banners are allowed, but sound permission for KELDAN Ruvu is "
                                 "disabled. In System Settings → Notifications → KELDAN Ruvu, "
                                 "enable Play sound for notification.",
                  .buttons = {},
              });
              break;
            case TestAlertOutcome::TurnOnFirstDialog:
              self->platform_.alerts.runModal({
                  .message = "Turn on notifications first",
                  .informative = "Click Enable notifications, then Test alert.",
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
      .title = "KELDAN Ruvu · Test alert",
      .body = "This is your test notification for chats and tickets.",
      .defaultSound = true,
      .userInfo = {{"path", std::string("/app")}, {"origin", baseText()}},
      .threadIdentifier = std::nullopt,
  };
  if (statusLabel) statusLabel->setText("Test alert in 3 seconds…");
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
          if (!self || !error) return;
          if (self->statusLabel) {
            self->statusLabel->setText("Test failed: " + error->localizedDescription);
          }
        });
      });
}

}  // namespace ruvu
