#pragma once

// Owners for what the program keeps open on the bus: a signal subscription, a watch on a
// well-known name, an exported object. Each ends itself when it goes away, and each moves
// the same way: the target's own one ends first, then it takes over the other's, which is
// left empty. On the watch stands the tracker of a name's owner that the sender checks of
// a service's signals go by; on the export, exportObject.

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

// Something a bus connection holds by a number until it is given back: a signal
// subscription, an exported object. Given back when this goes.
template <void (*GiveBack)(GDBusConnection*, guint)>
class DBusConnectionHold {
 public:
  DBusConnectionHold() = default;
  DBusConnectionHold(GDBusConnection* connection, guint id)
      : connection_(GObjectPtr<GDBusConnection>::retain(connection)), id_(id) {}
  DBusConnectionHold(const DBusConnectionHold&) = delete;
  DBusConnectionHold& operator=(const DBusConnectionHold&) = delete;
  DBusConnectionHold(DBusConnectionHold&& other) noexcept
      : connection_(std::move(other.connection_)), id_(std::exchange(other.id_, 0)) {}
  DBusConnectionHold& operator=(DBusConnectionHold&& other) noexcept {
    if (this != &other) {
      reset();
      connection_ = std::move(other.connection_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~DBusConnectionHold() { reset(); }

  void reset() {
    if (id_ != 0 && connection_) GiveBack(connection_.get(), id_);
    id_ = 0;
    connection_.reset();
  }
  explicit operator bool() const { return id_ != 0; }

 private:
  GObjectPtr<GDBusConnection> connection_;
  guint id_ = 0;
};

namespace detail {

inline void unregisterObject(GDBusConnection* connection, guint id) {
  g_dbus_connection_unregister_object(connection, id);
}

}  // namespace detail

// A signal subscription on one bus connection (g_dbus_connection_signal_subscribe).
using DBusSignalSubscription = DBusConnectionHold<&g_dbus_connection_signal_unsubscribe>;
// An object exported on one bus connection (g_dbus_connection_register_object), taken off
// the bus when this goes.
using DBusObjectRegistration = DBusConnectionHold<&detail::unregisterObject>;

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

namespace detail {

// The C side of an exported object: the calls and property reads of its one interface go
// to the object while it lives; once it is gone, calls are refused and properties unknown.
template <typename Object>
struct ExportedObject {
  static std::weak_ptr<Object>& of(gpointer data) {
    return *static_cast<std::weak_ptr<Object>*>(data);
  }

  static void call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                   const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                   gpointer data) noexcept {
    const bool answered = guardedOr(false, [&] {
      const auto object = of(data).lock();
      if (!object) return false;
      object->methodCalled(sender, method, parameters, invocation);
      return true;
    });
    if (!answered) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "The object cannot answer now");
    }
  }

  static GVariant* get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* property, GError** error, gpointer data) noexcept {
    GVariant* value = guardedOr<GVariant*>(nullptr, [&]() -> GVariant* {
      const auto object = of(data).lock();
      return object ? object->property(property) : nullptr;
    });
    if (value == nullptr) {
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
    }
    return value;
  }

  static void destroy(gpointer data) noexcept { destroyUserData<std::weak_ptr<Object>>(data); }

  static const GDBusInterfaceVTable* vtable() {
    static const GDBusInterfaceVTable table{&call, &get, nullptr, {}};
    return &table;
  }
};

}  // namespace detail

// Exports `object` at `path` on `bus` as `interface`: a method call runs
// `object.methodCalled(sender, method, parameters, invocation)`, which answers the
// invocation, and a property read `object.property(name)`, which returns a new (or
// floating) value, or null for none. The object is held weakly; an empty registration
// (with `error` set) when GDBus refuses the export.
template <typename Object>
[[nodiscard]] DBusObjectRegistration exportObject(GDBusConnection* bus, const char* path,
                                                  GDBusInterfaceInfo* interface,
                                                  const std::shared_ptr<Object>& object,
                                                  GError** error) {
  using Exported = detail::ExportedObject<Object>;
  const guint id = g_dbus_connection_register_object(
      bus, path, interface, Exported::vtable(),
      releaseToUserData(std::make_unique<std::weak_ptr<Object>>(object)), &Exported::destroy,
      error);
  if (id == 0) return {};
  return DBusObjectRegistration(bus, id);
}

}  // namespace ruvu::desktop
