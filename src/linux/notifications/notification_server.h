#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linux/glib/dbus.h"
#include "linux/glib/glib_ptr.h"
#include "platform/notification_center.h"

namespace ruvu::desktop {

// One notification as it goes to the server's Notify.
struct NotifyMessage {
  std::uint32_t replaces = 0;  // the server id it replaces, 0 for none
  std::string title;
  std::string body;           // as written; escaped here for a server that reads markup
  bool conversation = false;  // part of a conversation: the "im.received" category
  bool banner = true;         // normal urgency; low urgency without a banner
  // The sound asked for: a theme sound by name, the program's own by file; with none,
  // sounds are suppressed.
  platform::Sound sound = platform::Sound::None;
  bool critical = false;  // critical urgency, whatever the banner
};

// The notification server (org.freedesktop.Notifications on the session bus) over GDBus:
// the connection, the watch on the server's name, its signals, and the GetCapabilities and
// Notify calls. Nothing here blocks. Replies hold it weakly, and those still under way
// when it shuts down end without calling back.
//
// notification_server.cpp has the bus, the name and the signals; notification_calls.cpp
// the calls.
class NotificationServer : public std::enable_shared_from_this<NotificationServer> {
 public:
  // What the server tells about the notifications, by their server ids.
  struct Events {
    // Another server (or none) owns the name now: the ids known so far were the old one's.
    std::function<void()> serverReplaced;
    // The name gained, lost or changed its owner.
    std::function<void()> ownerChanged;
    std::function<void(std::uint32_t id)> actionInvoked;
    std::function<void(std::uint32_t id, std::string token)> activationToken;
    std::function<void(std::uint32_t id)> closed;
    // The server's Inhibited property (its Do Not Disturb) changed or was invalidated.
    std::function<void()> inhibitedChanged;
  };
  // Gets the D-Bus error's message when the call failed.
  using CapabilitiesDone = std::function<void(std::optional<std::string> failure)>;
  using NotifyDone = std::function<void(std::uint32_t id, std::optional<std::string> failure)>;
  // Gets the Inhibited property's value; nothing when the server has no such property or
  // the call failed.
  using InhibitedDone = std::function<void(std::optional<bool> inhibited)>;

  explicit NotificationServer(Events events);
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  // Starts connecting to the session bus.
  void connect();
  // Runs `step` once the bus is connected or known to be missing.
  void whenBus(std::function<void()> step);
  // Why there is no bus, once that is known.
  std::optional<std::string> busFailure() const;
  // The session bus, once connected (null before, and where there is none).
  GDBusConnection* connection() const { return bus_.get(); }
  // Whether a signal's sender is the unique name that owns the server's name now.
  bool sentByServer(const char* sender) const { return server_.sentByOwner(sender); }

  // Asks the server for its capabilities (starting it if it can be started); one call at a
  // time, and every caller waiting gets its answer.
  void fetchCapabilities(CapabilitiesDone done);
  // Whether the last answer is known (and not forgotten with a change of server).
  bool knowsCapabilities() const { return capabilities_.has_value(); }
  bool has(std::string_view capability) const;
  // Whether the last GetCapabilities failed because no server owns the name and none could
  // be started (rather than a server that was slow or answered with an error).
  bool lastCallFoundNoServer() const { return noServer_; }

  // Posts `message` with the only action, "default" ("Open").
  void notify(const NotifyMessage& message, NotifyDone done);
  // Asks the server to close the notification `id`, expecting no answer.
  void close(std::uint32_t id);

  // Reads the server's Inhibited property: whether it holds banners back (Do Not Disturb),
  // on servers that have it.
  void fetchInhibited(InhibitedDone done);

  // Ends every call, subscription and watch still under way without calling back.
  void shutdown();

 private:
  enum class BusState { Connecting, Ready, Missing };
  static constexpr const char* kServerName = "org.freedesktop.Notifications";
  static constexpr const char* kServerPath = "/org/freedesktop/Notifications";
  static constexpr const char* kServerInterface = "org.freedesktop.Notifications";
  static constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
  static constexpr const char* kInhibitedProperty = "Inhibited";

  static std::string messageOf(GError* error);
  static bool isCancelled(GError* error);
  void busArrived(GObjectPtr<GDBusConnection> connection, GError* error);
  void subscribe();
  void ownerChanged(const std::string& before);
  void signalArrived(const gchar* sender, const gchar* signal, GVariant* parameters);
  void propertiesChanged(const gchar* sender, GVariant* parameters);
  void capabilitiesArrived(GVariant* reply, GError* error);
  std::string bodyText(const std::string& body) const;

  Events events_;
  GObjectPtr<GCancellable> cancellable_;
  BusState busState_ = BusState::Connecting;
  GObjectPtr<GDBusConnection> bus_;
  std::string busError_;
  std::vector<std::function<void()>> waitingForBus_;
  DBusSignalSubscription signals_;
  DBusSignalSubscription propertySignals_;  // PropertiesChanged of the server's object
  BusNameOwner server_;                     // who owns the server's name now
  std::optional<std::vector<std::string>> capabilities_;
  bool capabilitiesInFlight_ = false;
  bool noServer_ = false;
  std::vector<CapabilitiesDone> waitingForCapabilities_;
};

}  // namespace ruvu::desktop
