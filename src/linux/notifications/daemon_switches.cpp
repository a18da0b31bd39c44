// The notification daemons' own Do Not Disturb switches (the table is in daemon_switches.h).

#include "linux/notifications/daemon_switches.h"

#include <string>
#include <utility>

#include "ground/continuations.h"
#include "linux/glib/async.h"
#include "linux/glib/callbacks.h"
#include "linux/glib/dbus.h"
#include "linux/glib/sources.h"

namespace ruvu::desktop {

namespace {

// Asks three notification daemons over D-Bus whether each is holding banners back, and merges
// their answers into one optional boolean, where empty means that nobody could tell.
// DaemonSwitches keeps one shared object per daemon: a read goes out to all of them at once and
// Combined gathers the replies, while follow gives each the same change callback. A change carries
// no value, so the listener has to read again. Replies arrive asynchronously through callOnBus
// under one shared cancellable, and callbacks that need their object hold it weakly, since it may
// be gone by then.
constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr const char* kServerInterface = "org.freedesktop.Notifications";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// A daemon that does not answer within this time leaves its switch unknown for this reading.
constexpr int kCallTimeoutMs = 5000;

// One method call and the type of its reply.
struct Call {
  const char* name;
  const char* path;
  const char* interface;
  const char* method;
  // A GVariant type string. D-Bus reply bodies are tuples, so even a single value is written "(v)"
  // and is found at child 0.
  const char* reply;
};

// Answers a call: its reply, or null with the error. Never called once cancelled.
using Answer = std::function<void(GVariant* reply, GError* error)>;

// Calls `call` on `bus` without starting any service for it.
void callOnBus(GDBusConnection* bus, GCancellable* cancellable, const Call& call,
               GVariant* parameters, Answer answer) {
  const auto ready =
      asyncReady([answer = std::move(answer)](GObject* source, GAsyncResult* result) {
        // Reply and error belong to this callback and are freed when it returns, so an answer must
        // read what it needs before returning.
        GErrorSlot error;
        const GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
        // Shutdown cancels the calls in flight, so this leaves before running an answer whose
        // listener may no longer exist.
        if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        answer(reply.get(), error.get());
      });
  // A reply of another type than the one given here comes back as an error, so the answers can
  // take children out without checking types again. A daemon that isn't running also ends as an
  // error, which its switch reports as unknown.
  g_dbus_connection_call(bus, call.name, call.path, call.interface, call.method, parameters,
                         G_VARIANT_TYPE(call.reply), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                         kCallTimeoutMs, cancellable, ready.callback, ready.data);
}

// dunst: `paused` of its own interface on the server's object, so the reply and the
// signals come from the server itself.
class DunstPause final : public DaemonSwitch, public std::enable_shared_from_this<DunstPause> {
 public:
  DunstPause(ServerOnBus server, GCancellable* cancellable)
      : server_(std::move(server)), cancellable_(cancellable) {}

  void read(Reading done) override {
    // The callback holds only `done`, not this object, so the reading still completes if the
    // switch goes away while the call is under way.
    callOnBus(server_.bus, cancellable_,
              {kServerName, kServerPath, kPropertiesInterface, "Get", "(v)"},
              g_variant_new("(ss)", kInterface, kPaused),
              [done = std::move(done)](GVariant* reply, GError*) { done(boxedBoolean(reply)); });
  }

  void follow(std::function<void()> changed) override {
    changed_ = std::move(changed);
    // weak_from_this yields something only once a shared_ptr owns the object. Subscribing from the
    // constructor would leave `weak` empty and every signal ignored.
    signals_ = subscribeToSignal(
        server_.bus, kServerName, kPropertiesInterface, "PropertiesChanged", kServerPath,
        [weak = weak_from_this()](GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                  const gchar*, GVariant* parameters) {
          if (const auto self = weak.lock()) self->propertiesChanged(sender, parameters);
        });
  }

 private:
  static constexpr const char* kInterface = "org.dunstproject.cmd0";
  static constexpr const char* kPaused = "paused";

  void propertiesChanged(const gchar* sender, GVariant* parameters) {
    // A signal names its sender by unique connection name, not by the well-known name, so the
    // comparison is left to sentByServer. With no such function set, the signal is dropped.
    if (!server_.sentByServer || !server_.sentByServer(sender)) return;
    if (!propertiesChangedNames(parameters, kInterface, kPaused)) return;
    if (changed_) changed_();
  }

  ServerOnBus server_;
  GCancellable* cancellable_;  // the composite's, which outlives every call
  std::function<void()> changed_;
  DBusSignalSubscription signals_;
};

// mako: its active modes, on the server's name. It sends no signal when they change, so
// while it answers (it is the server) they are read again at every interval, and a
// difference from the last reading counts as a change.
class MakoModes final : public DaemonSwitch, public std::enable_shared_from_this<MakoModes> {
 public:
  MakoModes(ServerOnBus server, GCancellable* cancellable, std::chrono::milliseconds interval)
      : server_(std::move(server)), cancellable_(cancellable), interval_(interval) {}

  void read(Reading done) override {
    callOnBus(server_.bus, cancellable_, kListModes, nullptr,
              [weak = weak_from_this(), done = std::move(done)](GVariant* reply, GError*) {
                const auto on = modesHoldBanners(reply);
                // The reading is remembered before it is reported, so last_ and the timer are up
                // to date when `done` runs. If the object has gone, `done` still gets its answer.
                if (const auto self = weak.lock()) self->remember(on);
                done(on);
              });
  }

  // Starts no timer by itself: polling begins with the next read that mako answers, because
  // remember() needs changed_ to be set.
  void follow(std::function<void()> changed) override { changed_ = std::move(changed); }

 private:
  static constexpr Call kListModes = {kServerName, "/fr/emersion/Mako", "fr.emersion.Mako",
                                      "ListModes", "(as)"};
  static constexpr const char* kDoNotDisturb = "do-not-disturb";

  static std::optional<bool> modesHoldBanners(GVariant* reply) {
    if (reply == nullptr) return std::nullopt;
    const GVariantPtr list(g_variant_get_child_value(reply, 0));
    const GStrvPtr modes(g_variant_dup_strv(list.get(), nullptr));
    // Matches a whole mode name: ["default", "do-not-disturb"] gives true, while ["default"] or an
    // empty list gives false, a known "off" as opposed to the empty result for a missing reply.
    return g_strv_contains(modes.get(), kDoNotDisturb) != FALSE;
  }

  // Keeps reading again only while mako is there to answer.
  void remember(std::optional<bool> on) {
    last_ = on;
    // Tests whether there was an answer, not whether the switch is on: a known false keeps the
    // polling going. After a failure, a later read that succeeds starts it again.
    if (!on) {
      // Id 0 covers both a timer never started and one removed, so at most one runs however many
      // readings come in.
      poll_.remove();
    } else if (poll_.id() == 0 && changed_) {
      poll_ = everyInterval(interval_, weakly(weak_from_this(), &MakoModes::poll));
    }
  }

  void poll() {
    callOnBus(server_.bus, cancellable_, kListModes, nullptr,
              [weak = weak_from_this()](GVariant* reply, GError*) {
                if (const auto self = weak.lock()) self->polled(modesHoldBanners(reply));
              });
  }

  void polled(std::optional<bool> on) {
    // Compared before remember() overwrites last_. From false to true counts as a change, and so
    // does false to empty when mako stops answering; that one is reported once, as the timer then
    // stops.
    const bool differs = on != last_;
    remember(on);
    if (differs && changed_) changed_();
  }

  ServerOnBus server_;
  GCancellable* cancellable_;
  std::chrono::milliseconds interval_;
  std::function<void()> changed_;
  std::optional<bool> last_;
  ScopedSource poll_;
};

// xfce4-notifyd: its switch lives in xfconf, another service, so it is read only while the
// server names itself xfce4-notifyd.
class XfceDoNotDisturb final : public DaemonSwitch,
                               public std::enable_shared_from_this<XfceDoNotDisturb> {
 public:
  XfceDoNotDisturb(ServerOnBus server, GCancellable* cancellable)
      : server_(std::move(server)), cancellable_(cancellable) {}

  void read(Reading done) override {
    callOnBus(server_.bus, cancellable_,
              {kServerName, kServerPath, kServerInterface, "GetServerInformation", "(ssss)"},
              nullptr,
              [weak = weak_from_this(), done = std::move(done)](GVariant* reply, GError*) mutable {
                const auto self = weak.lock();
                if (!self || !isXfceServer(reply)) {
                  done(std::nullopt);
                  return;
                }
                self->readSetting(std::move(done));
              });
  }

  void follow(std::function<void()> changed) override {
    changed_ = std::move(changed);
    xfconf_.track(server_.bus, kXfconfName, weakly(weak_from_this(), &XfceDoNotDisturb::moved));
    // No signal name is given here, so signalArrived picks out the two that matter.
    signals_ = subscribeToSignal(
        server_.bus, kXfconfName, kXfconfInterface, nullptr, kXfconfPath,
        [weak = weak_from_this()](GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                  const gchar* signal, GVariant* parameters) {
          if (const auto self = weak.lock()) self->signalArrived(sender, signal, parameters);
        });
  }

 private:
  static constexpr const char* kServerIdentity = "Xfce Notify Daemon";
  static constexpr const char* kXfconfName = "org.xfce.Xfconf";
  static constexpr const char* kXfconfPath = "/org/xfce/Xfconf";
  static constexpr const char* kXfconfInterface = "org.xfce.Xfconf";
  static constexpr const char* kNotFound = "org.xfce.Xfconf.Error.PropertyNotFound";
  static constexpr const char* kChannel = "xfce4-notifyd";
  static constexpr const char* kProperty = "/do-not-disturb";

  static bool isXfceServer(GVariant* reply) {
    if (reply == nullptr) return false;
    const gchar* name = nullptr;
    // "&s" borrows the string from the reply, so `name` is valid only as long as the reply is.
    g_variant_get_child(reply, 0, "&s", &name);
    return g_strcmp0(name, kServerIdentity) == 0;
  }

  // The property is there only once the switch has been used: absent, it is off.
  void readSetting(Reading done) {
    callOnBus(server_.bus, cancellable_,
              {kXfconfName, kXfconfPath, kXfconfInterface, "GetProperty", "(v)"},
              g_variant_new("(ss)", kChannel, kProperty),
              [done = std::move(done)](GVariant* reply, GError* error) {
                if (reply == nullptr) {
                  // The remote error name is null for a local failure such as a timeout, and
                  // g_strcmp0 accepts null. So PropertyNotFound gives false, and any other error
                  // gives empty.
                  const GCharPtr remote(error != nullptr ? g_dbus_error_get_remote_error(error)
                                                         : nullptr);
                  done(g_strcmp0(remote.get(), kNotFound) == 0 ? std::optional<bool>(false)
                                                               : std::nullopt);
                  return;
                }
                done(boxedBoolean(reply));
              });
  }

  // Another xfconf (or none) now: what it says may differ.
  void moved(const std::string& /*before*/) {
    if (changed_) changed_();
  }

  void signalArrived(const gchar* sender, const gchar* signal, GVariant* parameters) {
    if (!xfconf_.sentByOwner(sender)) return;
    // The type is checked along with the name because the children are extracted as strings below,
    // which needs this exact shape. A removal counts too, since an absent property reads as off.
    const bool changedOrRemoved = (g_strcmp0(signal, "PropertyChanged") == 0 &&
                                   g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) ||
                                  (g_strcmp0(signal, "PropertyRemoved") == 0 &&
                                   g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)")));
    if (!changedOrRemoved) return;
    const gchar* channel = nullptr;
    const gchar* property = nullptr;
    g_variant_get_child(parameters, 0, "&s", &channel);
    g_variant_get_child(parameters, 1, "&s", &property);
    if (g_strcmp0(channel, kChannel) != 0 || g_strcmp0(property, kProperty) != 0) return;
    if (changed_) changed_();
  }

  ServerOnBus server_;
  GCancellable* cancellable_;
  std::function<void()> changed_;
  BusNameOwner xfconf_;
  DBusSignalSubscription signals_;
};

// The readings of every switch, as they come in.
struct Combined {
  std::size_t outstanding = 0;
  std::optional<bool> on;
  DaemonSwitch::Reading done;

  void add(std::optional<bool> reading) {
    // An empty reading leaves the result alone, and a single true wins. Empty, false, true leaves
    // `on` empty, then false, then true; three empty readings leave it empty.
    if (reading) on = on.value_or(false) || *reading;
    // Runs `done` once, on the last reading. A cancelled call never counts down, so a read
    // interrupted by shutdown may end without an answer.
    if (--outstanding == 0 && done) done(on);
  }
};

}  // namespace

DaemonSwitches::DaemonSwitches(ServerOnBus server, std::chrono::milliseconds pollInterval)
    : cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
  // These must be made as shared_ptrs, since their callbacks rely on weak_from_this. Each takes
  // the cancellable as a plain pointer, and the reference stays with this object.
  switches_.push_back(std::make_shared<DunstPause>(server, cancellable_.get()));
  switches_.push_back(std::make_shared<MakoModes>(server, cancellable_.get(), pollInterval));
  switches_.push_back(std::make_shared<XfceDoNotDisturb>(server, cancellable_.get()));
}

DaemonSwitches::~DaemonSwitches() {
  shutdown();
}

void DaemonSwitches::read(DaemonSwitch::Reading done) {
  // The state after shutdown: the answer is then empty and comes before read returns.
  if (switches_.empty()) {
    if (done) done(std::nullopt);
    return;
  }
  const auto combined = std::make_shared<Combined>();
  // Set to the full count before the first read starts, so that an early answer can't bring it to
  // zero while others are still to be asked.
  combined->outstanding = switches_.size();
  combined->done = std::move(done);
  for (const auto& daemon : switches_) {
    daemon->read([combined](std::optional<bool> on) { combined->add(on); });
  }
}

void DaemonSwitches::follow(const std::function<void()>& changed) {
  for (const auto& daemon : switches_) daemon->follow(changed);
}

void DaemonSwitches::shutdown() {
  // Cancelling comes before the switches are dropped, so their pending calls end without running
  // an answer. A repeat is harmless: the destructor calls this again after an explicit shutdown
  // and finds the cancellable already cancelled and the list empty.
  g_cancellable_cancel(cancellable_.get());
  switches_.clear();
}

}  // namespace ruvu::desktop
