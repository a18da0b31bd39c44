#include "linux/notifications/notification_permission.h"

#include <utility>

#include "ground/identity.h"
#include "linux/desktop/resources.h"

// How the desktop's state reads as the notification center's permission and sound setting
// (there is no permission prompt on this desktop). Each reading asks the server afresh.
//
//   authorizationStatus  Denied      when there is no session bus; when no notification
//                                    server owns org.freedesktop.Notifications and none can
//                                    be started for it; or when the desktop's per-application
//                                    policy
//                                    (org.gnome.desktop.notifications.application at
//                                    .../application/com-keldanruvu-ruvu/, read only where
//                                    that schema is installed) has "enable" = false.
//                        Authorized  otherwise. A server that is there but does not
//                                    answer GetCapabilities in time (or fails it) changes
//                                    nothing: the reading is the policy's with the sound the
//                                    server last had.
//   a change             the server's name gaining or losing an owner, and a change of that
//                        policy, are reported to the observer, which reads again.
//   soundSetting         NotSupported when there is no server.
//                        Disabled    when that policy has "enable-sound-alerts" = false.
//                        Enabled     when the server lists the "sound" capability, or the
//                                    program can play the event sound itself (libcanberra
//                                    opens and an audio output is present).
//                        NotSupported when neither can sound.
//   doNotDisturb         true        when the server's Inhibited property (a D-Bus property
//                                    of org.freedesktop.Notifications, on servers that have
//                                    it) is true, when the server's daemon keeps a switch of
//                                    its own and it is on (daemon_switches.h: dunst, mako,
//                                    xfce4-notifyd), or when GNOME's "show-banners"
//                                    (org.gnome.desktop.notifications, read only where that
//                                    schema is installed) is false: any one saying so is
//                                    enough.
//                        false       when one of them is there and none says so.
//                        absent      when none is there, and when there is no server.
//                                    A server that fails GetCapabilities keeps the Do Not
//                                    Disturb it last had; a new server's is asked afresh.
//   a change of any      the server's PropertiesChanged naming Inhibited, a change the
//                        daemon's switch makes known, and a change of "show-banners", are
//                        reported to the observer as well.
//   requestAuthorization granted exactly when that reading gives Authorized; when it does
//                        not, the error carries the reason.
//   add                  fails with that reason, posting nothing, while there is no bus or
//                        the policy blocks the program; otherwise it reports what the server
//                        answered to Notify (its error message, when it refused).

namespace ruvu::desktop {

namespace {

using platform::AuthorizationStatus;
using platform::NotificationSetting;

constexpr const char* kPolicySchema = "org.gnome.desktop.notifications.application";
// The policy's path is derived from the application id, as the desktop derives it.
constexpr const char* kPolicyPath = identity::kNotificationSettingsPath.c_str();
constexpr const char* kBlockedMessage =
    "Notifications for KELDAN Ruvu are turned off in the desktop's settings";
constexpr const char* kEventSound = "message-new-instant";
// The desktop's own notification settings, with its banner switch.
constexpr const char* kBannerSchema = "org.gnome.desktop.notifications";
constexpr const char* kShowBanners = "show-banners";

// A sound server's socket, or an ALSA playback device.
bool audioOutputPresent() {
  const char* server = g_getenv("PULSE_SERVER");
  if (server != nullptr && *server != '\0') return true;
  const char* runtime = g_get_user_runtime_dir();
  for (const char* socket : {"pulse/native", "pipewire-0"}) {
    GCharPtr path(g_build_filename(runtime, socket, nullptr));
    if (g_file_test(path.get(), G_FILE_TEST_EXISTS)) return true;
  }
  GDirPtr dir(g_dir_open("/dev/snd", 0, nullptr));
  if (!dir) return false;
  bool playback = false;
  while (const char* name = g_dir_read_name(dir.get())) {
    std::string entry(name);
    if (entry.starts_with("pcm") && entry.ends_with("p")) playback = true;
  }
  return playback;
}

}  // namespace

NotificationPermission::NotificationPermission() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return;
  openBannerSetting(source);
  GSettingsSchemaPtr schema(g_settings_schema_source_lookup(source, kPolicySchema, TRUE));
  // Only the relocatable schema with both keys is the one meant here.
  if (!schema || g_settings_schema_get_path(schema.get()) != nullptr) return;
  if (!g_settings_schema_has_key(schema.get(), "enable") ||
      !g_settings_schema_has_key(schema.get(), "enable-sound-alerts")) {
    return;
  }
  policy_ = GObjectPtr<GSettings>::adopt(g_settings_new_full(schema.get(), nullptr, kPolicyPath));
}

// GNOME's desktop-wide notification settings, where that schema (not relocatable) with its
// banner switch is installed.
void NotificationPermission::openBannerSetting(GSettingsSchemaSource* source) {
  GSettingsSchemaPtr schema(g_settings_schema_source_lookup(source, kBannerSchema, TRUE));
  if (!schema || g_settings_schema_get_path(schema.get()) == nullptr) return;
  if (!g_settings_schema_has_key(schema.get(), kShowBanners)) return;
  banners_ = GObjectPtr<GSettings>::adopt(g_settings_new_full(schema.get(), nullptr, nullptr));
}

PermissionReading NotificationPermission::read(const std::optional<std::string>& serverFailure,
                                               bool serverCanSound,
                                               std::optional<bool> serverInhibited) {
  PermissionReading reading;
  if (serverFailure) {
    reading.settings = {AuthorizationStatus::Denied, NotificationSetting::NotSupported};
    reading.denial = serverFailure;
    return reading;
  }
  reading.denial = blocked();
  reading.settings.authorizationStatus =
      reading.denial ? AuthorizationStatus::Denied : AuthorizationStatus::Authorized;
  if (!soundAlertsEnabled()) {
    reading.settings.soundSetting = NotificationSetting::Disabled;
  } else if (serverCanSound || canPlaySound()) {
    reading.settings.soundSetting = NotificationSetting::Enabled;
  } else {
    reading.settings.soundSetting = NotificationSetting::NotSupported;
  }
  const auto held = bannersHeld();
  if (serverInhibited.value_or(false) || held.value_or(false)) {
    reading.settings.doNotDisturb = true;
  } else if (serverInhibited || held) {
    reading.settings.doNotDisturb = false;
  }
  return reading;
}

std::optional<bool> NotificationPermission::bannersHeld() const {
  if (!banners_) return std::nullopt;
  return g_settings_get_boolean(banners_.get(), kShowBanners) == FALSE;
}

std::optional<std::string> NotificationPermission::blocked() const {
  if (policyAllows("enable")) return std::nullopt;
  return kBlockedMessage;
}

void NotificationPermission::observePolicy(std::function<void()> changed) {
  if (banners_) {
    bannersChanged_ =
        connectSignal(banners_.get(), "changed::show-banners", [changed](GSettings*, const gchar*) {
          if (changed) changed();
        });
    // Read once, so that its changes are reported (as with the policy below).
    g_settings_get_boolean(banners_.get(), kShowBanners);
  }
  if (!policy_) return;
  policyChanged_ = connectSignal(policy_.get(), "changed",
                                 [changed = std::move(changed)](GSettings*, const gchar*) {
                                   if (changed) changed();
                                 });
  // GSettings reports changes only of keys read since it was made.
  g_settings_get_boolean(policy_.get(), "enable");
  g_settings_get_boolean(policy_.get(), "enable-sound-alerts");
}

bool NotificationPermission::policyAllows(const char* key) const {
  if (!policy_) return true;
  return g_settings_get_boolean(policy_.get(), key) != FALSE;
}

void NotificationPermission::playEventSound(platform::Sound sound, const std::string& description) {
  if (sound == platform::Sound::None || !canPlaySound()) return;
  const std::string file =
      sound == platform::Sound::Desktop ? std::string() : soundPath(platform::soundName(sound));
  if (file.empty()) {
    ca_context_play(soundContext(), 0, CA_PROP_EVENT_ID, kEventSound, CA_PROP_EVENT_DESCRIPTION,
                    description.c_str(), nullptr);
    return;
  }
  const std::string name =
      std::string(identity::kFolderName) + "-" + std::string(platform::soundName(sound));
  ca_context_play(soundContext(), 0, CA_PROP_MEDIA_FILENAME, file.c_str(), CA_PROP_MEDIA_NAME,
                  name.c_str(), CA_PROP_EVENT_DESCRIPTION, description.c_str(), nullptr);
}

// True when there is an audio output to play on and the sound library opens. The output is
// looked for first: without one, the library's sound backend is never loaded.
bool NotificationPermission::canPlaySound() {
  return audioOutputPresent() && soundContext() != nullptr;
}

// The sound library's context, opened on first use; null when it does not open.
ca_context* NotificationPermission::soundContext() {
  if (!soundOpened_) {
    soundOpened_ = true;
    ca_context* raw = nullptr;
    if (ca_context_create(&raw) != CA_SUCCESS) return nullptr;
    CanberraContextPtr created(raw);
    ca_context_change_props(created.get(), CA_PROP_APPLICATION_NAME, identity::kProgramName,
                            CA_PROP_APPLICATION_ID, identity::kApplicationId, nullptr);
    if (ca_context_open(created.get()) != CA_SUCCESS) return nullptr;
    sound_ = std::move(created);
  }
  return sound_.get();
}

}  // namespace ruvu::desktop
