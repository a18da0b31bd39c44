#pragma once

// A private session bus for one test (GTestDBus: the program's code under test finds it as
// its session bus) and a connection of the test's own on it, through which the test's
// stand-in services are registered, take their names and send their signals.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <vector>

#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop::testing {

class ServicesBus {
 public:
  ServicesBus() = default;
  ServicesBus(const ServicesBus&) = delete;
  ServicesBus& operator=(const ServicesBus&) = delete;
  ~ServicesBus() { down(); }

  // Starts the bus and connects the services' connection; a failure fails the test.
  void up() {
    bus_ = GObjectPtr<GTestDBus>::adopt(g_test_dbus_new(G_TEST_DBUS_NONE));
    g_test_dbus_up(bus_.get());
    GErrorSlot error;
    connection_ = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_.get()),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    ASSERT_TRUE(connection_) << error.get()->message;
  }

  // Ends the registrations, the connection and the bus.
  void down() {
    for (const guint id : registrations_) {
      g_dbus_connection_unregister_object(connection_.get(), id);
    }
    registrations_.clear();
    if (connection_) g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    connection_ = {};
    if (bus_) g_test_dbus_down(bus_.get());
    bus_ = {};
  }

  GDBusConnection* connection() const { return connection_.get(); }

  // Another connection to the bus, of a name of its own (one that owns nothing, say).
  GObjectPtr<GDBusConnection> connectAnother() const {
    GErrorSlot error;
    auto other = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_.get()),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    EXPECT_TRUE(other) << error.get()->message;
    return other;
  }

  // Serves `interface` at `path` with `vtable` and `data`, until down().
  void serve(const char* path, GDBusInterfaceInfo* interface, const GDBusInterfaceVTable* vtable,
             gpointer data) {
    GErrorSlot error;
    const guint id = g_dbus_connection_register_object(connection_.get(), path, interface, vtable,
                                                       data, nullptr, error.out());
    ASSERT_NE(id, 0U) << error.get()->message;
    registrations_.push_back(id);
  }

  // The services' connection takes (true) or gives up (false) `name`.
  void ownName(const char* name, bool own) {
    GErrorSlot error;
    const GVariantPtr reply(g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        own ? "RequestName" : "ReleaseName",
        own ? g_variant_new("(su)", name, 0U) : g_variant_new("(s)", name), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
    ASSERT_TRUE(reply) << error.get()->message;
  }

 private:
  GObjectPtr<GTestDBus> bus_;
  GObjectPtr<GDBusConnection> connection_;
  std::vector<guint> registrations_;
};

}  // namespace ruvu::desktop::testing
