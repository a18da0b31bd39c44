// The notification daemons' own Do Not Disturb switches, against a stand-in daemon on a
// private session bus that can answer as dunst (`paused`), as mako (its modes) or as
// xfce4-notifyd (its name, with a stand-in xfconf beside it): each switch is read only
// while that daemon is the server, unknown stays unknown, the center's Do Not Disturb is on
// when the switch or the server's Inhibited says so, and
// each change is reported, whether the daemon signals it or only answers a fresh reading;
// signals from anyone but the service's owner are not.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/activation/pending_activation.h"
#include "linux/glib/dbus.h"
#include "linux/glib/glib_ptr.h"
#include "linux/notifications/daemon_switches.h"
#include "linux/notifications/notification_center.h"
#include "run_until.h"
#include "services_bus.h"

namespace {

using ruvu::desktop::BusNameOwner;
using ruvu::desktop::DaemonSwitches;
using ruvu::desktop::DesktopNotifications;
using ruvu::desktop::FreeWith;
using ruvu::desktop::GErrorSlot;
using ruvu::desktop::GObjectPtr;
using ruvu::desktop::GVariantPtr;
using ruvu::desktop::PendingActivation;
using ruvu::desktop::ServerOnBus;
using ruvu::desktop::testing::runUntil;
using ruvu::platform::NotificationSettings;
using namespace std::chrono_literals;
using NodeInfoPtr = std::unique_ptr<GDBusNodeInfo, FreeWith<g_dbus_node_info_unref>>;
using Modes = std::vector<std::string>;

constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr const char* kMakoPath = "/fr/emersion/Mako";
constexpr const char* kXfconfName = "org.xfce.Xfconf";
constexpr const char* kXfconfPath = "/org/xfce/Xfconf";
constexpr const char* kXfceServer = "Xfce Notify Daemon";

constexpr const char* kServerXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
    </method>
    <property name="Inhibited" type="b" access="read"/>
  </interface>
  <interface name="org.dunstproject.cmd0">
    <property name="paused" type="b" access="readwrite"/>
  </interface>
</node>)";
constexpr const char* kMakoXml = R"(<node>
  <interface name="fr.emersion.Mako">
    <method name="ListModes"><arg direction="out" type="as"/></method>
  </interface>
</node>)";
constexpr const char* kXfconfXml = R"(<node>
  <interface name="org.xfce.Xfconf">
    <method name="GetProperty">
      <arg type="s"/><arg type="s"/><arg direction="out" type="v"/>
    </method>
    <signal name="PropertyChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <signal name="PropertyRemoved"><arg type="s"/><arg type="s"/></signal>
  </interface>
</node>)";

// The stand-in daemon and xfconf: each switch is there only when set.
struct Daemon {
  std::string name = "Some Daemon";  // as GetServerInformation answers
  std::optional<bool> inhibited;     // the Inhibited property
  std::optional<bool> paused;        // dunst's interface
  std::optional<Modes> modes;        // mako's interface
  int modeReadings = 0;
  // xfconf's channel "xfce4-notifyd", property "/do-not-disturb": absent is "not found".
  std::optional<bool> xfconfDoNotDisturb;

  static void fail(GDBusMethodInvocation* invocation, const char* error, const char* message) {
    g_dbus_method_invocation_return_dbus_error(invocation, error, message);
  }

  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                   const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                   gpointer data) {
    auto& daemon = *static_cast<Daemon*>(data);
    const std::string name(method);
    if (name == "GetCapabilities") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new_parsed("(['body'],)"));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(ssss)", daemon.name.c_str(), "test", "1.0", "1.2"));
    } else if (name == "ListModes") {
      ++daemon.modeReadings;
      if (!daemon.modes) {
        fail(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "No such object");
        return;
      }
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
      for (const auto& mode : *daemon.modes) g_variant_builder_add(&list, "s", mode.c_str());
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
    } else if (name == "GetProperty" && g_strcmp0(interface, "org.xfce.Xfconf") == 0) {
      const gchar* channel = nullptr;
      const gchar* property = nullptr;
      g_variant_get(parameters, "(&s&s)", &channel, &property);
      if (g_strcmp0(channel, "xfce4-notifyd") != 0 || g_strcmp0(property, "/do-not-disturb") != 0 ||
          !daemon.xfconfDoNotDisturb) {
        fail(invocation, "org.xfce.Xfconf.Error.PropertyNotFound", "Property does not exist");
        return;
      }
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(v)", g_variant_new_boolean(*daemon.xfconfDoNotDisturb)));
    }
  }

  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* name, GError** error, gpointer data) {
    const auto& daemon = *static_cast<Daemon*>(data);
    const std::optional<bool>& value =
        g_strcmp0(name, "paused") == 0 ? daemon.paused : daemon.inhibited;
    if (value) return g_variant_new_boolean(*value ? TRUE : FALSE);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "No such property %s", name);
    return nullptr;
  }
};

constexpr GDBusInterfaceVTable kVTable = {&Daemon::call, &Daemon::property, nullptr, {}};

class DaemonSwitchesOnABus : public ::testing::Test {
 protected:
  void SetUp() override {
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    // The tests' own schemas: GNOME's banner switch is on, so it says nothing here.
    g_setenv("GSETTINGS_SCHEMA_DIR", RUVU_TEST_SCHEMA_DIR, TRUE);
    bus_.up();
    serve(kServerPath, kServerXml);
    serve(kMakoPath, kMakoXml);
    serve(kXfconfPath, kXfconfXml);
    bus_.ownName(kServerName, true);
    bus_.ownName(kXfconfName, true);
  }

  void TearDown() override {
    center_.reset();
    switches_.reset();
    serverOwner_.reset();
    client_ = {};
    bus_.down();
  }

  void serve(const char* path, const char* xml) {
    GErrorSlot error;
    NodeInfoPtr node(g_dbus_node_info_new_for_xml(xml, error.out()));
    ASSERT_TRUE(node) << error.get()->message;
    for (GDBusInterfaceInfo** interface = node->interfaces; *interface != nullptr; ++interface) {
      bus_.serve(path, *interface, &kVTable, &daemon_);
    }
    nodes_.push_back(std::move(node));
  }

  // Do Not Disturb as the notification center reads it, by a center of its own.
  std::optional<bool> doNotDisturb() {
    center_.reset();
    center_.emplace(activation_);
    std::optional<NotificationSettings> read;
    center_->getNotificationSettings([&read](NotificationSettings settings) { read = settings; });
    runUntil([&read] { return read.has_value(); }, 10s);
    return read.value_or(NotificationSettings{}).doNotDisturb;
  }

  // The switches on the test's own client connection, each change counted; the server's
  // owner tracked as the notification server tracks it.
  void followSwitches(std::chrono::milliseconds pollInterval) {
    GErrorSlot error;
    client_ = GObjectPtr<GDBusConnection>::adopt(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    ASSERT_TRUE(client_) << error.get()->message;
    serverOwner_.emplace();
    serverOwner_->track(client_.get(), kServerName);
    runUntil([this] { return !serverOwner_->owner().empty(); });
    switches_.emplace(
        ServerOnBus{.bus = client_.get(),
                    .sentByServer =
                        [this](const char* sender) { return serverOwner_->sentByOwner(sender); }},
        pollInterval);
    switches_->follow([this] { ++changes_; });
    // xfconf's owner, once known, is a change: what it says may be readable now.
    runUntil([this] { return changes_ == 1; });
    changes_ = 0;
  }

  std::optional<bool> readSwitches() {
    bool done = false;
    std::optional<bool> on;
    switches_->read([&](std::optional<bool> reading) {
      on = reading;
      done = true;
    });
    runUntil([&done] { return done; }, 10s);
    return on;
  }

  // A round trip to `from`: every signal it emitted before has been dispatched here.
  void roundTrip(GDBusConnection* from) {
    bool answered = false;
    g_dbus_connection_call(
        client_.get(), g_dbus_connection_get_unique_name(from), "/", "org.freedesktop.DBus.Peer",
        "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; },
        &answered);
    runUntil([&answered] { return answered; });
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // Emits a signal from `from`: to the whole bus, or (from anyone but the daemon) straight
  // to the client's connection, past the bus's match on the service's name, as a program
  // that means to pass for the daemon would.
  void emit(GDBusConnection* from, const char* path, const char* interface, const char* signal,
            GVariant* parameters) {
    const char* to =
        from == bus_.connection() ? nullptr : g_dbus_connection_get_unique_name(client_.get());
    GErrorSlot error;
    ASSERT_TRUE(
        g_dbus_connection_emit_signal(from, to, path, interface, signal, parameters, error.out()))
        << error.get()->message;
    g_dbus_connection_flush_sync(from, nullptr, nullptr);
  }

  static GVariant* pausedChanged(bool paused) {
    return g_variant_new_parsed("(%s, {'paused': <%b>}, @as [])", "org.dunstproject.cmd0",
                                paused ? TRUE : FALSE);
  }

  ruvu::desktop::testing::ServicesBus bus_;
  Daemon daemon_;
  int changes_ = 0;

 private:
  std::vector<NodeInfoPtr> nodes_;
  PendingActivation activation_;
  std::optional<DesktopNotifications> center_;
  GObjectPtr<GDBusConnection> client_;
  std::optional<BusNameOwner> serverOwner_;
  std::optional<DaemonSwitches> switches_;
};

TEST_F(DaemonSwitchesOnABus, EachDaemonsSwitchReadsAsDoNotDisturbOnlyWhileItIsTheServer) {
  struct Case {
    const char* name;
    Daemon daemon;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {"dunst, paused", {.paused = true}, true},
      {"dunst, not paused", {.paused = false}, false},
      {"mako in do-not-disturb", {.modes = Modes{"default", "do-not-disturb"}}, true},
      {"mako in other modes", {.modes = Modes{"default", "away"}}, false},
      {"xfce4-notifyd, switched on", {.name = kXfceServer, .xfconfDoNotDisturb = true}, true},
      {"xfce4-notifyd, switched off", {.name = kXfceServer, .xfconfDoNotDisturb = false}, false},
      {"xfce4-notifyd, never switched (no property)", {.name = kXfceServer}, false},
      {"xfconf says on, but another daemon is the server",
       {.xfconfDoNotDisturb = true},
       std::nullopt},
      {"a server with no switch of its own", {}, std::nullopt},
      {"Inhibited says off, dunst is paused", {.inhibited = false, .paused = true}, true},
      {"Inhibited says on, mako in other modes",
       {.inhibited = true, .modes = Modes{"default"}},
       false},
  };
  followSwitches(DaemonSwitches::kPollInterval);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    daemon_ = c.daemon;
    EXPECT_EQ(readSwitches(), c.expected);
    // The center: GNOME's banner switch (the tests' schema, banners shown) is known to say
    // no, so Do Not Disturb is known, and on exactly when the server says so either way.
    const bool held = c.daemon.inhibited.value_or(false) || c.expected.value_or(false);
    EXPECT_EQ(doNotDisturb(), std::optional<bool>(held));
  }
}

TEST_F(DaemonSwitchesOnABus, EachChangeIsReportedFromTheServiceItselfOnly) {
  followSwitches(50ms);
  const auto spoofer = bus_.connectAnother();
  GDBusConnection* daemon = bus_.connection();
  struct Case {
    const char* name;
    std::function<void()> act;
    GDBusConnection* sender;
    bool reported;
  };
  const Case cases[] = {
      {"dunst pauses",
       [&] {
         emit(daemon, kServerPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
              pausedChanged(true));
       },
       daemon, true},
      {"dunst's change sent by another name",
       [&] {
         emit(spoofer.get(), kServerPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
              pausedChanged(false));
       },
       spoofer.get(), false},
      {"xfconf switches it on",
       [&] {
         emit(daemon, kXfconfPath, "org.xfce.Xfconf", "PropertyChanged",
              g_variant_new_parsed("('xfce4-notifyd', '/do-not-disturb', <true>)"));
       },
       daemon, true},
      {"xfconf removes it (back to off)",
       [&] {
         emit(daemon, kXfconfPath, "org.xfce.Xfconf", "PropertyRemoved",
              g_variant_new_parsed("('xfce4-notifyd', '/do-not-disturb')"));
       },
       daemon, true},
      {"xfconf changes another property",
       [&] {
         emit(daemon, kXfconfPath, "org.xfce.Xfconf", "PropertyChanged",
              g_variant_new_parsed("('xfce4-notifyd', '/theme', <'Default'>)"));
       },
       daemon, false},
      {"xfconf's change sent by another name",
       [&] {
         emit(spoofer.get(), kXfconfPath, "org.xfce.Xfconf", "PropertyChanged",
              g_variant_new_parsed("('xfce4-notifyd', '/do-not-disturb', <true>)"));
       },
       spoofer.get(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = changes_;
    c.act();
    if (c.reported) runUntil([&] { return changes_ > before; });
    roundTrip(c.sender);
    EXPECT_EQ(changes_, before + (c.reported ? 1 : 0));
  }
}

TEST_F(DaemonSwitchesOnABus, ModesThatChangeWithoutASignalAreFoundByReadingAgain) {
  followSwitches(50ms);
  daemon_.modes = Modes{"default"};
  ASSERT_EQ(readSwitches(), std::optional<bool>(false));

  // Read again while unchanged: nothing to report.
  const int readings = daemon_.modeReadings;
  runUntil([&] { return daemon_.modeReadings >= readings + 3; });
  EXPECT_EQ(changes_, 0);

  daemon_.modes = Modes{"default", "do-not-disturb"};
  runUntil([&] { return changes_ == 1; });
  EXPECT_EQ(readSwitches(), std::optional<bool>(true));

  // mako gone: the change is reported, and nothing is read again after that.
  daemon_.modes.reset();
  runUntil([&] { return changes_ == 2; });
  EXPECT_EQ(readSwitches(), std::nullopt);
  const int afterGone = daemon_.modeReadings;
  roundTrip(bus_.connection());
  // Six intervals of reading again, had it gone on.
  bool waited = false;
  const auto barrier = ::ruvu::desktop::afterDelay(300ms, [&waited] { waited = true; });
  runUntil([&waited] { return waited; });
  EXPECT_EQ(daemon_.modeReadings, afterGone) << "not read again without mako";
}

}  // namespace
