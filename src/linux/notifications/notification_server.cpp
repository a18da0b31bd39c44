// The session bus, the watch on the notification server's name and its signals.

#include "linux/notifications/notification_server.h"

#include <utility>

#include "ground/continuations.h"
#include "linux/glib/async.h"
#include "linux/glib/callbacks.h"

namespace ruvu::desktop {

// Nothing is started here. connect() captures weak_from_this(), which stays empty until a
// shared_ptr owns the object, so it has to be a separate call after construction.
NotificationServer::NotificationServer(Events events)
    : events_(std::move(events)),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

// The D-Bus error's own message, without the remote error name GDBus puts in front.
std::string NotificationServer::messageOf(GError* error) {
  if (error == nullptr) return "Unknown error";
  // Edits the error in place: "GDBus.Error:org.example.Failed: No room" becomes "No room". An
  // error without that prefix is left as it is.
  g_dbus_error_strip_remote_error(error);
  return error->message;
}

bool NotificationServer::isCancelled(GError* error) {
  return error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

void NotificationServer::connect() {
  const auto ready = asyncReady([weak = weak_from_this()](GObject*, GAsyncResult* result) {
    GErrorSlot error;
    auto connection = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
    // Checked before the object is locked: after shutdown() the object may still be alive, and a
    // cancelled connect must not be recorded as a missing bus.
    if (isCancelled(error.get())) return;
    if (const auto self = weak.lock()) self->busArrived(std::move(connection), error.get());
  });
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), ready.callback, ready.data);
}

void NotificationServer::busArrived(GObjectPtr<GDBusConnection> connection, GError* error) {
  if (connection) {
    bus_ = std::move(connection);
    busState_ = BusState::Ready;
    // Subscribed before the waiting steps run, so the signal handlers are in place before any step
    // uses the bus.
    subscribe();
  } else {
    busState_ = BusState::Missing;
    busError_ = messageOf(error);
  }
  // The list is moved out first, so a step that calls shutdown() clears the member and not the
  // list being walked. A step that calls whenBus() runs its new step at once, because the state is
  // already settled.
  auto waiting = std::exchange(waitingForBus_, {});
  for (auto& step : waiting) guarded(step);
}

// The step runs inside this call once the bus is Ready or Missing, and is queued only while
// connecting. It runs after a failure too, so it must ask busFailure() itself.
void NotificationServer::whenBus(std::function<void()> step) {
  if (busState_ == BusState::Connecting) {
    waitingForBus_.push_back(std::move(step));
  } else {
    step();
  }
}

// Also empty while still connecting, so an empty result means a ready bus only inside a whenBus()
// step.
std::optional<std::string> NotificationServer::busFailure() const {
  if (busState_ != BusState::Missing) return std::nullopt;
  return busError_;
}

void NotificationServer::subscribe() {
  signals_ = subscribeToSignal(
      bus_.get(), kServerName, kServerInterface, nullptr, kServerPath,
      [weak = weak_from_this()](GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                const gchar* signal, GVariant* parameters) {
        if (const auto self = weak.lock()) self->signalArrived(sender, signal, parameters);
      });
  // PropertiesChanged belongs to the standard properties interface, so the subscription above,
  // limited to the server's own interface, does not deliver it.
  propertySignals_ = subscribeToSignal(
      bus_.get(), kServerName, kPropertiesInterface, "PropertiesChanged", kServerPath,
      [weak = weak_from_this()](GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters) {
        if (const auto self = weak.lock()) self->propertiesChanged(sender, parameters);
      });
  server_.track(bus_.get(), kServerName,
                weakly(weak_from_this(), &NotificationServer::ownerChanged));
}

// A new or vanished server: its capabilities and notification ids are another's.
void NotificationServer::ownerChanged(const std::string& before) {
  // From no owner to ":1.5" only ownerChanged is reported; from ":1.5" to ":1.9" or to none,
  // serverReplaced comes first, with the old capabilities already dropped.
  if (!before.empty()) {
    capabilities_.reset();
    if (events_.serverReplaced) events_.serverReplaced();
  }
  if (events_.ownerChanged) events_.ownerChanged();
}

// A signal counts only when it comes from the unique name that owns the server's name now,
// whatever GLib's own sender match does.
void NotificationServer::signalArrived(const gchar* sender, const gchar* signal,
                                       GVariant* parameters) {
  if (!server_.sentByOwner(sender)) return;
  const std::string name(signal);
  // The types are checked before unpacking because g_variant_get requires a matching format; a
  // signal of another shape is ignored.
  const bool idAndText = g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"));
  guint32 id = 0;
  if (name == "ActionInvoked" && idAndText) {
    const gchar* action = nullptr;
    // "&s" borrows the text from the parameters, so it is valid only during this call.
    g_variant_get(parameters, "(u&s)", &id, &action);
    if (events_.actionInvoked) events_.actionInvoked(id);
  } else if (name == "ActivationToken" && idAndText) {
    const gchar* token = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &token);
    if (events_.activationToken) events_.activationToken(id, token);
  } else if (name == "NotificationClosed" &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    if (events_.closed) events_.closed(id);
  }
}

// A change of the server's own interface that names Inhibited, with its new value or as
// invalidated; the value itself is read again by whoever is told.
void NotificationServer::propertiesChanged(const gchar* sender, GVariant* parameters) {
  if (!server_.sentByOwner(sender)) return;
  if (!propertiesChangedNames(parameters, kServerInterface, kInhibitedProperty)) return;
  if (events_.inhibitedChanged) events_.inhibitedChanged();
}

// Waiting steps are dropped without being run. Cancelling makes a pending connect finish as
// cancelled, which its callback ignores.
void NotificationServer::shutdown() {
  g_cancellable_cancel(cancellable_.get());
  signals_.reset();
  propertySignals_.reset();
  server_.reset();
  waitingForBus_.clear();
  waitingForCapabilities_.clear();
}

}  // namespace ruvu::desktop
