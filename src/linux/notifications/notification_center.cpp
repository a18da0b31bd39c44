#include "linux/notifications/notification_center.h"

#include <canberra.h>
#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linux/glib/callbacks.h"
#include "linux/glib/dbus.h"
#include "linux/glib/glib_ptr.h"
#include "linux/desktop/resources.h"

// How the desktop's state reads as the notification center's permission and sound setting
// (there is no permission prompt on this desktop). Each reading asks the server afresh.
//
//   authorizationStatus  Denied      when there is no session bus; when no notification
//                                    server owns org.freedesktop.Notifications, none can be
//                                    started for it, or it does not answer GetCapabilities in
//                                    time; or when the desktop's per-application policy
//                                    (org.gnome.desktop.notifications.application at
//                                    .../application/com-keldanruvu-ruvu/, read only where
//                                    that schema is installed) has "enable" = false.
//                        Authorized  otherwise.
//   soundSetting         NotSupported when there is no server.
//                        Disabled    when that policy has "enable-sound-alerts" = false.
//                        Enabled     when the server lists the "sound" capability, or the
//                                    program can play the event sound itself (libcanberra
//                                    opens and an audio output is present).
//                        NotSupported when neither can sound.
//   requestAuthorization granted exactly when that reading gives Authorized; when it does
//                        not, the error carries the reason.
//   add                  fails with that reason, posting nothing, while there is no bus or
//                        the policy blocks the program; otherwise it reports what the server
//                        answered to Notify (its error message, when it refused).
//
// Presentation: just before a request goes to the server the delegate is asked for its
// options. With the banner (or alert) bit the notification is posted with normal urgency;
// without it, with low urgency, which some desktops keep in their list without a banner.
// Sound is asked for (hint "sound-name" = "message-new-instant") only when the content wants
// the default sound, the answer has the sound bit and the policy allows sound alerts;
// otherwise the hint "suppress-sound" is set. When sound is asked for and the server lacks
// the "sound" capability, the program plays the event sound itself. Without a delegate the
// notification is presented with banner and sound.
//
// Clicks: every ActionInvoked signal for a notification this center posted counts as a
// click on it (the only action offered is "default"); the ActivationToken the server sends
// before it goes to the window's pending activation first. Signals about other ids are
// ignored. What is kept per notification (identifier, user info, thread) is dropped when the
// server reports it closed, when the server goes away, and beyond the newest 256.

namespace ruvu::desktop {

namespace {

using platform::AuthorizationStatus;
using platform::NotificationCenterDelegate;
using platform::NotificationError;
using platform::NotificationRequest;
using platform::NotificationSetting;
using platform::NotificationSettings;
using platform::UserInfo;
using Completion = std::function<void(std::optional<NotificationError>)>;

constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr const char* kServerInterface = "org.freedesktop.Notifications";
constexpr const char* kEventSound = "message-new-instant";
constexpr const char* kEventCategory = "im.received";
constexpr const char* kPolicySchema = "org.gnome.desktop.notifications.application";
constexpr const char* kPolicyPath =
    "/org/gnome/desktop/notifications/application/com-keldanruvu-ruvu/";
constexpr const char* kBlockedMessage =
    "Notifications for KELDAN Ruvu are turned off in the desktop's settings";
// A server that does not answer within this time counts as missing for this call.
constexpr int kCallTimeoutMs = 10000;
// Servers that never report closing keep this many notifications in the bookkeeping.
constexpr std::size_t kMaxTracked = 256;
constexpr std::uint64_t kDefaultPresentation =
    platform::options::kBanner | platform::options::kSound;

// The D-Bus error's own message, without the remote error name GDBus puts in front.
std::string messageOf(GError* error) {
  if (error == nullptr) return "Unknown error";
  g_dbus_error_strip_remote_error(error);
  return error->message;
}

bool isCancelled(GError* error) {
  return error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

struct SettingsSchemaDeleter {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};

// The desktop's per-application notification policy, where the desktop has one.
class DesktopPolicy {
 public:
  DesktopPolicy() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return;
    std::unique_ptr<GSettingsSchema, SettingsSchemaDeleter> schema(
        g_settings_schema_source_lookup(source, kPolicySchema, TRUE));
    // Only the relocatable schema with both keys is the one meant here.
    if (!schema || g_settings_schema_get_path(schema.get()) != nullptr) return;
    if (!g_settings_schema_has_key(schema.get(), "enable") ||
        !g_settings_schema_has_key(schema.get(), "enable-sound-alerts")) {
      return;
    }
    settings_ =
        GObjectPtr<GSettings>::adopt(g_settings_new_full(schema.get(), nullptr, kPolicyPath));
  }

  bool notificationsEnabled() const { return read("enable"); }
  bool soundAlertsEnabled() const { return read("enable-sound-alerts"); }

 private:
  bool read(const char* key) const {
    if (!settings_) return true;
    return g_settings_get_boolean(settings_.get(), key) != FALSE;
  }
  GObjectPtr<GSettings> settings_;
};

// The event sound played by the program itself, for servers that cannot sound.
class EventSound {
 public:
  // True when the sound library opens and there is an audio output to play on.
  bool available() { return context() != nullptr && audioOutputPresent(); }

  // Plays the event sound; a failure to play is not reported.
  void play(const std::string& description) {
    if (ca_context* c = context()) {
      ca_context_play(c, 0, CA_PROP_EVENT_ID, kEventSound, CA_PROP_EVENT_DESCRIPTION,
                      description.c_str(), nullptr);
    }
  }

 private:
  struct ContextDeleter {
    void operator()(ca_context* c) const { ca_context_destroy(c); }
  };

  ca_context* context() {
    if (!opened_) {
      opened_ = true;
      ca_context* raw = nullptr;
      if (ca_context_create(&raw) != CA_SUCCESS) return nullptr;
      std::unique_ptr<ca_context, ContextDeleter> created(raw);
      ca_context_change_props(created.get(), CA_PROP_APPLICATION_NAME, kApplicationName,
                              CA_PROP_APPLICATION_ID, kApplicationId, nullptr);
      if (ca_context_open(created.get()) != CA_SUCCESS) return nullptr;
      context_ = std::move(created);
    }
    return context_.get();
  }

  // A sound server's socket, or an ALSA playback device.
  static bool audioOutputPresent() {
    const char* server = g_getenv("PULSE_SERVER");
    if (server != nullptr && *server != '\0') return true;
    const char* runtime = g_get_user_runtime_dir();
    for (const char* socket : {"pulse/native", "pipewire-0"}) {
      GCharPtr path(g_build_filename(runtime, socket, nullptr));
      if (g_file_test(path.get(), G_FILE_TEST_EXISTS)) return true;
    }
    GDir* dir = g_dir_open("/dev/snd", 0, nullptr);
    if (dir == nullptr) return false;
    bool playback = false;
    while (const char* name = g_dir_read_name(dir)) {
      std::string entry(name);
      if (entry.starts_with("pcm") && entry.ends_with("p")) playback = true;
    }
    g_dir_close(dir);
    return playback;
  }

  bool opened_ = false;
  std::unique_ptr<ca_context, ContextDeleter> context_;
};

// What the desktop said when asked for the settings.
struct Reading {
  NotificationSettings settings;
  std::optional<std::string> denial;
};

// Everything the center knows. Callbacks hold it weakly, so one that arrives after the
// center is gone does nothing.
struct Core : std::enable_shared_from_this<Core> {
  explicit Core(PendingActivation& pending)
      : activation(pending), cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

  struct Post {
    NotificationRequest request;
    Completion done;
  };
  struct Delivered {
    std::string identifier;
    UserInfo userInfo;
    std::optional<std::string> threadIdentifier;
    std::optional<std::string> activationToken;
  };
  struct Timer {
    ScopedSource source;
    Post post;
  };
  enum class BusState { Connecting, Ready, Missing };

  PendingActivation& activation;
  std::weak_ptr<NotificationCenterDelegate> delegate;
  GObjectPtr<GCancellable> cancellable;
  DesktopPolicy policy;
  EventSound sound;

  BusState busState = BusState::Connecting;
  GObjectPtr<GDBusConnection> bus;
  std::string busError;
  std::vector<std::function<void()>> waitingForBus;
  DBusSignalSubscription serverSignals;
  BusNameWatch serverWatch;
  std::string serverOwner;

  std::optional<std::vector<std::string>> capabilities;
  bool capabilitiesInFlight = false;
  std::vector<std::function<void(std::optional<std::string>)>> waitingForCapabilities;

  std::map<guint32, Delivered> delivered;                // by the server's notification id
  std::map<std::string, guint32> serverIds;              // identifier → server id, to replace
  std::set<std::string> notifyInFlight;                  // identifiers with a Notify under way
  std::map<std::string, std::deque<Post>> queuedBehind;  // later posts of those identifiers
  std::map<std::string, Timer> timers;                   // timed requests, by identifier

  // ---- the session bus ----

  void connect() {
    auto data = std::make_unique<std::weak_ptr<Core>>(weak_from_this());
    g_bus_get(G_BUS_TYPE_SESSION, cancellable.get(), onBus, releaseToUserData(std::move(data)));
  }

  static void onBus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    auto weak = adoptUserData<std::weak_ptr<Core>>(data);
    GErrorSlot error;
    auto connection = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
    if (isCancelled(error.get())) return;
    guarded([&] {
      auto core = weak->lock();
      if (!core) return;
      core->busArrived(std::move(connection), error.get());
    });
  }

  void busArrived(GObjectPtr<GDBusConnection> connection, GError* error) {
    if (connection) {
      bus = std::move(connection);
      busState = BusState::Ready;
      subscribe();
    } else {
      busState = BusState::Missing;
      busError = messageOf(error);
    }
    auto waiting = std::exchange(waitingForBus, {});
    for (auto& step : waiting) guarded(step);
  }

  // Runs `step` once the bus is connected or known to be missing.
  void whenBus(std::function<void()> step) {
    if (busState == BusState::Connecting) {
      waitingForBus.push_back(std::move(step));
    } else {
      step();
    }
  }

  void subscribe() {
    auto data = std::make_unique<std::weak_ptr<Core>>(weak_from_this());
    guint id = g_dbus_connection_signal_subscribe(
        bus.get(), kServerName, kServerInterface, nullptr, kServerPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, onServerSignal, releaseToUserData(std::move(data)),
        destroyUserData<std::weak_ptr<Core>>);
    serverSignals = DBusSignalSubscription(bus.get(), id);

    auto watchData = std::make_unique<std::weak_ptr<Core>>(weak_from_this());
    serverWatch = BusNameWatch(g_bus_watch_name_on_connection(
        bus.get(), kServerName, G_BUS_NAME_WATCHER_FLAGS_NONE, onServerAppeared, onServerVanished,
        releaseToUserData(std::move(watchData)), destroyUserData<std::weak_ptr<Core>>));
  }

  // A new or vanished server: its capabilities and notification ids are another's.
  static void onServerAppeared(GDBusConnection* /*bus*/, const gchar* /*name*/, const gchar* owner,
                               gpointer data) {
    guarded([&] {
      if (auto core = static_cast<std::weak_ptr<Core>*>(data)->lock()) {
        if (!core->serverOwner.empty() && core->serverOwner != owner) core->forgetServer();
        core->serverOwner = owner;
      }
    });
  }
  static void onServerVanished(GDBusConnection* /*bus*/, const gchar* /*name*/, gpointer data) {
    guarded([&] {
      if (auto core = static_cast<std::weak_ptr<Core>*>(data)->lock()) {
        if (!core->serverOwner.empty()) core->forgetServer();
        core->serverOwner.clear();
      }
    });
  }
  void forgetServer() {
    capabilities.reset();
    delivered.clear();
    serverIds.clear();
  }

  // ---- the server's signals ----

  static void onServerSignal(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                             const gchar* /*path*/, const gchar* /*interface*/, const gchar* signal,
                             GVariant* parameters, gpointer data) {
    guarded([&] {
      auto core = static_cast<std::weak_ptr<Core>*>(data)->lock();
      if (!core) return;
      std::string name(signal);
      if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        core->actionInvoked(id);
      } else if (name == "ActivationToken" &&
                 g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        const gchar* token = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &token);
        core->activationToken(id, token);
      } else if (name == "NotificationClosed" &&
                 g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 id = 0;
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        core->closed(id);
      }
    });
  }

  void activationToken(guint32 id, const std::string& token) {
    auto it = delivered.find(id);
    if (it == delivered.end()) return;
    it->second.activationToken = token;
  }

  void actionInvoked(guint32 id) {
    auto it = delivered.find(id);
    if (it == delivered.end()) return;
    UserInfo userInfo = it->second.userInfo;
    if (auto token = std::exchange(it->second.activationToken, std::nullopt)) {
      activation.set(std::move(*token));
    }
    if (auto receiver = delegate.lock()) receiver->didReceiveNotificationResponse(userInfo);
  }

  void closed(guint32 id) {
    auto it = delivered.find(id);
    if (it == delivered.end()) return;
    forgetIdentifier(it->second.identifier, id);
    delivered.erase(it);
  }

  void forgetIdentifier(const std::string& identifier, guint32 id) {
    auto known = serverIds.find(identifier);
    if (known != serverIds.end() && known->second == id) serverIds.erase(known);
  }

  // ---- capabilities ----

  // Asks the server for its capabilities (starting it if it can be started); `done` gets
  // the D-Bus error's message when there is no server.
  void fetchCapabilities(std::function<void(std::optional<std::string>)> done) {
    waitingForCapabilities.push_back(std::move(done));
    if (capabilitiesInFlight) return;
    capabilitiesInFlight = true;
    auto data = std::make_unique<std::weak_ptr<Core>>(weak_from_this());
    g_dbus_connection_call(bus.get(), kServerName, kServerPath, kServerInterface, "GetCapabilities",
                           nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                           cancellable.get(), onCapabilities, releaseToUserData(std::move(data)));
  }

  static void onCapabilities(GObject* source, GAsyncResult* result, gpointer data) {
    auto weak = adoptUserData<std::weak_ptr<Core>>(data);
    GErrorSlot error;
    GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (isCancelled(error.get())) return;
    guarded([&] {
      auto core = weak->lock();
      if (!core) return;
      core->capabilitiesInFlight = false;
      std::optional<std::string> failure;
      if (reply) {
        std::vector<std::string> list;
        GVariantIter* iter = nullptr;
        g_variant_get(reply.get(), "(as)", &iter);
        const gchar* capability = nullptr;
        while (g_variant_iter_loop(iter, "&s", &capability)) list.emplace_back(capability);
        g_variant_iter_free(iter);
        core->capabilities = std::move(list);
      } else {
        core->capabilities.reset();
        failure = messageOf(error.get());
      }
      auto waiting = std::exchange(core->waitingForCapabilities, {});
      for (auto& step : waiting) guarded([&] { step(failure); });
    });
  }

  bool serverHas(std::string_view capability) const {
    return capabilities && std::ranges::find(*capabilities, capability) != capabilities->end();
  }
  bool serverCanSound() const { return serverHas("sound"); }

  // The body as the server will read it: a server with "body-markup" reads markup, so the
  // texts the desk's customers wrote are escaped and always show as written, never as
  // links, images or broken markup.
  std::string bodyText(const std::string& body) const {
    if (!serverHas("body-markup")) return body;
    const GCharPtr escaped(g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size())));
    return escaped.get();
  }

  // ---- settings ----

  void readSettings(std::function<void(Reading)> done) {
    whenBus([weak = weak_from_this(), done = std::move(done)] {
      auto self = weak.lock();
      if (!self) return;
      if (self->busState == BusState::Missing) {
        done(Reading{{AuthorizationStatus::Denied, NotificationSetting::NotSupported},
                     self->busError});
        return;
      }
      self->fetchCapabilities([weak = std::weak_ptr<Core>(self), done](auto failure) {
        auto core = weak.lock();
        if (!core) return;
        done(core->interpret(failure));
      });
    });
  }

  Reading interpret(const std::optional<std::string>& serverFailure) {
    Reading reading;
    if (serverFailure) {
      reading.settings = {AuthorizationStatus::Denied, NotificationSetting::NotSupported};
      reading.denial = serverFailure;
      return reading;
    }
    if (policy.notificationsEnabled()) {
      reading.settings.authorizationStatus = AuthorizationStatus::Authorized;
    } else {
      reading.settings.authorizationStatus = AuthorizationStatus::Denied;
      reading.denial = kBlockedMessage;
    }
    if (!policy.soundAlertsEnabled()) {
      reading.settings.soundSetting = NotificationSetting::Disabled;
    } else if (serverCanSound() || sound.available()) {
      reading.settings.soundSetting = NotificationSetting::Enabled;
    } else {
      reading.settings.soundSetting = NotificationSetting::NotSupported;
    }
    return reading;
  }

  // ---- posting ----

  void add(const NotificationRequest& request, Completion done) {
    // A pending timed request of the same identifier is replaced by this one.
    if (auto pending = timers.find(request.identifier); pending != timers.end()) {
      Completion replaced = std::move(pending->second.post.done);
      timers.erase(pending);
      if (replaced) replaced(std::nullopt);
    }
    const auto& delay = request.timeIntervalSeconds;
    if (delay && std::isfinite(*delay) && *delay > 0) {
      schedule(Post{request, std::move(done)}, *delay);
    } else {
      post(Post{request, std::move(done)});
    }
  }

  struct TimerData {
    std::weak_ptr<Core> core;
    std::string identifier;
  };

  void schedule(Post request, double seconds) {
    const double limit = static_cast<double>(std::numeric_limits<guint>::max());
    const auto ms = static_cast<guint>(std::min(std::ceil(seconds * 1000.0), limit));
    std::string identifier = request.request.identifier;
    auto data = std::make_unique<TimerData>(TimerData{weak_from_this(), identifier});
    Timer timer{ScopedSource(g_timeout_add_full(G_PRIORITY_DEFAULT, ms, onTimer,
                                                releaseToUserData(std::move(data)),
                                                destroyUserData<TimerData>)),
                std::move(request)};
    timers.insert_or_assign(std::move(identifier), std::move(timer));
  }

  static gboolean onTimer(gpointer data) {
    guarded([&] {
      auto* tag = static_cast<TimerData*>(data);
      auto core = tag->core.lock();
      if (!core) return;
      auto it = core->timers.find(tag->identifier);
      if (it == core->timers.end()) return;
      it->second.source.release();  // ends itself by returning G_SOURCE_REMOVE
      Post due = std::move(it->second.post);
      core->timers.erase(it);
      core->post(std::move(due));
    });
    return G_SOURCE_REMOVE;
  }

  void post(Post request) {
    whenBus([weak = weak_from_this(), request = std::move(request)]() mutable {
      if (auto self = weak.lock()) self->postOnBus(std::move(request));
    });
  }

  void postOnBus(Post request) {
    if (busState == BusState::Missing) {
      finish(request.done, busError);
      return;
    }
    if (!policy.notificationsEnabled()) {
      finish(request.done, kBlockedMessage);
      return;
    }
    const std::string& identifier = request.request.identifier;
    // One Notify per identifier at a time, so that the next one can replace it.
    if (notifyInFlight.contains(identifier)) {
      queuedBehind[identifier].push_back(std::move(request));
      return;
    }
    notifyInFlight.insert(identifier);
    auto send = [weak = weak_from_this(), request = std::move(request)](auto) mutable {
      if (auto core = weak.lock()) core->sendNotify(std::move(request));
    };
    if (capabilities) {
      send(std::nullopt);
    } else {
      fetchCapabilities(std::move(send));
    }
  }

  static void finish(const Completion& done, std::optional<std::string> failure) {
    if (!done) return;
    if (failure) {
      done(NotificationError{std::move(*failure)});
    } else {
      done(std::nullopt);
    }
  }

  std::uint64_t presentationFor(const std::string& identifier) {
    auto receiver = delegate.lock();
    if (!receiver) return kDefaultPresentation;
    return receiver->willPresentNotification(identifier);
  }

  static std::string iconUri() {
    std::string path = iconPath();
    if (path.empty() || !g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return kApplicationId;
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? std::string(uri.get()) : path;
  }

  struct NotifyData {
    std::weak_ptr<Core> core;
    Post post;
    guint32 replaces = 0;
    bool playSound = false;
  };

  void sendNotify(Post request) {
    const auto& content = request.request.content;
    const std::uint64_t options = presentationFor(request.request.identifier);
    const bool banner = (options & (platform::options::kBanner | platform::options::kAlert)) != 0;
    const bool withSound = content.defaultSound && (options & platform::options::kSound) != 0 &&
                           policy.soundAlertsEnabled();

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");

    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kDesktopEntry));
    if (content.threadIdentifier) {
      g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string(kEventCategory));
    }
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(banner ? 1 : 0));
    if (withSound) {
      g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(kEventSound));
    } else {
      g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    }

    guint32 replaces = 0;
    if (auto known = serverIds.find(request.request.identifier); known != serverIds.end()) {
      replaces = known->second;
    }
    const std::string icon = iconUri();
    const std::string body = bodyText(content.body);
    GVariant* parameters =
        g_variant_new("(susssasa{sv}i)", kApplicationName, replaces, icon.c_str(),
                      content.title.c_str(), body.c_str(), &actions, &hints, -1);
    auto data = std::make_unique<NotifyData>(
        NotifyData{weak_from_this(), std::move(request), replaces, withSound && !serverCanSound()});
    g_dbus_connection_call(bus.get(), kServerName, kServerPath, kServerInterface, "Notify",
                           parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                           kCallTimeoutMs, cancellable.get(), onNotified,
                           releaseToUserData(std::move(data)));
  }

  static void onNotified(GObject* source, GAsyncResult* result, gpointer raw) {
    auto data = adoptUserData<NotifyData>(raw);
    GErrorSlot error;
    GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (isCancelled(error.get())) return;
    guarded([&] {
      auto core = data->core.lock();
      if (!core) return;
      guint32 id = 0;
      if (reply) g_variant_get(reply.get(), "(u)", &id);
      std::optional<std::string> failure;
      if (!reply) {
        failure = messageOf(error.get());
      } else if (id == 0) {
        failure = "The notification server did not accept the notification";
      }
      core->notified(*data, id, failure);
    });
  }

  void notified(NotifyData& data, guint32 id, std::optional<std::string> failure) {
    const NotificationRequest& request = data.post.request;
    notifyInFlight.erase(request.identifier);
    if (!failure) {
      if (data.replaces != 0 && data.replaces != id) delivered.erase(data.replaces);
      delivered.insert_or_assign(id, Delivered{request.identifier, request.content.userInfo,
                                               request.content.threadIdentifier, std::nullopt});
      serverIds.insert_or_assign(request.identifier, id);
      trim();
      if (data.playSound && sound.available()) sound.play(request.content.title);
    }
    std::optional<Post> next;
    if (auto queued = queuedBehind.find(request.identifier); queued != queuedBehind.end()) {
      next = std::move(queued->second.front());
      queued->second.pop_front();
      if (queued->second.empty()) queuedBehind.erase(queued);
    }
    Completion done = std::move(data.post.done);
    guarded([&] { finish(done, std::move(failure)); });
    if (next) postOnBus(std::move(*next));
  }

  void trim() {
    while (delivered.size() > kMaxTracked) {
      auto oldest = delivered.begin();
      forgetIdentifier(oldest->second.identifier, oldest->first);
      delivered.erase(oldest);
    }
  }

  // Ends every callback still under way without calling it.
  void shutdown() {
    g_cancellable_cancel(cancellable.get());
    timers.clear();
    serverSignals.reset();
    serverWatch.reset();
    waitingForBus.clear();
    waitingForCapabilities.clear();
    queuedBehind.clear();
  }
};

}  // namespace

struct DesktopNotifications::Impl {
  std::shared_ptr<Core> core;
};

DesktopNotifications::DesktopNotifications(PendingActivation& activation)
    : impl_(std::make_unique<Impl>(Impl{std::make_shared<Core>(activation)})) {
  impl_->core->connect();
}

DesktopNotifications::~DesktopNotifications() {
  impl_->core->shutdown();
}

void DesktopNotifications::setDelegate(
    std::weak_ptr<platform::NotificationCenterDelegate> delegate) {
  impl_->core->delegate = std::move(delegate);
}

void DesktopNotifications::requestAuthorization(
    std::uint64_t /*optionBits*/,
    std::function<void(bool, std::optional<platform::NotificationError>)> done) {
  impl_->core->readSettings([done = std::move(done)](Reading reading) {
    if (!done) return;
    const bool granted = reading.settings.authorizationStatus == AuthorizationStatus::Authorized;
    std::optional<NotificationError> error;
    if (reading.denial) error = NotificationError{*reading.denial};
    done(granted, std::move(error));
  });
}

void DesktopNotifications::getNotificationSettings(
    std::function<void(platform::NotificationSettings)> done) {
  impl_->core->readSettings([done = std::move(done)](Reading reading) {
    if (done) done(reading.settings);
  });
}

void DesktopNotifications::add(
    const platform::NotificationRequest& request,
    std::function<void(std::optional<platform::NotificationError>)> done) {
  impl_->core->add(request, std::move(done));
}

}  // namespace ruvu::desktop
