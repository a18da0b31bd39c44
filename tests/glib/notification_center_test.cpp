// The notification center against a notification server of the test's own on a private
// session bus: a reading of the desktop's state that fails or times out keeps the last known
// state (a busy server is not a blocked program), the body goes out escaped whenever the
// server's capabilities are not known to exclude markup, and Do Not Disturb reads from the
// server's Inhibited property and the desktop's banner switch (a schema of the tests' own
// in the memory settings backend), each change reported.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/activation/pending_activation.h"
#include "linux/glib/glib_ptr.h"
#include "linux/glib/sources.h"
#include "linux/notifications/notification_center.h"
#include "run_until.h"
#include "services_bus.h"

namespace {

using ruvu::desktop::DesktopNotifications;
using ruvu::desktop::FreeWith;
using ruvu::desktop::GErrorSlot;
using ruvu::desktop::GObjectPtr;
using ruvu::desktop::PendingActivation;
using ruvu::desktop::testing::runUntil;
using ruvu::platform::AuthorizationStatus;
using ruvu::platform::NotificationSetting;
using ruvu::platform::NotificationSettings;
using namespace std::chrono_literals;
using NodeInfoPtr = std::unique_ptr<GDBusNodeInfo, FreeWith<g_dbus_node_info_unref>>;

constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr const char* kServerXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="Notify">
      <arg type="s"/><arg type="u"/><arg type="s"/><arg type="s"/><arg type="s"/>
      <arg type="as"/><arg type="a{sv}"/><arg type="i"/>
      <arg direction="out" type="u"/>
    </method>
    <property name="Inhibited" type="b" access="read"/>
  </interface>
</node>)";

// How the server answers GetCapabilities.
enum class Capabilities { Answer, Fail, NeverAnswer };

// The notification server: it answers GetCapabilities as told and records each Notify.
struct Server {
  Capabilities mode = Capabilities::Answer;
  std::vector<std::string> capabilities;
  std::vector<std::string> bodies;  // of each Notify, in order
  int capabilityCalls = 0;
  std::vector<GObjectPtr<GDBusMethodInvocation>> unanswered;
  std::optional<bool> inhibited;  // absent: a server without the property

  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* name, GError** error, gpointer data) {
    const auto& server = *static_cast<Server*>(data);
    if (server.inhibited) return g_variant_new_boolean(*server.inhibited ? TRUE : FALSE);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "No such property %s", name);
    return nullptr;
  }

  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& server = *static_cast<Server*>(data);
    if (g_strcmp0(method, "Notify") == 0) {
      const gchar* body = nullptr;
      g_variant_get_child(parameters, 4, "&s", &body);
      server.bodies.emplace_back(body);
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(u)", static_cast<guint32>(server.bodies.size())));
      return;
    }
    ++server.capabilityCalls;
    switch (server.mode) {
      case Capabilities::Answer: {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
        for (const auto& capability : server.capabilities) {
          g_variant_builder_add(&list, "s", capability.c_str());
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
        return;
      }
      case Capabilities::Fail:
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                   "The shell is busy");
        return;
      case Capabilities::NeverAnswer:
        // Kept unanswered: the caller's own time limit ends the call.
        server.unanswered.push_back(GObjectPtr<GDBusMethodInvocation>::adopt(invocation));
        return;
    }
  }
};

constexpr GDBusInterfaceVTable kServerVTable = {&Server::call, &Server::property, nullptr, {}};

class NotificationCenterOnABus : public ::testing::Test {
 protected:
  void SetUp() override {
    // No desktop policy from the machine's settings: the program is allowed by it. The
    // banner switch is the tests' own schema, found before the machine's.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    g_setenv("GSETTINGS_SCHEMA_DIR", RUVU_TEST_SCHEMA_DIR, TRUE);
    bus_.up();
    GErrorSlot error;
    const NodeInfoPtr node(g_dbus_node_info_new_for_xml(kServerXml, error.out()));
    ASSERT_TRUE(node) << error.get()->message;
    bus_.serve(kServerPath, node->interfaces[0], &kServerVTable, &server_);
  }

  void TearDown() override {
    center_.reset();
    if (banners_) g_settings_reset(banners_.get(), "show-banners");
    server_.unanswered.clear();
    bus_.down();
  }

  // The server's connection takes (true) or gives up (false) the server's name.
  void ownName(bool own) { bus_.ownName(kServerName, own); }

  DesktopNotifications& center() {
    if (!center_) center_.emplace(activation_);
    return *center_;
  }

  NotificationSettings readSettings(std::chrono::seconds limit = 5s) {
    std::optional<NotificationSettings> read;
    center().getNotificationSettings([&read](NotificationSettings settings) { read = settings; });
    runUntil([&read] { return read.has_value(); }, limit);
    return read.value_or(NotificationSettings{});
  }

  // A center of its own for what follows: nothing known from before.
  void newCenter() { center_.reset(); }

  void post(const std::string& body) {
    ruvu::platform::NotificationRequest request;
    request.identifier = "event-1";
    request.content.title = "New chat";
    request.content.body = body;
    bool done = false;
    center().add(request, [&done](auto) { done = true; });
    // The call's own time limit is ten seconds.
    runUntil([&done] { return done; }, 20s);
  }

  // The desktop's banner switch (false: Do Not Disturb), in the memory backend.
  void showBanners(bool show) {
    if (!banners_) {
      banners_ = GObjectPtr<GSettings>::adopt(g_settings_new("org.gnome.desktop.notifications"));
    }
    g_settings_set_boolean(banners_.get(), "show-banners", show ? TRUE : FALSE);
  }

  // The server's PropertiesChanged for its own interface: `name` changed to `value`, or
  // (without a value) invalidated.
  void propertiesChanged(const char* name, std::optional<bool> value) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    GVariantBuilder invalidated;
    g_variant_builder_init(&invalidated, G_VARIANT_TYPE("as"));
    if (value) {
      g_variant_builder_add(&changed, "{sv}", name, g_variant_new_boolean(*value ? TRUE : FALSE));
    } else {
      g_variant_builder_add(&invalidated, "s", name);
    }
    GErrorSlot error;
    ASSERT_TRUE(g_dbus_connection_emit_signal(
        bus_.connection(), nullptr, kServerPath, "org.freedesktop.DBus.Properties",
        "PropertiesChanged", g_variant_new("(sa{sv}as)", kServerName, &changed, &invalidated),
        error.out()))
        << error.get()->message;
  }

  Server server_;

 private:
  ruvu::desktop::testing::ServicesBus bus_;
  GObjectPtr<GSettings> banners_;
  PendingActivation activation_;
  std::optional<DesktopNotifications> center_;
};

TEST_F(NotificationCenterOnABus, AReadThatFailsOrTimesOutKeepsTheLastKnownState) {
  struct Case {
    const char* name;
    Capabilities mode;
  };
  const Case cases[] = {
      {"the server answers with an error", Capabilities::Fail},
      {"the server never answers (the call times out)", Capabilities::NeverAnswer},
  };
  ownName(true);
  server_.capabilities = {"body", "sound"};
  const auto known = readSettings();
  ASSERT_EQ(known.authorizationStatus, AuthorizationStatus::Authorized);
  ASSERT_EQ(known.soundSetting, NotificationSetting::Enabled) << "the server can sound";

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.mode = c.mode;
    const int calls = server_.capabilityCalls;
    const auto read = readSettings(20s);
    EXPECT_EQ(server_.capabilityCalls, calls + 1) << "the server was asked again";
    EXPECT_EQ(read.authorizationStatus, AuthorizationStatus::Authorized) << "not blocked";
    EXPECT_EQ(read.soundSetting, NotificationSetting::Enabled) << "the sound it last had";
  }

  // Unlike a server that is there but slow, no server at all reads as blocked.
  ownName(false);
  EXPECT_EQ(readSettings().authorizationStatus, AuthorizationStatus::Denied);
}

TEST_F(NotificationCenterOnABus, TheBodyIsEscapedUnlessTheServerIsKnownToReadPlainText) {
  const std::string written = "Eve <b>Order</b> & \"co\"";
  const std::string escaped = "Eve &lt;b&gt;Order&lt;/b&gt; &amp; &quot;co&quot;";
  struct Case {
    const char* name;
    Capabilities mode;
    std::vector<std::string> capabilities;
    const std::string& expected;
  };
  const Case cases[] = {
      {"a server that reads markup", Capabilities::Answer, {"body", "body-markup"}, escaped},
      {"a server that reads plain text", Capabilities::Answer, {"body"}, written},
      {"capabilities unknown: the call failed", Capabilities::Fail, {"body"}, escaped},
  };
  ownName(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    newCenter();
    server_.mode = c.mode;
    server_.capabilities = c.capabilities;
    const auto posted = server_.bodies.size();
    post(written);
    ASSERT_EQ(server_.bodies.size(), posted + 1);
    EXPECT_EQ(server_.bodies.back(), c.expected);
  }
}

TEST_F(NotificationCenterOnABus, DoNotDisturbIsOnWhenEitherTheServerOrTheDesktopSaysSo) {
  struct Case {
    const char* name;
    std::optional<bool> inhibited;
    bool showBanners;
    bool expected;
  };
  const Case cases[] = {
      {"no Inhibited, banners shown", std::nullopt, true, false},
      {"no Inhibited, banners held", std::nullopt, false, true},
      {"not inhibited, banners shown", false, true, false},
      {"not inhibited, banners held", false, false, true},
      {"inhibited, banners shown", true, true, true},
      {"inhibited, banners held", true, false, true},
  };
  ownName(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.inhibited = c.inhibited;
    showBanners(c.showBanners);
    const auto read = readSettings();
    EXPECT_EQ(read.authorizationStatus, AuthorizationStatus::Authorized);
    EXPECT_EQ(read.doNotDisturb, std::optional<bool>(c.expected));
  }

  // Without a server nothing is presented, and its Do Not Disturb is not said.
  ownName(false);
  const auto gone = readSettings();
  EXPECT_EQ(gone.authorizationStatus, AuthorizationStatus::Denied);
  EXPECT_EQ(gone.doNotDisturb, std::nullopt);
}

TEST_F(NotificationCenterOnABus, AServerThatFailsToAnswerKeepsTheInhibitedItLastHad) {
  ownName(true);
  server_.inhibited = true;
  ASSERT_EQ(readSettings().doNotDisturb, std::optional<bool>(true));
  server_.mode = Capabilities::Fail;
  server_.inhibited = false;  // not asked while the server fails
  EXPECT_EQ(readSettings().doNotDisturb, std::optional<bool>(true));
  server_.mode = Capabilities::Answer;
  EXPECT_EQ(readSettings().doNotDisturb, std::optional<bool>(false));
}

TEST_F(NotificationCenterOnABus, EachChangeOfDoNotDisturbIsReported) {
  int changes = 0;
  center().observeSettingsChanges([&changes] { ++changes; });
  ownName(true);
  server_.inhibited = false;
  ASSERT_EQ(readSettings().doNotDisturb, std::optional<bool>(false));

  int before = changes;
  server_.inhibited = true;
  propertiesChanged("Inhibited", true);
  runUntil([&] { return changes > before; });
  EXPECT_EQ(readSettings().doNotDisturb, std::optional<bool>(true));

  before = changes;
  server_.inhibited = false;
  propertiesChanged("Inhibited", std::nullopt);  // invalidated, the value left out
  runUntil([&] { return changes > before; });
  EXPECT_EQ(readSettings().doNotDisturb, std::optional<bool>(false));

  before = changes;
  showBanners(false);
  runUntil([&] { return changes > before; });
  EXPECT_EQ(readSettings().doNotDisturb, std::optional<bool>(true));

  // Another property's change is not one: the change that follows it from the same server
  // (so delivered after it) is the only one counted.
  before = changes;
  propertiesChanged("Other", true);
  propertiesChanged("Inhibited", false);
  runUntil([&] { return changes > before; });
  readSettings();  // a round trip to the server: anything it sent before has arrived
  EXPECT_EQ(changes, before + 1);
}

}  // namespace
