#pragma once

// Owners for the two things a D-Bus client keeps open on the bus: a signal subscription
// and a watch on a well-known name. Both end themselves when they go away, and both move
// the same way: the target's own subscription (or watch) ends first, then it takes over
// the other's, which is left empty.

#include <gio/gio.h>

#include <string_view>
#include <utility>

#include "linux/glib/callbacks.h"
#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

// A signal subscription on one bus connection (g_dbus_connection_signal_subscribe).
class DBusSignalSubscription {
 public:
  DBusSignalSubscription() = default;
  DBusSignalSubscription(GDBusConnection* connection, guint id)
      : connection_(GObjectPtr<GDBusConnection>::retain(connection)), id_(id) {}
  DBusSignalSubscription(const DBusSignalSubscription&) = delete;
  DBusSignalSubscription& operator=(const DBusSignalSubscription&) = delete;
  DBusSignalSubscription(DBusSignalSubscription&& other) noexcept
      : connection_(std::move(other.connection_)), id_(std::exchange(other.id_, 0)) {}
  DBusSignalSubscription& operator=(DBusSignalSubscription&& other) noexcept {
    if (this != &other) {
      reset();
      connection_ = std::move(other.connection_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~DBusSignalSubscription() { reset(); }

  void reset() {
    if (id_ != 0 && connection_) g_dbus_connection_signal_unsubscribe(connection_.get(), id_);
    id_ = 0;
    connection_.reset();
  }
  explicit operator bool() const { return id_ != 0; }

 private:
  GObjectPtr<GDBusConnection> connection_;
  guint id_ = 0;
};

// Subscribes `handler` to the signal `member` of `interface` that `sender` emits at
// `path` on `bus` (any of the four may be null for "any"). The handler takes the
// arguments of a GDBusSignalCallback without the user data, runs under the guard, and is
// freed once the subscription has ended.
template <typename Handler>
[[nodiscard]] DBusSignalSubscription subscribeToSignal(GDBusConnection* bus, const char* sender,
                                                       const char* interface, const char* member,
                                                       const char* path, Handler handler) {
  using Bound = BoundHandler<Handler>;
  const guint id = g_dbus_connection_signal_subscribe(
      bus, sender, interface, member, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Bound::call,
      Bound::toUserData(std::move(handler)), &Bound::destroy);
  return DBusSignalSubscription(bus, id);
}

// Whether a signal's sender is `owner`, the unique name that owns a well-known name now (as
// a watch on that name last reported it; empty while it has no owner or none is known
// yet). Anyone on the bus can emit a signal with a service's interface and path, and can
// send it to one connection directly, past the bus's match rules; only GLib releases
// patched for it also match a subscription's well-known sender against its owner. A signal
// with no sender (a peer-to-peer connection) or from any other name is refused, and so is
// every signal while the owner is not known.
[[nodiscard]] inline bool sentByOwner(const char* sender, std::string_view owner) {
  return sender != nullptr && !owner.empty() && owner == sender;
}

// A watch on a bus name (g_bus_watch_name / g_bus_watch_name_on_connection).
class BusNameWatch {
 public:
  BusNameWatch() = default;
  explicit BusNameWatch(guint id) : id_(id) {}
  BusNameWatch(const BusNameWatch&) = delete;
  BusNameWatch& operator=(const BusNameWatch&) = delete;
  BusNameWatch(BusNameWatch&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  BusNameWatch& operator=(BusNameWatch&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~BusNameWatch() { reset(); }

  void reset() {
    if (id_ != 0) g_bus_unwatch_name(id_);
    id_ = 0;
  }
  explicit operator bool() const { return id_ != 0; }

 private:
  guint id_ = 0;
};

}  // namespace ruvu::desktop
