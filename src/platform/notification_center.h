#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ruvu::platform {

// The system's permission for the program's notifications, by its raw values.
enum class AuthorizationStatus : std::int64_t {
  NotDetermined = 0,
  Denied = 1,
  Authorized = 2,
  Provisional = 3,
  Ephemeral = 4,
};

// A per-feature setting such as sound, by its raw values.
enum class NotificationSetting : std::int64_t {
  NotSupported = 0,
  Disabled = 1,
  Enabled = 2,
};

struct NotificationSettings {
  AuthorizationStatus authorizationStatus = AuthorizationStatus::NotDetermined;
  NotificationSetting soundSetting = NotificationSetting::NotSupported;
  // Whether the desktop holds banners back (Do Not Disturb); absent where it does not say.
  std::optional<bool> doNotDisturb;
};

// Bits of the permission request and of the presentation answer.
namespace options {
inline constexpr std::uint64_t kBadge = 1U << 0;
inline constexpr std::uint64_t kSound = 1U << 1;
inline constexpr std::uint64_t kAlert = 1U << 2;
inline constexpr std::uint64_t kBanner = 1U << 4;
}  // namespace options

// The sound a notification makes: none, the desktop theme's event sound, or one of the
// program's own.
enum class Sound { None, Desktop, Chime, Knock, Drop };

// The sound's name: the word the settings keep it under and, for the program's own, the
// name of its file (<name>.wav in the sounds/ folder of the program's data).
constexpr std::string_view soundName(Sound sound) {
  switch (sound) {
    case Sound::Desktop:
      return "desktop";
    case Sound::Chime:
      return "chime";
    case Sound::Knock:
      return "knock";
    case Sound::Drop:
      return "drop";
    case Sound::None:
      break;
  }
  return "none";
}

using UserInfoValue = std::variant<std::string, std::int64_t>;
using UserInfo = std::map<std::string, UserInfoValue>;

struct NotificationContent {
  std::string title;
  std::string body;
  Sound sound = Sound::None;
  UserInfo userInfo;
  std::optional<std::string> threadIdentifier;
  // Posted as critical: desktops show it even in Do Not Disturb and keep it on screen
  // until it is clicked or closed.
  bool critical = false;
};

struct NotificationRequest {
  std::string identifier;
  NotificationContent content;
  // A one-shot delay before delivery; absent means at once.
  std::optional<double> timeIntervalSeconds;
};

struct NotificationError {
  std::string localizedDescription;
};

// Answers the center's presentation question and its click report. Either may be called
// on any thread.
class NotificationCenterDelegate {
 public:
  NotificationCenterDelegate() = default;
  NotificationCenterDelegate(const NotificationCenterDelegate&) = delete;
  NotificationCenterDelegate& operator=(const NotificationCenterDelegate&) = delete;
  virtual ~NotificationCenterDelegate() = default;

  // A notification is about to be shown; returns the presentation option bits.
  virtual std::uint64_t willPresentNotification(const std::string& identifier) = 0;
  // The user clicked a notification carrying `userInfo`.
  virtual void didReceiveNotificationResponse(const UserInfo& userInfo) = 0;
};

// The desktop's notification service. Completions may arrive on any thread.
class NotificationCenter {
 public:
  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;
  virtual ~NotificationCenter() = default;

  // Makes `delegate` receive presentation questions and clicks.
  virtual void setDelegate(std::weak_ptr<NotificationCenterDelegate> delegate) = 0;
  // Asks for permission with the option bits; `done` gets whether it was granted.
  virtual void requestAuthorization(
      std::uint64_t optionBits,
      std::function<void(bool granted, std::optional<NotificationError>)> done) = 0;
  // Reads the current permission and sound setting.
  virtual void getNotificationSettings(std::function<void(NotificationSettings)> done) = 0;
  // Calls `changed` whenever what the permission is read from may have changed (the
  // desktop's notification service came or went, its settings for this program changed),
  // so that the reader reads again. A service whose permission never changes calls nothing.
  virtual void observeSettingsChanges(std::function<void()> changed) { static_cast<void>(changed); }
  // Posts `request` (replacing an earlier one with the same identifier); `done` may be
  // empty and otherwise learns whether the service accepted it.
  virtual void add(const NotificationRequest& request,
                   std::function<void(std::optional<NotificationError>)> done) = 0;
  // Takes away the notification posted as `identifier` where the desktop still shows it,
  // also when the desktop has not yet answered its post; nothing happens when there is
  // none. A post of it made later is shown as usual.
  virtual void removeDeliveredNotification(const std::string& identifier) = 0;
  // Plays `sound` now, as a preview of a choice (nothing for Sound::None, or where nothing
  // can play a sound).
  virtual void previewSound(Sound sound) { static_cast<void>(sound); }
};

}  // namespace ruvu::platform
