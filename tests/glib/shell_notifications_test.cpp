// The notification center beside the desktop shell's service (org.gtk.Notifications), each
// a service of the test's own on a private session bus: where a post goes by how the
// shell's service answers it, and what a click through the application actions hands the
// delegate.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/activation/pending_activation.h"
#include "linux/glib/glib_ptr.h"
#include "linux/notifications/notification_center.h"
#include "run_until.h"
#include "services_bus.h"

namespace {

using ruvu::desktop::FreeWith;
using ruvu::desktop::GErrorSlot;
using ruvu::desktop::GObjectPtr;
using ruvu::desktop::GVariantPtr;
using ruvu::desktop::PendingActivation;
using ruvu::desktop::testing::runUntil;
using ruvu::platform::UserInfo;
using namespace std::chrono_literals;
using NodeInfoPtr = std::unique_ptr<GDBusNodeInfo, FreeWith<g_dbus_node_info_unref>>;

// GDBus checks an incoming call's arguments against this description before it reaches the
// handler, so the handler can read them by position without checking types. The order of the two
// interfaces matters as well: SetUp picks them by index, 0 for the freedesktop server and 1 for
// the shell's service.
constexpr const char* kXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="Notify">
      <arg type="s"/><arg type="u"/><arg type="s"/><arg type="s"/><arg type="s"/>
      <arg type="as"/><arg type="a{sv}"/><arg type="i"/>
      <arg direction="out" type="u"/>
    </method>
  </interface>
  <interface name="org.gtk.Notifications">
    <method name="AddNotification">
      <arg type="s"/><arg type="s"/><arg type="a{sv}"/>
    </method>
    <method name="RemoveNotification"><arg type="s"/><arg type="s"/></method>
  </interface>
</node>)";

// How the shell's service answers AddNotification.
enum class ShellAnswer { Accept, NoOwner, LeftWithoutAnswer, Fail };

// Both services in one: the freedesktop server records the titles it was sent, the shell's
// service the identifiers and default actions.
struct Services {
  // Read afresh at each AddNotification, so a test can change it between posts without building
  // the services again.
  ShellAnswer answer = ShellAnswer::Accept;
  std::vector<std::string> notified;  // titles sent to the freedesktop server
  // Grows only when the answer is Accept; a call answered with an error leaves no trace here.
  std::vector<std::string> added;     // identifiers the shell's service was sent
  // Kept in step with `added`, one entry for each accepted post, and an empty string where the
  // post had no default action.
  std::vector<std::string> actions;   // their default actions

  // Static because GDBus takes a plain function pointer; the object arrives as `data`. One handler
  // serves both interfaces and tells calls apart by method name alone, which works as long as the
  // two share no method name.
  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& services = *static_cast<Services*>(data);
    const std::string name(method);
    if (name == "GetCapabilities") {
      // The "^as" format reads a string array up to its null entry, so the closing nullptr has to
      // stay.
      const gchar* const capabilities[] = {"body", "actions", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (name == "Notify") {
      const gchar* title = nullptr;
      // "&s" borrows the text from `parameters` instead of copying it. The copy in `notified` is
      // therefore made before the call is answered, as answering gives up the invocation.
      g_variant_get_child(parameters, 3, "&s", &title);
      services.notified.emplace_back(title);
      // The identifier is the count after the append, so the first post gets 1 and the second 2.
      // It is never 0, which the freedesktop specification rules out as an identifier.
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(u)", static_cast<guint32>(services.notified.size())));
    } else if (name == "AddNotification") {
      services.add(parameters, invocation);
    } else {
      // RemoveNotification ends here. Null stands for an empty reply, which fits a method without
      // out arguments.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  // Answers the invocation exactly once on each path, since every return function of GDBus
  // consumes it. The error paths return before anything is recorded.
  void add(GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (answer == ShellAnswer::NoOwner) {
      // What the bus says of a name whose owner left as the call was on its way.
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.DBus.Error.NameHasNoOwner", "The shell's service left");
      return;
    }
    if (answer == ShellAnswer::LeftWithoutAnswer) {
      // What the bus says when the owner went away with the call unanswered.
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NoReply",
                                                 "The shell's service left without answering");
      return;
    }
    // Unlike the two answers above, this error comes from an owner that is still there, so the
    // test expects the poster to get the failure and the freedesktop server to get nothing.
    if (answer == ShellAnswer::Fail) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "The shell is busy");
      return;
    }
    const gchar* identifier = nullptr;
    g_variant_get_child(parameters, 1, "&s", &identifier);
    added.emplace_back(identifier);
    // The child comes with a reference of its own, which GVariantPtr releases. `action` below
    // borrows from it, so `fields` has to live until the text is copied.
    const GVariantPtr fields(g_variant_get_child_value(parameters, 2));
    // The lookup leaves this untouched when the key is missing or holds no string, so the empty
    // string is what gets recorded then.
    const gchar* action = "";
    g_variant_lookup(fields.get(), "default-action", "&s", &action);
    actions.emplace_back(action);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
};

// Only the method handler is set; the interfaces declare no properties, so there is nothing to get
// or set.
constexpr GDBusInterfaceVTable kVTable = {&Services::call, nullptr, nullptr, {}};

// Records the clicks the center hands over.
class Clicks final : public ruvu::platform::NotificationCenterDelegate {
 public:
  std::uint64_t willPresentNotification(const std::string&) override { return 18; }
  void didReceiveNotificationResponse(const UserInfo& userInfo) override {
    received.push_back(userInfo);
  }
  std::vector<UserInfo> received;
};

class ShellServiceOnABus : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps the test away from the user's stored settings. GLib chooses its default backend once
    // per process, so this comes before anything that might ask for it.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    bus_.up();
    GErrorSlot error;
    const NodeInfoPtr node(g_dbus_node_info_new_for_xml(kXml, error.out()));
    ASSERT_TRUE(node) << error.get()->message;
    // The objects are served before the names are taken, so whoever sees a name appear finds its
    // object already there. Both get the same `services_`, which is declared before `bus_` and so
    // outlives it.
    bus_.serve("/org/freedesktop/Notifications", node->interfaces[0], &kVTable, &services_);
    bus_.serve("/org/gtk/Notifications", node->interfaces[1], &kVTable, &services_);
    bus_.ownName("org.freedesktop.Notifications", true);
    bus_.ownName("org.gtk.Notifications", true);
    actions_ = GObjectPtr<GSimpleActionGroup>::adopt(g_simple_action_group_new());
    // Built once both services are up. It is given the same action group that click() activates,
    // which is how a test reaches the center's actions without a shell.
    center_.emplace(activation_, G_ACTION_MAP(actions_.get()));
    center_->setDelegate(clicks_);
  }

  void TearDown() override {
    // The center goes first, while the bus it talks over is still up.
    center_.reset();
    bus_.down();
  }

  // Posts and returns the error the completion got, once it got one or none.
  std::optional<std::string> post(const std::string& identifier, UserInfo userInfo) {
    ruvu::platform::NotificationRequest request;
    request.identifier = identifier;
    request.content.title = "Title of " + identifier;
    request.content.userInfo = std::move(userInfo);
    bool done = false;
    std::optional<std::string> failure;
    center_->add(request, [&](std::optional<ruvu::platform::NotificationError> error) {
      done = true;
      if (error) failure = error->localizedDescription;
    });
    runUntil([&done] { return done; }, 20s);
    // A post that never completed would return nullopt just like one that succeeded, so the
    // timeout has to be reported separately.
    EXPECT_TRUE(done) << "the post never completed";
    return failure;
  }

  // The shell runs the default action of a click; the delegate hears of it from the loop.
  void click(const char* action, GVariant* target) {
    // Takes the bare action name, without the "app." prefix that the posted default action
    // carries. A floating `target` is consumed by the activation, so each one serves a single
    // click.
    g_action_group_activate_action(G_ACTION_GROUP(actions_.get()), action, target);
  }

  Services services_;
  std::shared_ptr<Clicks> clicks_ = std::make_shared<Clicks>();
  PendingActivation activation_;

 private:
  ruvu::desktop::testing::ServicesBus bus_;
  GObjectPtr<GSimpleActionGroup> actions_;
  std::optional<ruvu::desktop::DesktopNotifications> center_;
};

const UserInfo kConversation = {{"path", "/app/conversations/5"}, {"origin", "http://desk"}};

TEST_F(ShellServiceOnABus, APostGoesWhereTheShellsServiceAnswerSendsIt) {
  struct Case {
    const char* name;
    ShellAnswer answer;
    bool atTheShell;
    bool atTheServer;
    bool failed;
  };
  const Case cases[] = {
      {"the shell's service takes it", ShellAnswer::Accept, true, false, false},
      {"its owner left on the way: the server takes it", ShellAnswer::NoOwner, false, true, false},
      {"its owner left without answering: the server takes it", ShellAnswer::LeftWithoutAnswer,
       false, true, false},
      {"the shell's service refuses it: no second way", ShellAnswer::Fail, false, false, true},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services_.answer = c.answer;
    const std::string identifier = "ruvu-1-" + std::to_string(++number);
    // The services live through all the cases, so each case compares growth, not totals. `added`
    // goes from 0 to 1 in the first case and stays there; `notified` goes to 1 and then 2 in the
    // next two; the refused post moves neither.
    const auto added = services_.added.size();
    const auto notified = services_.notified.size();
    const auto failure = post(identifier, kConversation);
    EXPECT_EQ(failure.has_value(), c.failed) << failure.value_or("");
    EXPECT_EQ(services_.added.size() > added, c.atTheShell);
    EXPECT_EQ(services_.notified.size() > notified, c.atTheServer);
  }
  // Only the first case was accepted, so the front entry is its action. The assertion stops the
  // test before front() is called on an empty vector.
  ASSERT_FALSE(services_.actions.empty());
  EXPECT_EQ(services_.actions.front(), "app.open-conversation");
}

TEST_F(ShellServiceOnABus, ClicksHandTheDelegateWhatThePostCarried) {
  const UserInfo download = {{"file", "/home/agent/Downloads/report.pdf"}};
  ASSERT_FALSE(post("ruvu-download-1", download));
  ASSERT_EQ(services_.actions.back(), "app.open-notification");

  struct Case {
    const char* name;
    const char* action;
    GVariant* target;
    std::optional<UserInfo> handed;
  };
  const Case cases[] = {
      {"a conversation", "open-conversation",
       g_variant_new("(ss)", "/app/conversations/5", "http://desk"), kConversation},
      {"an empty path", "open-conversation", g_variant_new("(ss)", "", "http://desk"),
       std::nullopt},
      {"an empty origin", "open-conversation", g_variant_new("(ss)", "/app/conversations/5", ""),
       std::nullopt},
      {"this run's download", "open-notification", g_variant_new_string("ruvu-download-1"),
       download},
      {"a notification this run never posted", "open-notification",
       g_variant_new_string("ruvu-download-2"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clicks_->received.clear();
    activation_.set("token-of-the-click");
    click(c.action, c.target);
    // An ignored click is dropped at once and leaves no token behind; a click that opens
    // something is handed over at once, or, within a quarter second of the one before,
    // when that is up (a burst opens one per spacing).
    if (c.handed) {
      runUntil([&] { return !clicks_->received.empty(); });
      ASSERT_EQ(clicks_->received.size(), 1U);
      EXPECT_EQ(clicks_->received.front(), *c.handed);
      EXPECT_EQ(activation_.take(), "token-of-the-click") << "kept for the window";
    } else {
      EXPECT_TRUE(clicks_->received.empty());
      EXPECT_EQ(activation_.take(), std::nullopt);
    }
  }
}

}  // namespace
