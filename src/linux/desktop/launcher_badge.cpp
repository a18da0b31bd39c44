#include "linux/desktop/launcher_badge.h"

#include <gio/gio.h>

#include <string>

#include "ground/identity.h"
#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

namespace {

// The launcher entry the dock matches against the program's desktop file
// ("application://<id>.desktop"), sent from the application's object path.
constexpr const char* kObjectPath = identity::kObjectPath.c_str();
constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

GVariant* updateParameters(const std::optional<std::int64_t>& count) {
  const std::string applicationUri =
      std::string("application://") + std::string(identity::kDesktopFile.view());
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible",
                        g_variant_new_boolean(count.has_value() ? TRUE : FALSE));
  return g_variant_new("(sa{sv})", applicationUri.c_str(), &properties);
}

// The running application's own connection to the session bus, if it has one.
GDBusConnection* applicationBus() {
  GApplication* application = g_application_get_default();
  return application != nullptr ? g_application_get_dbus_connection(application) : nullptr;
}

}  // namespace

void LauncherBadge::setCount(std::optional<std::int64_t> count) {
  // A broadcast signal (no destination): docks subscribe to it by interface and member.
  // On the application's connection emitting only queues the message, and successive calls
  // go out in their order.
  if (GDBusConnection* bus = applicationBus()) {
    g_dbus_connection_emit_signal(bus, nullptr, kObjectPath, kInterface, "Update",
                                  updateParameters(count), nullptr);
    return;
  }
  // Outside a registered application (a tool, a test) the shared session connection is
  // made on the spot and may go away with the last reference, so the signal is flushed
  // before that. Without a session bus there is nobody to show a badge: nothing is sent.
  GErrorSlot error;
  auto bus =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return;
  if (g_dbus_connection_emit_signal(bus.get(), nullptr, kObjectPath, kInterface, "Update",
                                    updateParameters(count), nullptr)) {
    g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
  }
}

}  // namespace ruvu::desktop
