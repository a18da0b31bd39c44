#pragma once

// Owners for the two things a D-Bus client keeps open on the bus: a signal subscription
// and a watch on a well-known name. Both end themselves when they go away, and both move
// the same way: the target's own subscription (or watch) ends first, then it takes over
// the other's, which is left empty. On the watch stands the tracker of a name's owner
// that the sender checks of a service's signals go by.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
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

// Whether the arguments of an org.freedesktop.DBus.Properties.PropertiesChanged signal
// (`(sa{sv}as)`) name `property` of `interface`, changed with its new value or invalidated
// without one. Arguments of any other shape name nothing.
[[nodiscard]] inline bool propertiesChangedNames(GVariant* parameters, const char* interface,
                                                 const char* property) {
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) {
    return false;
  }
  const gchar* changedInterface = nullptr;
  g_variant_get_child(parameters, 0, "&s", &changedInterface);
  if (g_strcmp0(changedInterface, interface) != 0) return false;
  const GVariantPtr changed(g_variant_get_child_value(parameters, 1));
  const GVariantPtr value(g_variant_lookup_value(changed.get(), property, nullptr));
  if (value) return true;
  const GVariantPtr invalidatedList(g_variant_get_child_value(parameters, 2));
  const GStrvPtr invalidated(g_variant_dup_strv(invalidatedList.get(), nullptr));
  return g_strv_contains(invalidated.get(), property) != FALSE;
}

// The boolean inside a `(v)` reply (org.freedesktop.DBus.Properties.Get, say); nothing for
// no reply, or one that holds another type.
[[nodiscard]] inline std::optional<bool> boxedBoolean(GVariant* reply) {
  if (reply == nullptr || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) return std::nullopt;
  GVariant* raw = nullptr;
  g_variant_get(reply, "(v)", &raw);
  const GVariantPtr value(raw);
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
  return g_variant_get_boolean(value.get()) != FALSE;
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

// Watches `name` on `bus`: `appeared(GDBusConnection*, const gchar* name, const gchar*
// owner)` runs when it gains an owner, `vanished(GDBusConnection*, const gchar* name)` when
// it has none (also at first, when nobody owns it). Both run under the guard and are freed
// once the watch has ended.
template <typename Appeared, typename Vanished>
[[nodiscard]] BusNameWatch watchBusName(GDBusConnection* bus, const char* name, Appeared appeared,
                                        Vanished vanished) {
  return BusNameWatch(g_bus_watch_name_on_connection_with_closures(
      bus, name, G_BUS_NAME_WATCHER_FLAGS_NONE, makeClosure(std::move(appeared)),
      makeClosure(std::move(vanished))));
}

// The unique name that owns a well-known name now, as a watch on it reports: what the
// sender check of that service's signals goes by. Empty before the first report, while
// nobody owns the name, and once the tracking has ended.
class BusNameOwner {
 public:
  // Runs after each change of owner, with the owner until then (empty when there was
  // none); `owner()` is already the new one.
  using Changed = std::function<void(const std::string& before)>;

  BusNameOwner() = default;
  BusNameOwner(const BusNameOwner&) = delete;
  BusNameOwner& operator=(const BusNameOwner&) = delete;
  BusNameOwner(BusNameOwner&&) noexcept = default;
  BusNameOwner& operator=(BusNameOwner&&) noexcept = default;
  ~BusNameOwner() = default;

  // Starts tracking `name` on `bus`, in place of what was tracked before.
  void track(GDBusConnection* bus, const char* name, Changed changed = {}) {
    reset();
    state_ = std::make_shared<State>();
    state_->changed = std::move(changed);
    // The reports hold the state weakly: one still queued when the tracking ends finds it
    // gone and does nothing.
    const std::weak_ptr<State> weak = state_;
    watch_ = watchBusName(
        bus, name,
        [weak](GDBusConnection*, const gchar*, const gchar* owner) {
          report(weak, owner != nullptr ? owner : "");
        },
        [weak](GDBusConnection*, const gchar*) { report(weak, {}); });
  }

  // Ends the tracking; the owner is unknown from here.
  void reset() {
    watch_.reset();
    state_.reset();
  }

  [[nodiscard]] std::string owner() const { return state_ ? state_->owner : std::string(); }
  // Whether a signal from `sender` comes from the owner now (`sentByOwner`).
  [[nodiscard]] bool sentByOwner(const char* sender) const {
    return state_ && desktop::sentByOwner(sender, state_->owner);
  }

 private:
  struct State {
    std::string owner;
    Changed changed;
  };

  static void report(const std::weak_ptr<State>& weak, std::string owner) {
    // Held for the call: `changed` may end the tracking.
    const auto state = weak.lock();
    if (!state || state->owner == owner) return;
    const std::string before = std::exchange(state->owner, std::move(owner));
    if (state->changed) state->changed(before);
  }

  std::shared_ptr<State> state_;
  BusNameWatch watch_;  // ends before the state it reports to
};

}  // namespace ruvu::desktop
