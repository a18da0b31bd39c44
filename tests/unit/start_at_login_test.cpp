/*
 * Drives the controller on a fake desktop through three matters: the start-at-login marks in two
 * menus, a start in the background, and the way to the desktop's settings application. State that
 * start-up reads, such as the autostart entry or the background flag, is set before the start;
 * state that a later choice meets is set after it. The tests then choose menu items or call the
 * controller and read the result back from the fakes. The marks are compared with the autostart
 * entry itself, so a mark that drifts from it fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/controller_fixture.h"

namespace ruvu::fake {
namespace {

using platform::Command;

class StartAtLogin : public ControllerTest {
 protected:
  const FakeMenuItem& appItem() const { return appMenu().itemFor(Command::StartAtLogin); }
  const FakeMenuItem& trayItem() const { return trayMenu().itemFor(Command::StartAtLogin); }
};

TEST_F(StartAtLogin, FirstRunIsOffAndWritesNothing) {
  // Emptied before the controller is built, so this run finds nothing stored.
  fake.settings.values.clear();
  app = std::make_shared<RuvuApp>(fake.platform);
  fake.application.setDelegate(app);
  fake.application.run();
  EXPECT_FALSE(appItem().on);
  EXPECT_FALSE(trayItem().on);
  // An unasked write of "false" would leave the entry looking right, so the call list is checked
  // as well.
  EXPECT_TRUE(fake.callsStartingWith("workspace.setStartsAtLogin").empty());
  EXPECT_FALSE(fake.workspace.autostart);
}

TEST_F(StartAtLogin, MarksReadTheAutostartEntryAtStart) {
  fake.workspace.autostart = true;
  start();
  EXPECT_TRUE(appItem().on);
  EXPECT_TRUE(trayItem().on);
}

TEST_F(StartAtLogin, EitherMenuTurnsItOnAndOffAndBothMarksFollow) {
  start();
  trayItem().choose();
  EXPECT_TRUE(fake.workspace.autostart);
  EXPECT_TRUE(appItem().on);
  EXPECT_TRUE(trayItem().on);

  // The other menu turns it off. Had each item toggled a state of its own, this choice would write
  // true a second time.
  appItem().choose();
  EXPECT_FALSE(fake.workspace.autostart);
  EXPECT_FALSE(appItem().on);
  EXPECT_FALSE(trayItem().on);
  EXPECT_EQ(fake.callsStartingWith("workspace.setStartsAtLogin"),
            (std::vector<std::string>{"workspace.setStartsAtLogin(true)",
                                      "workspace.setStartsAtLogin(false)"}));
}

TEST_F(StartAtLogin, AFailedWriteLeavesTheMarksOnWhatTheEntrySays) {
  start();
  // Locked after the start, so it is the choice itself that fails. Marks flipped on the click
  // would show on here while the entry is still off.
  fake.workspace.autostartWritable = false;
  appItem().choose();
  EXPECT_FALSE(fake.workspace.autostart);
  EXPECT_FALSE(appItem().on);
  EXPECT_FALSE(trayItem().on);
}

class BackgroundStart : public ControllerTest {};

TEST_F(BackgroundStart, ChecksAndNotifiesWithTheWindowHidden) {
  fake.application.background = true;
  startOnLocalDesk();
  EXPECT_FALSE(window().visible);
  EXPECT_EQ(fake.application.activations, 0);
  EXPECT_EQ(web().loads, (std::vector<std::string>{"http://127.0.0.1:8080/app"}));

  // This answer has no events and sets latest to 100; the next moves to 101 with one event, so
  // exactly one notification is due.
  check(R"({"account_id":7,"user_id":42,"latest":100})");
  EXPECT_EQ(statusText(), "Connected · chats and tickets");
  check(R"({"account_id":7,"user_id":42,"latest":101,"events":[{"id":101,"kind":"new_chat",)"
        R"("path":"/app/conversations/9","customer":"Ada","subject":"Hello"}]})");
  ASSERT_EQ(fake.notifications.added.size(), 1U);
  EXPECT_EQ(fake.notifications.added[0].request.content.title, "New chat · KELDAN Ruvu");
  EXPECT_FALSE(window().visible);

  // Asked for from the tray: the window comes forward.
  trayMenu().itemTitled("Open KELDAN Ruvu").choose();
  EXPECT_TRUE(window().visible);
  EXPECT_GE(fake.application.activations, 1);
}

TEST_F(BackgroundStart, AnOrdinaryStartShowsTheWindow) {
  startOnLocalDesk();
  EXPECT_TRUE(window().visible);
  EXPECT_GE(fake.application.activations, 1);
}

class SettingsApplication : public ControllerTest {};

TEST_F(SettingsApplication, SaysSoWhenTheDesktopHasNone) {
  startOnLocalDesk(true);
  app->authorization = platform::AuthorizationStatus::Denied;
  fake.workspace.settingsAppExists = false;
  // Answers go to the alerts in order: the first presses "Open Settings", the second, left at its
  // defaults, is for the alert saying that no application was found.
  fake.alerts.answers = {{.button = platform::kAlertFirstButton}, {}};
  app->toggleNotifications();
  // Counts the attempt, not a success: it is 1 although no settings application exists.
  EXPECT_EQ(fake.workspace.settingsOpened, 1);
  ASSERT_EQ(fake.alerts.shown.size(), 2U);
  EXPECT_EQ(fake.alerts.shown[0].buttons, (std::vector<std::string>{"Open Settings", "Cancel"}));
  EXPECT_EQ(fake.alerts.shown[1].message, "No settings application found");
  EXPECT_NE(fake.alerts.shown[1].informative.find("notification settings"), std::string::npos);
}

TEST_F(SettingsApplication, OpensQuietlyWhenOneExists) {
  startOnLocalDesk(true);
  app->authorization = platform::AuthorizationStatus::Denied;
  fake.alerts.answers = {{.button = platform::kAlertFirstButton}};
  app->toggleNotifications();
  EXPECT_EQ(fake.workspace.settingsOpened, 1);
  EXPECT_EQ(fake.alerts.shown.size(), 1U);
}

}  // namespace
}  // namespace ruvu::fake
