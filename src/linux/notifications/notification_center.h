#pragma once

#include <gio/gio.h>

#include <memory>

#include "linux/activation/pending_activation.h"
#include "platform/notification_center.h"

namespace ruvu::desktop {

// The notification center on the freedesktop Desktop Notifications service
// (org.freedesktop.Notifications on the session bus), over GDBus, never blocking. How the
// desktop's state reads as its permission is tabled in notification_permission.cpp.
//
// Presentation: just before a request goes to the server the delegate is asked for its
// options. With the banner (or alert) bit the notification is posted with normal urgency;
// without it, with low urgency, which some desktops keep in their list without a banner.
// Content marked critical is posted with critical urgency either way.
// Sound is asked for (hint "sound-name" = "message-new-instant") only when the content wants
// the default sound, the answer has the sound bit and the policy allows sound alerts;
// otherwise the hint "suppress-sound" is set. When sound is asked for and the server lacks
// the "sound" capability, the program plays the event sound itself once the server has
// taken the notification, unless Do Not Disturb is known to be on (GNOME's "show-banners"
// off or the server's Inhibited, as last read). Without a delegate the notification is
// presented with banner and sound.
//
// Taking one away: CloseNotification for the server id it shows under; one whose Notify is
// still unanswered is closed as soon as the answer comes.
//
// The desktop shell's own service: while org.gtk.Notifications has an owner (and the
// center was given the application's action map), each notification is posted there
// instead, under its identifier (a repost replaces it), with the same title and body, the
// program's icon, the category, a priority from the presentation answer ("low" without a
// banner, "urgent" when critical) and a default action (notification_actions.h) that the
// shell runs on the program's bus name, starting the program when it is not running. The
// owner is looked at for each post; a post that finds the owner gone goes to the
// freedesktop server instead, so a change of owner loses no notification. The permission
// is read as below either way. The shell's service plays no sound for what it is given: by
// the same rule as above the program plays the event sound itself once the shell took the
// post, so each notified event sounds once whichever way it went.
//
// Clicks: every ActionInvoked signal for a notification this center posted counts as a
// click on it (the only action offered is "default"); the ActivationToken the server sends
// before it goes to the window's pending activation first. Signals about other ids are
// ignored. What is kept per notification is dropped when the server reports it closed, when
// the server goes away, and beyond the newest 10,000 (the oldest delivered first).
class DesktopNotifications final : public platform::NotificationCenter {
 public:
  // With `actions` (the application's action map) the shell's service is used where it is
  // there, and its clicks come back through the actions added to the map.
  explicit DesktopNotifications(PendingActivation& activation, GActionMap* actions = nullptr);
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;
  ~DesktopNotifications() override;

  void setDelegate(std::weak_ptr<platform::NotificationCenterDelegate> delegate) override;
  void requestAuthorization(
      std::uint64_t optionBits,
      std::function<void(bool, std::optional<platform::NotificationError>)> done) override;
  void getNotificationSettings(std::function<void(platform::NotificationSettings)> done) override;
  void observeSettingsChanges(std::function<void()> changed) override;
  void add(const platform::NotificationRequest& request,
           std::function<void(std::optional<platform::NotificationError>)> done) override;
  void removeDeliveredNotification(const std::string& identifier) override;
  // Plays the sound as the notifications would, Do Not Disturb or not (the agent asked).
  void previewSound(platform::Sound sound) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ruvu::desktop
