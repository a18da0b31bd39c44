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
  // not be reached (the bus's or the server's error message).
  PermissionReading read(const std::optional<std::string>& serverFailure, bool serverCanSound);

  // Why a post fails at once: the desktop's policy blocks the program. Empty when allowed.
  std::optional<std::string> blocked() const;
  bool soundAlertsEnabled() const { return policyAllows("enable-sound-alerts"); }

  // Plays the event sound, when the program can; a failure to play is not reported.
  void playEventSound(const std::string& description);

  // Calls `changed` on every change of the desktop's per-application policy (where it has
  // one), until this reader goes away.
  void observePolicy(std::function<void()> changed);

 private:
  bool policyAllows(const char* key) const;
  bool canPlaySound();
  ca_context* soundContext();

  GObjectPtr<GSettings> policy_;  // empty where the desktop has no such policy
  SignalConnection policyChanged_;
  bool soundOpened_ = false;
  CanberraContextPtr sound_;
};

}  // namespace ruvu::desktop
