#pragma once

#include <memory>

#include "linux/desktop/pending_activation.h"
#include "platform/notification_center.h"

namespace ruvu::desktop {

// The notification center on the freedesktop Desktop Notifications service
// (org.freedesktop.Notifications on the session bus), over GDBus, never blocking.
class DesktopNotifications final : public platform::NotificationCenter {
 public:
  explicit DesktopNotifications(PendingActivation& activation);
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;
  ~DesktopNotifications() override;

  void setDelegate(std::weak_ptr<platform::NotificationCenterDelegate> delegate) override;
  void requestAuthorization(
      std::uint64_t optionBits,
      std::function<void(bool, std::optional<platform::NotificationError>)> done) override;
  void getNotificationSettings(std::function<void(platform::NotificationSettings)> done) override;
  void add(const platform::NotificationRequest& request,
           std::function<void(std::optional<platform::NotificationError>)> done) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ruvu::desktop
