#include "linux/launcher_badge.h"

#include <gio/gio.h>

#include <charconv>

#include "linux/glib_ptr.h"

namespace ruvu::desktop {

namespace {

// The launcher entry the dock matches against the program's desktop file.
constexpr const char* kApplicationUri = "application://com.keldanruvu.Ruvu.desktop";
constexpr const char* kObjectPath = "/com/keldanruvu/Ruvu";
constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

GVariant* updateParameters(const std::optional<std::int64_t>& count) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible",
                        g_variant_new_boolean(count.has_value() ? TRUE : FALSE));
  return g_variant_new("(sa{sv})", kApplicationUri, &properties);
}

// The session bus: the running application's own connection when it has one (no waiting),
// otherwise the shared session connection, which is then made on the spot.
GObjectPtr<GDBusConnection> sessionBus() {
  if (GApplication* application = g_application_get_default()) {
    if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
      return GObjectPtr<GDBusConnection>::retain(bus);
    }
  }
  GErrorSlot error;
  return GObjectPtr<GDBusConnection>::adopt(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
}

}  // namespace

std::optional<std::int64_t> LauncherBadge::countFor(const std::optional<std::string>& label) {
  if (!label || label->empty()) return std::nullopt;
  std::int64_t value = 0;
  const char* first = label->data();
  const char* last = first + label->size();
  auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

void LauncherBadge::setLabel(const std::optional<std::string>& label) {
  // Emitting only queues the message, and successive calls go out in their order. Without
  // a session bus there is nobody to show a badge, so the update is dropped.
  auto bus = sessionBus();
  if (!bus) return;
  // A broadcast signal (no destination): docks subscribe to it by interface and member.
  g_dbus_connection_emit_signal(bus.get(), nullptr, kObjectPath, kInterface, "Update",
                                updateParameters(countFor(label)), nullptr);
}

}  // namespace ruvu::desktop
