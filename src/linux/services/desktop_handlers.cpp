#include "linux/services/desktop_handlers.h"

#include <gtk/gtk.h>

#include <array>
#include <utility>

#include "linux/glib/callbacks.h"

namespace ruvu::desktop {

namespace {

// The notification settings of the desktops that have a panel for them, with the
// arguments that open that panel, in order of preference.
struct SettingsPanel {
  const char* program;
  const char* argument;
};
constexpr std::array kNotificationPanels{
    SettingsPanel{"gnome-control-center", "notifications"},
    SettingsPanel{"systemsettings", "kcm_notifications"},
    SettingsPanel{"kcmshell6", "kcm_notifications"},
    SettingsPanel{"kcmshell5", "kcm_notifications"},
};

constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kLogindPath = "/org/freedesktop/login1";

GObjectPtr<GAppLaunchContext> launchContext() {
  if (GdkDisplay* display = gdk_display_get_default()) {
    return GObjectPtr<GAppLaunchContext>::adopt(
        G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
  }
  return GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
}

void onLaunched(GObject*, GAsyncResult* result, gpointer) {
  GErrorSlot error;
  g_app_info_launch_default_for_uri_finish(result, error.out());
}

}  // namespace

DesktopWorkspace::DesktopWorkspace()
    : cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

DesktopWorkspace::~DesktopWorkspace() {
  g_cancellable_cancel(cancellable_.get());
}

bool DesktopWorkspace::openURL(const std::string& url) {
  const GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
  if (!scheme) return false;
  // Only a scheme with a handler is handed on; the handler itself starts in the
  // background, through GIO and never through a shell.
  const auto handler =
      GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(scheme.get()));
  if (!handler) return false;
  const auto context = launchContext();
  g_app_info_launch_default_for_uri_async(url.c_str(), context.get(), nullptr, onLaunched, nullptr);
  return true;
}

bool DesktopWorkspace::openNotificationSettings() {
  for (const auto& panel : kNotificationPanels) {
    const GCharPtr program(g_find_program_in_path(panel.program));
    if (!program) continue;
    std::array<gchar*, 3> argv{program.get(), const_cast<gchar*>(panel.argument), nullptr};
    GErrorSlot error;
    return g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(0), nullptr, nullptr, nullptr,
                         error.out()) != FALSE;
  }
  return false;
}

void DesktopWorkspace::observeWake(std::function<void()> woke) {
  observers_.push_back(std::move(woke));
  if (std::exchange(busRequested_, true)) return;
  g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_.get(), onSystemBus, this);
}

void DesktopWorkspace::onSystemBus(GObject*, GAsyncResult* result, gpointer self) {
  GErrorSlot error;
  auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
  // No system bus (or the workspace is already gone): no wake reports, silently.
  if (!bus) return;
  auto* workspace = static_cast<DesktopWorkspace*>(self);
  workspace->sleepSignal_ = DBusSignalSubscription(
      bus.get(), g_dbus_connection_signal_subscribe(
                     bus.get(), kLogindName, kLogindManager, "PrepareForSleep", kLogindPath,
                     nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onPrepareForSleep, self, nullptr));
}

void DesktopWorkspace::onPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                         const gchar*, GVariant* parameters, gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean starting = FALSE;
  g_variant_get(parameters, "(b)", &starting);
  if (starting != FALSE) return;  // going to sleep; only the wake counts
  auto* workspace = static_cast<DesktopWorkspace*>(self);
  // An observer may add another one: go by index over the list as it is now.
  const auto count = workspace->observers_.size();
  for (std::size_t index = 0; index < count; ++index) {
    guarded([&] {
      auto observer = workspace->observers_[index];
      if (observer) observer();
    });
  }
}

}  // namespace ruvu::desktop
