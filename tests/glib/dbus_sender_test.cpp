// The sender check at the door of the notification server's and logind's signals: a
// signal counts only when its sender is the unique name that owns the service's name now.
// First as plain logic, then on a bus of the test's own, where the owner comes from the
// tracker both use (a real name watch) and the senders are those GDBus reports for signals
// that really arrived; last the tracker's reports of owners coming and going.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "linux/glib/dbus.h"
#include "linux/glib/glib_ptr.h"

namespace {

using ruvu::desktop::BusNameOwner;
using ruvu::desktop::GErrorSlot;
using ruvu::desktop::GObjectPtr;
using ruvu::desktop::GVariantPtr;
using ruvu::desktop::sentByOwner;
using ruvu::desktop::subscribeToSignal;

TEST(SentByOwner, AcceptsOnlyTheCurrentOwnersUniqueName) {
  struct Case {
    const char* sender;
    const char* owner;  // "" while no owner is known
    bool accepted;
  };
  const std::vector<Case> cases = {
      {":1.7", ":1.7", true},
      {":1.8", ":1.7", false},                           // another client on the bus
      {":1.70", ":1.7", false},                          // not a prefix match
      {":1.7", ":1.70", false},                          // nor the other way round
      {"org.freedesktop.Notifications", ":1.7", false},  // the well-known name is no owner
      {":1.7", "", false},                               // owner not known (yet, or gone)
      {"", "", false},
      {nullptr, ":1.7", false},  // no sender: a peer-to-peer message
      {nullptr, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("sender ") + (c.sender != nullptr ? c.sender : "(none)") + ", owner " +
                 c.owner);
    EXPECT_EQ(sentByOwner(c.sender, c.owner), c.accepted);
  }
}

constexpr const char* kName = "org.example.Service";
constexpr const char* kInterface = "org.example.Service";
constexpr const char* kPath = "/org/example/Service";

// A private bus for one test, and connections to it.
class SenderCheckOnABus : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = GObjectPtr<GTestDBus>::adopt(g_test_dbus_new(G_TEST_DBUS_NONE));
    g_test_dbus_up(bus_.get());
    address_ = g_test_dbus_get_bus_address(bus_.get());
  }
  void TearDown() override { g_test_dbus_down(bus_.get()); }

  GObjectPtr<GDBusConnection> connect() {
    GErrorSlot error;
    auto connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    EXPECT_TRUE(connection) << (error ? error.get()->message : "");
    return connection;
  }

  static void call(GDBusConnection* connection, const char* method, GVariant* parameters) {
    GErrorSlot error;
    const GVariantPtr reply(g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
    ASSERT_TRUE(reply) << error.get()->message;
  }
  static void takeName(GDBusConnection* connection) {
    call(connection, "RequestName", g_variant_new("(su)", kName, 0u));
  }
  static void releaseName(GDBusConnection* connection) {
    call(connection, "ReleaseName", g_variant_new("(s)", kName));
  }
  // Emits the service's signal with `value`, to `destination` only when it is given (past
  // the bus's match rules), and returns once the bus has routed it.
  static void emit(GDBusConnection* connection, const char* destination, guint32 value) {
    GErrorSlot error;
    ASSERT_TRUE(g_dbus_connection_emit_signal(connection, destination, kPath, kInterface,
                                              "Happened", g_variant_new("(u)", value),
                                              error.out()));
    call(connection, "GetId", nullptr);
  }
  // Runs the default main context until what the bus sent `listener` before an answer of
  // its own has been handled.
  static void settle(GDBusConnection* listener) {
    call(listener, "GetId", nullptr);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  GObjectPtr<GTestDBus> bus_;
  std::string address_;
};

// The listener subscribes without naming a sender, so that GLib passes on whatever the bus
// delivers and the check alone decides; the owner is what a watch on the name reports.
TEST_F(SenderCheckOnABus, OnlyTheOwnerOfTheNameNowIsHeard) {
  const auto listener = connect();
  const auto first = connect();
  const auto second = connect();
  const auto stranger = connect();
  ASSERT_TRUE(listener && first && second && stranger);

  BusNameOwner owner;
  owner.track(listener.get(), kName);
  std::vector<guint32> heard;
  const auto subscription =
      subscribeToSignal(listener.get(), nullptr, kInterface, "Happened", kPath,
                        [&](GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                            const gchar*, GVariant* parameters) {
                          if (!owner.sentByOwner(sender)) return;
                          guint32 value = 0;
                          g_variant_get(parameters, "(u)", &value);
                          heard.push_back(value);
                        });
  const char* to = g_dbus_connection_get_unique_name(listener.get());

  emit(first.get(), to, 1);  // no owner yet
  settle(listener.get());

  takeName(first.get());
  settle(listener.get());
  ASSERT_EQ(owner.owner(), g_dbus_connection_get_unique_name(first.get()));
  emit(stranger.get(), to, 2);       // sent to the listener directly
  emit(stranger.get(), nullptr, 3);  // and to everyone
  emit(second.get(), to, 4);         // another connection of the service's, not the owner
  emit(first.get(), nullptr, 5);
  settle(listener.get());

  takeName(second.get());  // queued behind the first owner
  releaseName(first.get());
  settle(listener.get());
  ASSERT_EQ(owner.owner(), g_dbus_connection_get_unique_name(second.get()));
  emit(first.get(), to, 6);  // the owner before
  emit(second.get(), nullptr, 7);
  settle(listener.get());

  releaseName(second.get());
  settle(listener.get());
  emit(second.get(), to, 8);  // nobody owns the name now
  settle(listener.get());

  EXPECT_EQ(heard, (std::vector<guint32>{5, 7}));
}

// One report of the tracker: the owner before and the owner now.
using Change = std::pair<std::string, std::string>;

// A listener that tracks the service's name, and two connections that may own it.
class TrackerOnABus : public SenderCheckOnABus {
 protected:
  void SetUp() override {
    SenderCheckOnABus::SetUp();
    listener_ = connect();
    first_ = connect();
    second_ = connect();
    ASSERT_TRUE(listener_ && first_ && second_);
    firstName_ = g_dbus_connection_get_unique_name(first_.get());
    secondName_ = g_dbus_connection_get_unique_name(second_.get());
  }
  void TearDown() override {
    listener_.reset();
    first_.reset();
    second_.reset();
    SenderCheckOnABus::TearDown();
  }

  GObjectPtr<GDBusConnection> listener_;
  GObjectPtr<GDBusConnection> first_;
  GObjectPtr<GDBusConnection> second_;
  std::string firstName_;
  std::string secondName_;
};

// A name handed on goes through "no owner" (the old server's notifications are gone before
// the new one's arrive), and an owner that drops off the bus without releasing the name
// loses it all the same.
TEST_F(TrackerOnABus, TheTrackerFollowsTheOwnerThroughHandOverAndVanishing) {
  BusNameOwner owner;
  std::vector<Change> changes;
  owner.track(listener_.get(), kName,
              [&](const std::string& before) { changes.emplace_back(before, owner.owner()); });
  settle(listener_.get());
  EXPECT_TRUE(changes.empty()) << "nobody owned the name, and nobody owns it now";

  takeName(first_.get());
  settle(listener_.get());
  EXPECT_TRUE(owner.sentByOwner(firstName_.c_str()));
  EXPECT_FALSE(owner.sentByOwner(secondName_.c_str()));

  takeName(second_.get());  // queued: no change
  releaseName(first_.get());
  settle(listener_.get());
  EXPECT_FALSE(owner.sentByOwner(firstName_.c_str()));
  EXPECT_TRUE(owner.sentByOwner(secondName_.c_str()));

  GErrorSlot error;
  ASSERT_TRUE(g_dbus_connection_close_sync(second_.get(), nullptr, error.out()));
  settle(listener_.get());
  EXPECT_FALSE(owner.sentByOwner(secondName_.c_str()));
  EXPECT_EQ(owner.owner(), "");

  EXPECT_EQ(changes,
            (std::vector<Change>{
                {"", firstName_}, {firstName_, ""}, {"", secondName_}, {secondName_, ""}}));
}

// The tracker's reports reach it where it lives now, never a tracking that has ended: not
// after a move, not after tracking again, not after `reset` (even from inside a report).
TEST_F(TrackerOnABus, ReportsGoOnlyToTheTrackingThatIsCurrent) {
  takeName(first_.get());

  int oldReports = 0;
  std::vector<std::string> befores;
  BusNameOwner moved;
  moved.track(listener_.get(), kName, [&](const std::string&) { ++oldReports; });
  // Tracking again replaces the first tracking before its watch has reported the owner.
  moved.track(listener_.get(), kName,
              [&](const std::string& before) { befores.push_back(before); });
  BusNameOwner owner(std::move(moved));
  settle(listener_.get());
  EXPECT_EQ(owner.owner(), firstName_);
  EXPECT_TRUE(owner.sentByOwner(firstName_.c_str()));
  EXPECT_EQ(oldReports, 0);
  EXPECT_EQ(befores, (std::vector<std::string>{""}));

  // A report that ends the tracking it came from.
  int reports = 0;
  owner.track(listener_.get(), kName, [&](const std::string&) {
    ++reports;
    owner.reset();
  });
  settle(listener_.get());
  ASSERT_EQ(reports, 1);  // the current owner, reported to the new tracking
  EXPECT_EQ(owner.owner(), "");
  EXPECT_FALSE(owner.sentByOwner(firstName_.c_str()));

  releaseName(first_.get());
  takeName(second_.get());
  settle(listener_.get());
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(befores.size(), 1u);
  EXPECT_FALSE(owner.sentByOwner(secondName_.c_str()));
}

}  // namespace
