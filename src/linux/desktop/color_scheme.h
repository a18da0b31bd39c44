#pragma once

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string_view>

#include "linux/glib/dbus.h"
#include "linux/glib/glib_ptr.h"
#include "linux/glib/signals.h"

namespace ruvu::desktop {

// The desktop's light or dark preference, as the settings portal's
// org.freedesktop.appearance "color-scheme" (0 none, 1 dark, 2 light) or GNOME's
// org.gnome.desktop.interface "color-scheme" ("default", "prefer-dark", "prefer-light")
// say it. Anything else, and no preference, is the desktop's default: light.
bool portalPrefersDark(std::uint32_t value);
bool gnomePrefersDark(std::string_view value);

// Follows the desktop's preference for the program's windows: GTK's dark variant
// ("gtk-application-prefer-dark-theme"), which the web view follows for the page's
// prefers-color-scheme too. The settings portal is asked first, whenever its name gains an
// owner, and heard on SettingChanged; while there is no portal, or it does not know the
// setting, GNOME's setting is read and followed instead. Made once GTK is initialised.
class ColorSchemeFollower : public std::enable_shared_from_this<ColorSchemeFollower> {
 private:
  struct Key {
    explicit Key() = default;
  };

 public:
  static std::shared_ptr<ColorSchemeFollower> start();
  explicit ColorSchemeFollower(Key);

  ColorSchemeFollower(const ColorSchemeFollower&) = delete;
  ColorSchemeFollower& operator=(const ColorSchemeFollower&) = delete;
  ~ColorSchemeFollower();

 private:
  void busReady(GObjectPtr<GDBusConnection> bus);
  void portalOwnerChanged();
  void readPortal(const char* method);
  void portalAnswered(const char* method, GVariant* reply, GError* error);
  void portalSettingChanged(const gchar* sender, GVariant* parameters);
  void followGnome();
  void stopFollowingGnome();
  void apply(bool dark);

  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<GDBusConnection> bus_;
  BusNameOwner portal_;
  DBusSignalSubscription settingChanged_;
  // Which read of the portal is the latest: an older one's answer is dropped.
  unsigned portalReads_ = 0;
  GObjectPtr<GSettings> gnome_;
  SignalConnection gnomeChanged_;
  std::optional<bool> applied_;
};

}  // namespace ruvu::desktop
