/*
 * Runs the whole controller against a fake platform and checks it through its fields and through
 * the log of platform calls. The first group covers construction and start-up, where the order of
 * calls matters. The second covers what follows: closing and reopening the window, activation,
 * wake, timer ticks and quitting. Platform answers are given by hand, and the permission answers
 * take effect only once the fake run loop is drained. Comparisons with the whole log also fail on
 * an extra call, so tests clear it just before the step they examine.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/controller_fixture.h"

namespace ruvu::fake {
namespace {

using platform::AuthorizationStatus;

// The position of the first log entry starting with `prefix`, or -1.
long firstIndex(const CallLog& log, const std::string& prefix) {
  // Matching by prefix lets a step leave out a call's arguments, as "timer.schedule()" need not
  // but longer calls may. Only the first match counts, so a call repeated later does not disturb
  // the order.
  const auto it = std::find_if(log.begin(), log.end(),
                               [&](const std::string& call) { return call.starts_with(prefix); });
  return it == log.end() ? -1 : static_cast<long>(it - log.begin());
}

class Startup : public ControllerTest {};

TEST_F(Startup, ConstructorReadsOnlyTheNotificationSwitch) {
  // Set before the controller is built, since the constructor is what reads it.
  fake.settings.values = {{"notificationsEnabled", true}};
  const RuvuApp app(fake.platform);

  EXPECT_TRUE(app.notificationsOn);
  EXPECT_EQ(fake.log, CallLog{R"(settings.boolForKey("notificationsEnabled"))"});
  EXPECT_FALSE(app.window || app.web || app.statusItem || app.timer || app.activity || app.base);
  EXPECT_EQ(app.authorization, AuthorizationStatus::NotDetermined);
  EXPECT_FALSE(app.identity || app.cursor || app.pollInFlight || app.soundAllowed);
  EXPECT_EQ(app.notified, 0);
}

TEST_F(Startup, SwitchIsOffWhenTheSettingIsAbsent) {
  const RuvuApp app(fake.platform);
  EXPECT_FALSE(app.notificationsOn);
}

TEST_F(Startup, RunsTheTwelveStepsInOrder) {
  fake.settings.values = {{"notificationsEnabled", true}};
  app = std::make_shared<RuvuApp>(fake.platform);
  fake.application.setDelegate(app);
  // Removes what the constructor and setDelegate logged, so the positions below count from the
  // start of run().
  fake.log.clear();
  fake.application.run();

  // One marker call per step, in the order start-up must make them.
  const std::vector<std::string> steps = {
      R"(settings.setBool("cloudRelease015", true))",   // 1 settle the address
      "application.setActivationPolicy(0)",             // 2 regular
      "notifications.setDelegate()",                    // 3
      "application.setMainMenu()",                      // 4 main menu
      "statusItem.setMenu()",                           // 5 status item
      "window.makeKeyAndOrderFront()",                  // 6 window
      R"(button.setTitle("Disable notifications"))",    // 7 controls refreshed
      R"(web.load("https://app.keldanruvu.com/app"))",  // 8 open /app
      "processInfo.beginActivity(" + std::to_string(kActivityOptions) + ", \"" +
          kActivityReason.english() + "\")",      // 9
      "timer.schedule()",                         // 10
      "workspace.observeWake()",                  // 11
      "application.activateIgnoringOtherApps()",  // 12
  };
  // Starting at -1 lets the first step sit at position 0 and still pass the strict comparison.
  long previous = -1;
  for (const auto& step : steps) {
    SCOPED_TRACE(step);
    const long at = firstIndex(fake.log, step);
    EXPECT_GE(at, 0) << "missing";
    // A missing step must not move previous back to -1, or the steps after it would pass in nearly
    // any order.
    if (at < 0) continue;
    EXPECT_GT(at, previous);
    previous = at;
  }
  // The loop proves the order of the markers only; this proves that no logged call follows the
  // last one.
  EXPECT_EQ(fake.log.back(), "application.activateIgnoringOtherApps()");

  // Start-up reads no permission and runs no check.
  EXPECT_TRUE(fake.callsStartingWith("notifications.getNotificationSettings").empty());
  EXPECT_TRUE(fake.callsStartingWith("web.callAsyncJavaScript").empty());
  EXPECT_EQ(app->base->buffer(), "https://app.keldanruvu.com");
  // One timer, the 10-second tick. The checker's 15-second watch is made by a check, and none has
  // run yet.
  ASSERT_EQ(fake.runLoop.timers.size(), 1U);
  EXPECT_EQ(fake.runLoop.timers[0]->interval, std::chrono::milliseconds(10'000));
  EXPECT_EQ(web().timeouts.at(0), std::chrono::seconds(60));
}

TEST_F(Startup, ASetAsideSettingsFileIsSaidOnceInTheHeader) {
  for (const bool reset : {true, false}) {
    SCOPED_TRACE(reset);
    // Each row needs its own harness, because the notice has to be in place before start-up, which
    // takes it.
    ControllerHarness h;
    h.fake.settings.resetNotice = reset;
    h.start();
    // Compares the match itself with the row's flag: the text must be shown for true and must not
    // be shown for false.
    EXPECT_EQ(h.statusText() == "Settings were reset · the old file was kept beside them", reset);
    EXPECT_FALSE(h.fake.settings.resetNotice) << "the notice is taken";
    // The page's own state replaces it.
    h.app->didFailProvisionalNavigation();
    EXPECT_EQ(h.statusText(), "Ruvu unavailable · check connection settings");
  }
}

TEST_F(Startup, EveryFieldIsPresentAfterStartUp) {
  start();
  EXPECT_TRUE(app->base && app->statusItem && app->window && app->web && app->statusLabel &&
              app->notificationButton && app->alertLabel && app->notificationMenu &&
              app->notificationAppMenu && app->timer && app->activity);
}

class Lifecycle : public ControllerTest {};

TEST_F(Lifecycle, ClosingHidesTheWindowAndNeverQuits) {
  start();
  EXPECT_FALSE(app->applicationShouldTerminateAfterLastWindowClosed());
  // False refuses the close, so the window is only hidden and can be shown again.
  EXPECT_FALSE(window().clickClose());
  EXPECT_FALSE(window().visible);
  EXPECT_FALSE(fake.application.terminated);
  // The tick goes on while the window is hidden, so closing it does not stop the checks.
  EXPECT_FALSE(fake.runLoop.timers[0]->invalidated);
}

TEST_F(Lifecycle, ReopenShowsTheWindowWhateverIsVisible) {
  start();
  for (const bool visible : {false, true}) {
    SCOPED_TRACE(visible);
    // Hidden before each row, so the window can only be visible afterwards because reopening
    // showed it, whatever the flag said.
    window().orderOut();
    EXPECT_TRUE(app->applicationShouldHandleReopen(visible));
    EXPECT_TRUE(window().visible);
  }
}

TEST_F(Lifecycle, ShowWindowClearsTheCountEverywhere) {
  followDesk();  // receiving: the tray title is then empty without a count
  notifyAccepted(3);
  // Confirms that the count of 3 reached the tray and the badge; otherwise the cleared values
  // below would prove nothing.
  ASSERT_EQ(statusItem().buttonTitle, " 3");
  ASSERT_EQ(fake.application.badge, 3);
  fake.log.clear();

  app->showWindow();

  EXPECT_EQ(app->notified, 0);
  EXPECT_EQ(statusItem().buttonTitle, "");
  EXPECT_EQ(statusItem().count, 0);
  EXPECT_EQ(statusItem().toolTip, "Connected · chats and tickets");
  EXPECT_EQ(fake.application.badge, std::nullopt);
  const CallLog expected = {"window.makeKeyAndOrderFront()",
                            "application.activateIgnoringOtherApps()",
                            R"(statusItem.setButtonTitle(""))",
                            "statusItem.setCount(0)",
                            R"(statusItem.setToolTip("Connected · chats and tickets"))",
                            "application.setBadgeCount(none)",
                            R"(window.setTitle("KELDAN Ruvu"))"};
  EXPECT_EQ(fake.log, expected);
}

TEST_F(Lifecycle, ShowWindowSkipsAStatusItemWithoutButton) {
  // Must come before start(), which creates the status item.
  fake.application.statusItemHasButton = false;
  start();
  app->showWindow();
  EXPECT_TRUE(fake.callsStartingWith("statusItem.setButtonTitle").empty());
  EXPECT_TRUE(fake.callsStartingWith("statusItem.setImage").empty());
  // The missing button skips only the button's own calls: the badge is still cleared. This is also
  // the only badge call since start-up.
  EXPECT_EQ(fake.callsStartingWith("application.setBadgeCount").size(), 1U);
}

TEST_F(Lifecycle, EachActivationRereadsThePermission) {
  start();
  app->applicationDidBecomeActive();
  // Permission and sound are kept apart: Denied with sound Enabled still sets soundAllowed, and
  // Authorized with sound Disabled clears it further down.
  fake.notifications.answerSettings(AuthorizationStatus::Denied,
                                    platform::NotificationSetting::Enabled);
  EXPECT_EQ(app->authorization, AuthorizationStatus::NotDetermined) << "applied on the main queue";
  fake.runLoop.drain();
  EXPECT_EQ(app->authorization, AuthorizationStatus::Denied);
  EXPECT_TRUE(app->soundAllowed);
  EXPECT_EQ(app->alertLabel->text(), "● Blocked by the desktop");

  app->applicationDidBecomeActive();
  fake.notifications.answerSettings(AuthorizationStatus::Authorized,
                                    platform::NotificationSetting::Disabled);
  fake.runLoop.drain();
  EXPECT_EQ(app->authorization, AuthorizationStatus::Authorized);
  EXPECT_FALSE(app->soundAllowed);
}

TEST_F(Lifecycle, WakeChecksAtOnceEvenWithACheckInFlight) {
  startOnLocalDesk();
  // Set by hand without sending a script, so the single script counted below must be the one sent
  // by the wake. A timer tick would have held back here.
  app->pollInFlight = true;
  fake.workspace.wakeObservers.at(0)();
  EXPECT_TRUE(app->pollInFlight);
  EXPECT_EQ(web().scripts.size(), 1U);
}

TEST_F(Lifecycle, TimerTicksCheckAndStopWithTheController) {
  startOnLocalDesk();
  auto* timer = fake.runLoop.timers.at(0);
  timer->fire();
  EXPECT_EQ(web().scripts.size(), 1U);

  // A tick or a wake that finds the controller gone does nothing.
  const auto tick = timer->tick;
  const auto wake = fake.workspace.wakeObservers.at(0);
  // Keeps the web view alive after the window and the controller are gone, so its scripts can
  // still be counted.
  const auto webView = fake.application.window->web;
  // The fake application holds the window as well, so it is released before the controller.
  fake.application.window.reset();
  app.reset();
  tick();
  wake();
  // Still the one script from the tick fired earlier; the late tick and wake added none.
  EXPECT_EQ(webView->scripts.size(), 1U);
}

TEST_F(Lifecycle, QuitStopsTheTimerAndEndsTheActivity) {
  start();
  auto* timer = fake.runLoop.timers.at(0);
  app->perform(platform::Command::Quit);
  EXPECT_TRUE(fake.application.terminated);
  EXPECT_TRUE(timer->invalidated);
  // Exactly one end for the activity begun at start-up, so quitting does not end it twice.
  EXPECT_EQ(fake.processInfo.begun.at(0)->ended, 1);
  EXPECT_TRUE(app->timer && app->activity) << "the fields keep their values";
}

TEST_F(Lifecycle, TerminationToleratesAbsentTimerAndActivity) {
  // Built but never run, so the timer and the activity are still unset when termination arrives.
  app = std::make_shared<RuvuApp>(fake.platform);
  app->applicationWillTerminate();
  EXPECT_TRUE(fake.callsStartingWith("processInfo.endActivity").empty());
}

TEST_F(Lifecycle, FirstCheckFollowsThePageLoad) {
  startOnLocalDesk();
  // Start-up itself sends no check; the finished page does. Its script is left unanswered, which
  // keeps the check in flight for the tick below.
  app->didFinishNavigation();
  ASSERT_EQ(web().scripts.size(), 1U);
  fake.runLoop.timers[0]->fire();
  EXPECT_EQ(web().scripts.size(), 1U) << "the tick finds the check in flight";
}

}  // namespace
}  // namespace ruvu::fake
