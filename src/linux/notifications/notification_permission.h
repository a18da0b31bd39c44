#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

#include "linux/glib/glib_ptr.h"
#include "linux/glib/signals.h"
#include "platform/notification_center.h"

namespace ruvu::desktop {

// The notification center's permission and sound setting as read from the desktop.
struct PermissionReading {
  platform::NotificationSettings settings;
  // Why notifications are not allowed, when they are not.
  std::optional<std::string> denial;
};

// Reads the permission from the desktop's state (the table at the top of
// notification_permission.cpp), and plays the event sound for servers that cannot.
class NotificationPermission {
 public:
  NotificationPermission();

  // The reading once the server answered GetCapabilities (`serverFailure` empty) or could
  // not be reached (the bus's or the server's error message). `serverInhibited` is the
  // server's Do Not Disturb, where it says one: its Inhibited property or its daemon's own
  // switch.
  PermissionReading read(const std::optional<std::string>& serverFailure, bool serverCanSound,
                         std::optional<bool> serverInhibited);

  // Why a post fails at once: the desktop's policy blocks the program. Empty when allowed.
  std::optional<std::string> blocked() const;
  bool soundAlertsEnabled() const { return policyAllows("enable-sound-alerts"); }

  // Plays `sound` (the theme's event sound, or the program's own file; the theme's where
  // that file is missing), when the program can; a failure to play is not reported.
  void playEventSound(platform::Sound sound, const std::string& description);

  // Whether the desktop's own setting holds banners back (GNOME's "show-banners" off);
  // empty where the desktop has no such setting.
  std::optional<bool> bannersHeld() const;

  // Calls `changed` on every change of the desktop's per-application policy and of its
  // banner setting (where it has them), until this reader goes away.
  void observePolicy(std::function<void()> changed);

 private:
  void openBannerSetting(GSettingsSchemaSource* source);
  bool policyAllows(const char* key) const;
  bool canPlaySound();
  ca_context* soundContext();

  GObjectPtr<GSettings> policy_;  // empty where the desktop has no such policy
  SignalConnection policyChanged_;
  GObjectPtr<GSettings> banners_;  // empty where the desktop has no banner setting
  SignalConnection bannersChanged_;
  bool soundOpened_ = false;
  CanberraContextPtr sound_;
};

}  // namespace ruvu::desktop
