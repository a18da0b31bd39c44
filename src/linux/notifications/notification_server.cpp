// The session bus, the watch on the notification server's name and its signals.

#include "linux/notifications/notification_server.h"

#include <utility>

#include "linux/glib/callbacks.h"

namespace ruvu::desktop {

using Weak = std::weak_ptr<NotificationServer>;

NotificationServer::NotificationServer(Events events)
    : events_(std::move(events)),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

// The D-Bus error's own message, without the remote error name GDBus puts in front.
std::string NotificationServer::messageOf(GError* error) {
  if (error == nullptr) return "Unknown error";
  g_dbus_error_strip_remote_error(error);
  return error->message;
}

bool NotificationServer::isCancelled(GError* error) {
  return error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

void NotificationServer::connect() {
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), onBus,
            releaseToUserData(std::make_unique<Weak>(weak_from_this())));
}

void NotificationServer::onBus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  auto weak = adoptUserData<Weak>(data);
  GErrorSlot error;
  auto connection = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
  if (isCancelled(error.get())) return;
  guarded([&] {
    if (auto self = weak->lock()) self->busArrived(std::move(connection), error.get());
  });
}

void NotificationServer::busArrived(GObjectPtr<GDBusConnection> connection, GError* error) {
  if (connection) {
    bus_ = std::move(connection);
    busState_ = BusState::Ready;
    subscribe();
  } else {
    busState_ = BusState::Missing;
    busError_ = messageOf(error);
  }
  auto waiting = std::exchange(waitingForBus_, {});
  for (auto& step : waiting) guarded(step);
}

void NotificationServer::whenBus(std::function<void()> step) {
  if (busState_ == BusState::Connecting) {
    waitingForBus_.push_back(std::move(step));
  } else {
    step();
  }
}

std::optional<std::string> NotificationServer::busFailure() const {
  if (busState_ != BusState::Missing) return std::nullopt;
  return busError_;
}

void NotificationServer::subscribe() {
  guint id = g_dbus_connection_signal_subscribe(
      bus_.get(), kServerName, kServerInterface, nullptr, kServerPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, onSignal,
      releaseToUserData(std::make_unique<Weak>(weak_from_this())), destroyUserData<Weak>);
  signals_ = DBusSignalSubscription(bus_.get(), id);
  watch_ = BusNameWatch(g_bus_watch_name_on_connection(
      bus_.get(), kServerName, G_BUS_NAME_WATCHER_FLAGS_NONE, onServerAppeared, onServerVanished,
      releaseToUserData(std::make_unique<Weak>(weak_from_this())), destroyUserData<Weak>));
}

void NotificationServer::onServerAppeared(GDBusConnection* /*bus*/, const gchar* /*name*/,
                                          const gchar* owner, gpointer data) {
  guarded([&] {
    if (auto self = static_cast<Weak*>(data)->lock()) self->ownerChanged(owner);
  });
}

void NotificationServer::onServerVanished(GDBusConnection* /*bus*/, const gchar* /*name*/,
                                          gpointer data) {
  guarded([&] {
    if (auto self = static_cast<Weak*>(data)->lock()) self->ownerChanged({});
  });
}

// A new or vanished server: its capabilities and notification ids are another's.
void NotificationServer::ownerChanged(std::string owner) {
  if (!owner_.empty() && owner_ != owner) {
    capabilities_.reset();
    if (events_.serverReplaced) events_.serverReplaced();
  }
  const bool changed = owner_ != owner;
  owner_ = std::move(owner);
  if (changed && events_.ownerChanged) events_.ownerChanged();
}

void NotificationServer::onSignal(GDBusConnection* /*bus*/, const gchar* sender,
                                  const gchar* /*path*/, const gchar* /*interface*/,
                                  const gchar* signal, GVariant* parameters, gpointer data) {
  guarded([&] {
    auto self = static_cast<Weak*>(data)->lock();
    if (!self || !self->isFromServer(sender)) return;
    const Events& events = self->events_;
    const std::string name(signal);
    const bool idAndText = g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"));
    guint32 id = 0;
    if (name == "ActionInvoked" && idAndText) {
      const gchar* action = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &action);
      if (events.actionInvoked) events.actionInvoked(id);
    } else if (name == "ActivationToken" && idAndText) {
      const gchar* token = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &token);
      if (events.activationToken) events.activationToken(id, token);
    } else if (name == "NotificationClosed" &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      if (events.closed) events.closed(id);
    }
  });
}

// A signal counts only when it comes from the unique name that owns the server's name now,
// whatever GLib's own sender match does.
bool NotificationServer::isFromServer(const char* sender) const {
  return sentByOwner(sender, owner_);
}

void NotificationServer::shutdown() {
  g_cancellable_cancel(cancellable_.get());
  signals_.reset();
  watch_.reset();
  waitingForBus_.clear();
  waitingForCapabilities_.clear();
}

}  // namespace ruvu::desktop
