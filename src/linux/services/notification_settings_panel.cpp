#include "linux/services/notification_settings_panel.h"

#include <glib.h>

#include <array>

#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

namespace {

// The notification settings of the desktops that have a panel for them, with the
// arguments that open that panel, in order of preference.
struct SettingsPanel {
  const char* program;
  const char* argument;
};
// Then, where none is installed, the desktop's settings application itself (no argument).
constexpr std::array kNotificationPanels{
    SettingsPanel{"gnome-control-center", "notifications"},
    SettingsPanel{"systemsettings", "kcm_notifications"},
    SettingsPanel{"kcmshell6", "kcm_notifications"},
    SettingsPanel{"kcmshell5", "kcm_notifications"},
    SettingsPanel{"xfce4-settings-manager", nullptr},
    SettingsPanel{"cinnamon-settings", "notifications"},
    SettingsPanel{"mate-control-center", nullptr},
    SettingsPanel{"lxqt-config", nullptr},
};

}  // namespace

bool openNotificationSettingsPanel() {
  for (const auto& panel : kNotificationPanels) {
    const GCharPtr program(g_find_program_in_path(panel.program));
    if (!program) continue;
    std::array<gchar*, 3> argv{program.get(), const_cast<gchar*>(panel.argument), nullptr};
    GErrorSlot error;
    if (g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(0), nullptr, nullptr, nullptr,
                      error.out()) != FALSE) {
      return true;
    }
  }
  return false;
}

}  // namespace ruvu::desktop
