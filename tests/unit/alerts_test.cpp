/*
 * Drives a controller built on fakes through its notification switch, permission, test alert,
 * click and address dialog behaviour, and compares the resulting controls, settings, dialogs and
 * page loads. Desktop answers arrive in two steps: the fake answers a waiting request, then
 * draining the run loop lets the controller apply it, so checks placed between the two see the old
 * state. Dialog answers work the other way round and are scripted before the call that opens the
 * dialog. Table tests either share one controller, where a row must overwrite what the last one
 * left, or build a fresh harness where logs and counts would otherwise carry over.
 */
#include <gtest/gtest.h>

#include <regex>

#include "alerts/notification_controls.h"
#include "support/controller_fixture.h"

namespace ruvu::fake {
namespace {

using platform::AuthorizationStatus;
using platform::Command;
using platform::NotificationSetting;
using platform::TextColor;

// Short names for the statuses keep the case tables below readable, one state to a row.
constexpr auto NotDetermined = AuthorizationStatus::NotDetermined;
constexpr auto Denied = AuthorizationStatus::Denied;
constexpr auto Authorized = AuthorizationStatus::Authorized;
constexpr auto Provisional = AuthorizationStatus::Provisional;
constexpr auto Ephemeral = AuthorizationStatus::Ephemeral;

// The switch, the permission and the sound flag go in; the title, check mark, label text and
// colour are expected out. The name is printed by the trace when a row fails.
struct ControlCase {
  const char* name;
  bool on;
  AuthorizationStatus authorization;
  bool sound;
  const char* title;
  bool checked;
  const char* text;
  TextColor color;
};

class Controls : public ControllerTest {};

// A denied permission outranks the switch, so both denied rows look the same. Otherwise the title
// follows the switch alone, while the mark and the text also need Authorized or Provisional. With
// the switch on and the status not determined, the title therefore offers "Disable notifications"
// although the item is unmarked and the label says alerts are off. A status outside the enum, 99
// here, is drawn like one that grants nothing.
TEST_F(Controls, EveryStateDrawsTheSameOnAllControls) {
  const ControlCase cases[] = {
      {"denied, switch off", false, Denied, true, "Allow in Settings…", false,
       "● Blocked by the desktop", TextColor::Orange},
      {"denied, switch on", true, Denied, true, "Allow in Settings…", false,
       "● Blocked by the desktop", TextColor::Orange},
      {"authorized with sound", true, Authorized, true, "Disable notifications", true,
       "● Alerts + sound on", TextColor::Green},
      {"provisional with sound", true, Provisional, true, "Disable notifications", true,
       "● Alerts + sound on", TextColor::Green},
      {"authorized without sound", true, Authorized, false, "Disable notifications", true,
       "● Alerts on · sound off", TextColor::Orange},
      {"not determined, switch on", true, NotDetermined, true, "Disable notifications", false,
       "● Alerts off", TextColor::Secondary},
      {"ephemeral", true, Ephemeral, true, "Disable notifications", false, "● Alerts off",
       TextColor::Secondary},
      {"authorized, switch off", false, Authorized, true, "Enable notifications", false,
       "● Alerts off", TextColor::Secondary},
      {"not determined, switch off", false, NotDetermined, false, "Enable notifications", false,
       "● Alerts off", TextColor::Secondary},
      {"unknown status", true, static_cast<AuthorizationStatus>(99), true, "Disable notifications",
       false, "● Alerts off", TextColor::Secondary},
  };
  start();
  // The label is looked up once, by its first text, and the reference is kept because the rows
  // below change that text.
  const auto& alertState = window().labelCreatedWith("● Alerts off");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The three inputs are assigned directly, without a toggle or a desktop answer, so the refresh
    // below is the one step that can redraw the controls for this row.
    app->notificationsOn = c.on;
    app->authorization = c.authorization;
    app->soundAllowed = c.sound;
    app->refreshNotificationControls();
    EXPECT_EQ(window().buttonFor(Command::ToggleNotifications).title, c.title);
    EXPECT_EQ(appMenu().itemFor(Command::ToggleNotifications).title, c.title);
    EXPECT_EQ(trayMenu().itemFor(Command::ToggleNotifications).title, c.title);
    EXPECT_EQ(trayMenu().itemFor(Command::ToggleNotifications).on, c.checked);
    EXPECT_EQ(alertState.text(), c.text);
    EXPECT_EQ(alertState.color, c.color);
  }
}

// The refresh has to test for the button and the menu before using them, and must still reach the
// controls that remain. The title changes because it follows the switch; the label stays at "●
// Alerts off" because no permission has been granted, as in the "not determined, switch on" row
// above.
TEST_F(Controls, AbsentControlsAreSkipped) {
  start();
  app->notificationButton.reset();
  app->notificationMenu.reset();
  app->notificationsOn = true;
  app->refreshNotificationControls();
  EXPECT_EQ(appMenu().itemFor(Command::ToggleNotifications).title, "Disable notifications");
  EXPECT_EQ(app->alertLabel->text(), "● Alerts off");
}

// Turning off needs no consent from the desktop, so the new value is stored and drawn within the
// call, with no request to the notification center and nothing to drain.
TEST_F(Controls, TurningOffWritesFalseAndAsksNothing) {
  startOnLocalDesk(true);
  app->perform(platform::Command::ToggleNotifications);
  EXPECT_FALSE(app->notificationsOn);
  EXPECT_EQ(std::get<bool>(fake.settings.values.at("notificationsEnabled")), false);
  EXPECT_TRUE(fake.callsStartingWith("notifications.").empty());
  EXPECT_EQ(window().buttonFor(Command::ToggleNotifications).title, "Enable notifications");
}

// Turning on goes through the desktop's permission request, and the switch moves only after its
// answer has been applied. The new value is then stored, a check is started and the permission is
// read again, which is what finally changes the label.
TEST_F(Controls, TurningOnAsksEvenWhenAlreadyAuthorized) {
  startOnLocalDesk(false);
  app->toggleNotifications();
  // This stops the test if no request was made, since the next step answers that request.
  ASSERT_EQ(fake.notifications.authorizationOptions,
            std::vector<std::uint64_t>{kPermissionOptions});
  fake.notifications.answerAuthorization(true);
  EXPECT_FALSE(app->notificationsOn) << "the answer is applied on the main queue";
  fake.runLoop.drain();

  EXPECT_TRUE(app->notificationsOn);
  EXPECT_EQ(std::get<bool>(fake.settings.values.at("notificationsEnabled")), true);
  EXPECT_EQ(web().scripts.size(), 1U) << "a check runs at once";
  EXPECT_EQ(fake.notifications.settingsWaiting.size(), 1U) << "and the permission is read again";
  // The switch is on by now, but the label needs this second answer: it reports both the
  // permission and the sound setting.
  fake.notifications.answerSettings(Authorized, NotificationSetting::Enabled);
  fake.runLoop.drain();
  EXPECT_EQ(app->alertLabel->text(), "● Alerts + sound on");
}

// A refusal stores false and starts no check, and it opens no dialog. The permission is read again
// here too, so the button changes to "Allow in Settings…" once that read says Denied.
TEST_F(Controls, RefusalLeavesTheSwitchOffAndRunsNoCheck) {
  startOnLocalDesk(false);
  app->enableNotifications();
  fake.notifications.answerAuthorization(false);
  fake.runLoop.drain();
  EXPECT_FALSE(app->notificationsOn);
  EXPECT_EQ(std::get<bool>(fake.settings.values.at("notificationsEnabled")), false);
  EXPECT_TRUE(web().scripts.empty());
  EXPECT_TRUE(fake.alerts.shown.empty());
  fake.notifications.answerSettings(Denied, NotificationSetting::Disabled);
  fake.runLoop.drain();
  EXPECT_EQ(window().buttonFor(Command::ToggleNotifications).title, "Allow in Settings…");
}

// With the permission denied, a toggle opens the guidance instead of flipping the switch. The
// stored true survives, so the user's choice is still there if the desktop later allows
// notifications.
TEST_F(Controls, DeniedShowsTheGuidanceAndKeepsTheSwitch) {
  startOnLocalDesk(true);
  app->authorization = Denied;
  // The answer has to be in place before the toggle, because the dialog is shown and answered
  // inside that call. The first button is "Open Settings", matching the order of the button list
  // checked below.
  fake.alerts.answers = {{.button = platform::kAlertFirstButton}};
  app->toggleNotifications();
  EXPECT_TRUE(app->notificationsOn);
  EXPECT_EQ(std::get<bool>(fake.settings.values.at("notificationsEnabled")), true);
  ASSERT_EQ(fake.alerts.shown.size(), 1U);
  const auto& guidance = fake.alerts.shown[0];
  EXPECT_EQ(guidance.message, "Notifications are blocked by the desktop");
  EXPECT_EQ(guidance.informative,
            "Open Settings → Notifications → KELDAN Ruvu and turn notifications on. Then return "
            "here and click Enable notifications.");
  EXPECT_EQ(guidance.buttons, (std::vector<std::string>{"Open Settings", "Cancel"}));
  EXPECT_EQ(fake.workspace.settingsOpened, 1);

  // One past the first button is "Cancel", and 0 stands for a dialog closed without a button. The
  // counter is not reset, so staying at 1 shows that neither answer opened the settings again.
  for (const int button : {platform::kAlertFirstButton + 1, 0}) {
    fake.alerts.answers = {{.button = button}};
    app->toggleNotifications();
  }
  EXPECT_EQ(fake.workspace.settingsOpened, 1) << "Cancel and dismissal open nothing";
}

// Two requests are left waiting, one for authorization and one for the settings, and the
// controller is destroyed before either is answered. Their callbacks must notice that it is gone.
// Had the granted answer still been applied, it would have written the switch to the settings, and
// that is the call looked for at the end.
TEST_F(Controls, AnswersForAGoneControllerDoNothing) {
  startOnLocalDesk(false);
  app->toggleNotifications();
  app->updatePermission();
  app.reset();
  fake.application.window.reset();
  fake.notifications.answerAuthorization(true);
  fake.notifications.answerSettings(Authorized, NotificationSetting::Enabled);
  fake.runLoop.drain();
  EXPECT_TRUE(fake.callsStartingWith("settings.setBool").empty());
}

// The desktop's Do Not Disturb as the center reads it: on, off, or not said.
constexpr std::optional<bool> kDndOn = true;
constexpr std::optional<bool> kDndOff = false;
constexpr std::optional<bool> kDndUnknown = std::nullopt;

// Unlike in ControlCase, the sound here is the desktop's own setting and arrives in its answer
// together with the permission and Do Not Disturb. The remaining fields are the expected controls.
struct DoNotDisturbCase {
  const char* name;
  bool on;
  AuthorizationStatus authorization;
  NotificationSetting sound;
  std::optional<bool> doNotDisturb;
  const char* title;
  bool checked;
  const char* text;
  TextColor color;
};

// Do Not Disturb ranks below a denied permission and below alerts that are off, but above the
// sound state. An authorized row with sound off reads "Alerts on · sound off" until Do Not Disturb
// is on, and then the held text replaces it. An unknown reading is treated like off. The title and
// the mark do not depend on it at all.
TEST_F(Controls, DoNotDisturbIsShownOnlyWhileNotificationsAreActive) {
  constexpr auto Enabled = NotificationSetting::Enabled;
  constexpr auto Disabled = NotificationSetting::Disabled;
  const DoNotDisturbCase cases[] = {
      {"on, with sound", true, Authorized, Enabled, kDndOn, "Disable notifications", true,
       "● Do Not Disturb · banners held by the desktop", TextColor::Orange},
      {"on, without sound", true, Authorized, Disabled, kDndOn, "Disable notifications", true,
       "● Do Not Disturb · banners held by the desktop", TextColor::Orange},
      {"on, provisional", true, Provisional, Enabled, kDndOn, "Disable notifications", true,
       "● Do Not Disturb · banners held by the desktop", TextColor::Orange},
      {"off, with sound", true, Authorized, Enabled, kDndOff, "Disable notifications", true,
       "● Alerts + sound on", TextColor::Green},
      {"off, without sound", true, Authorized, Disabled, kDndOff, "Disable notifications", true,
       "● Alerts on · sound off", TextColor::Orange},
      {"unknown, with sound", true, Authorized, Enabled, kDndUnknown, "Disable notifications", true,
       "● Alerts + sound on", TextColor::Green},
      {"unknown, without sound", true, Provisional, Disabled, kDndUnknown, "Disable notifications",
       true, "● Alerts on · sound off", TextColor::Orange},
      {"on, blocked, switch on", true, Denied, Enabled, kDndOn, "Allow in Settings…", false,
       "● Blocked by the desktop", TextColor::Orange},
      {"on, blocked, switch off", false, Denied, Disabled, kDndOn, "Allow in Settings…", false,
       "● Blocked by the desktop", TextColor::Orange},
      {"on, switch off", false, Authorized, Enabled, kDndOn, "Enable notifications", false,
       "● Alerts off", TextColor::Secondary},
      {"on, not determined", true, NotDetermined, Enabled, kDndOn, "Disable notifications", false,
       "● Alerts off", TextColor::Secondary},
      {"on, ephemeral", true, Ephemeral, Enabled, kDndOn, "Disable notifications", false,
       "● Alerts off", TextColor::Secondary},
  };
  // One controller for every row, in this order: each row's reading replaces the last,
  // so a Do Not Disturb that ends (or is no longer said) takes its text away again.
  startOnLocalDesk();
  const auto& alertState = window().labelCreatedWith("● Alerts off");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app->notificationsOn = c.on;
    // The permission read must be started before it can be answered, and the answer takes effect
    // only in the drain. Going this way covers storing the reading as well as drawing it.
    app->updatePermission();
    fake.notifications.answerSettings({.authorizationStatus = c.authorization,
                                       .soundSetting = c.sound,
                                       .doNotDisturb = c.doNotDisturb});
    fake.runLoop.drain();
    EXPECT_EQ(window().buttonFor(Command::ToggleNotifications).title, c.title);
    EXPECT_EQ(trayMenu().itemFor(Command::ToggleNotifications).title, c.title);
    EXPECT_EQ(trayMenu().itemFor(Command::ToggleNotifications).on, c.checked);
    EXPECT_EQ(alertState.text(), c.text);
    EXPECT_EQ(alertState.color, c.color);
  }
}

class Presentation : public ControllerTest {};

// The returned options are the same for all identifiers; what differs is the status text. The test
// alert is told by its identifier: "ruvu-test" without the hyphen after it, or with other
// capitals, is not taken for one, nor is the event identifier "ruvu-7:42-1001".
TEST_F(Presentation, EveryNotificationGetsBannerAndSound) {
  startOnLocalDesk();
  const std::pair<const char*, bool> cases[] = {
      {"ruvu-test-0f8fad5b-d9cb-469f-a165-70867728950e", true},
      {"ruvu-7:42-1001", false},
      {"ruvu-test", false},
      {"RUVU-TEST-abc", false},
      {"ruvu-Test-abc", false},
  };
  for (const auto& [identifier, isTest] : cases) {
    SCOPED_TRACE(identifier);
    // The text is put back for each row, otherwise the test message from the first row would still
    // be there when the later rows expect no change.
    app->statusLabel->setText("Connected · chats and tickets");
    // The options are returned straight from the call, while the status text is checked after the
    // queue has run.
    EXPECT_EQ(app->willPresentNotification(identifier), kPresentationOptions);
    fake.runLoop.drain();
    EXPECT_EQ(statusText(), isTest ? "Test reached the desktop · banner + sound requested"
                                   : "Connected · chats and tickets");
  }
}

// The info is what the clicked notification carries. An empty loaded means that the click neither
// loads a page nor brings the window back.
struct ClickCase {
  const char* name;
  platform::UserInfo info;
  std::optional<std::string> loaded;
};

// The page is the origin followed by the path, and it opens only if the origin equals the current
// address as text. That comparison is exact: the same address with a slash at its end counts as
// another desk. A missing value, or a number where text is expected, makes the click do nothing.
TEST_F(Presentation, ClicksOpenTheirPathOnlyOnTheDeskTheyCameFrom) {
  const std::string origin = "http://127.0.0.1:8080";
  const ClickCase cases[] = {
      {"event",
       {{"origin", origin}, {"path", std::string("/app/conversations/9")}},
       "http://127.0.0.1:8080/app/conversations/9"},
      {"test alert",
       {{"origin", origin}, {"path", std::string("/app")}},
       "http://127.0.0.1:8080/app"},
      {"other desk",
       {{"origin", std::string("https://old.example.com")}, {"path", std::string("/app")}},
       std::nullopt},
      {"trailing slash differs",
       {{"origin", origin + "/"}, {"path", std::string("/app")}},
       std::nullopt},
      {"no path", {{"origin", origin}}, std::nullopt},
      {"no origin", {{"path", std::string("/app")}}, std::nullopt},
      {"origin not text",
       {{"origin", std::int64_t{1}}, {"path", std::string("/app")}},
       std::nullopt},
      {"path not text", {{"origin", origin}, {"path", std::int64_t{5}}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own harness, as a load or a shown window from one click would spoil the
    // counts and the visibility check of the next.
    ControllerHarness h;
    h.startOnLocalDesk();
    // Hiding the window first makes its visibility a result: it comes back exactly when the click
    // is accepted.
    h.window().orderOut();
    const auto loadsBefore = h.web().loads.size();
    h.app->didReceiveNotificationResponse(c.info);
    EXPECT_EQ(h.web().loads.size(), loadsBefore) << "nothing before the main queue runs";
    h.fake.runLoop.drain();
    EXPECT_EQ(h.window().visible, c.loaded.has_value());
    if (c.loaded) {
      EXPECT_EQ(h.web().loads.back(), *c.loaded);
    } else {
      EXPECT_EQ(h.web().loads.size(), loadsBefore);
    }
  }
}

// A click (from any notification server, or a bus client calling the action) loads only
// what the desk's own path rule lets through.
TEST_F(Presentation, ClickedPathStillPassesTheLoaderRules) {
  // The origin matches here, so the click does bring the window forward; only the load is refused.
  // The single load is the one from the start, and it must stay the last through every row.
  startOnLocalDesk();
  window().orderOut();
  // The paths try a double slash that would name another host, parent segments written plainly,
  // with encoded slashes or with encoded dots, and backslashes in place of slashes.
  for (const char* path : {"//evil.example.org/app", "/app/../logout", "/app/..%2f..%2fadmin",
                           "/app/%2e%2e/admin", "/app\\..\\logout"}) {
    SCOPED_TRACE(path);
    app->didReceiveNotificationResponse(
        {{"origin", std::string("http://127.0.0.1:8080")}, {"path", std::string(path)}});
    fake.runLoop.drain();
    EXPECT_TRUE(window().visible);
    EXPECT_EQ(web().loads.size(), 1U);
  }
}

class TestAlert : public ControllerTest {
 protected:
  // A press does not schedule anything by itself: it first reads the permission again. The answer
  // and the drain are therefore part of the press, and whatever follows from it has happened when
  // this returns.
  void press(AuthorizationStatus status, NotificationSetting sound) {
    app->testAlert();
    fake.notifications.answerSettings(status, sound);
    fake.runLoop.drain();
  }
};

// A provisional permission is enough for a test alert. The request carries the desk's origin and
// "/app", the pair that a click needs to pass the desk comparison, so clicking the test alert
// opens the app page.
TEST_F(TestAlert, SchedulesOneRequestThreeSecondsAhead) {
  startOnLocalDesk(true);
  press(Provisional, NotificationSetting::Enabled);
  ASSERT_EQ(fake.notifications.added.size(), 1U);
  const auto& request = fake.notifications.added[0].request;
  // The whole identifier has to match: the prefix by which a presented test alert is recognised,
  // then five groups of 8, 4, 4, 4 and 12 hexadecimal digits.
  EXPECT_TRUE(std::regex_match(request.identifier,
                               std::regex("ruvu-test-[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-"
                                          "[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")));
  EXPECT_EQ(request.content.title, "KELDAN Ruvu · Test alert");
  EXPECT_EQ(request.content.body, "This is your test notification for chats and tickets.");
  EXPECT_EQ(request.content.sound, platform::Sound::Desktop);
  EXPECT_FALSE(request.content.threadIdentifier);
  const platform::UserInfo info = {{"path", std::string("/app")},
                                   {"origin", std::string("http://127.0.0.1:8080")}};
  EXPECT_EQ(request.content.userInfo, info);
  EXPECT_EQ(request.timeIntervalSeconds, 3.0);
  EXPECT_EQ(statusText(), "Test alert in 3 seconds…");

  // The text was set before the request went to the center.
  const auto text = std::find(
      fake.log.begin(), fake.log.end(),
      R"(label("Sign in to receive chats and tickets").setText("Test alert in 3 seconds…"))");
  EXPECT_NE(text, fake.log.end());
  // The log keeps calls in order, so the positions of the two entries show which came first. In
  // the other order, an error reported at once could be overwritten by the countdown text.
  const auto add = std::find_if(fake.log.begin(), fake.log.end(), [](const auto& call) {
    return call.starts_with("notifications.add");
  });
  EXPECT_LT(text, add);

  const std::string first = request.identifier;  // `request` goes stale once more are added
  press(Authorized, NotificationSetting::Enabled);
  ASSERT_EQ(fake.notifications.added.size(), 2U);
  // A new identifier for each press keeps a second alert from taking the place of the first in the
  // notification center.
  EXPECT_NE(fake.notifications.added[1].request.identifier, first);
}

// An empty answer means that the desktop took the request, and the countdown text stays. An error
// replaces it with "Test failed: " and the error's own message. The same request is answered twice
// here, so both outcomes are seen on one alert.
TEST_F(TestAlert, AFailedAddIsReported) {
  startOnLocalDesk(true);
  press(Authorized, NotificationSetting::Enabled);
  fake.notifications.answerAdd(0, std::nullopt);
  fake.runLoop.drain();
  EXPECT_EQ(statusText(), "Test alert in 3 seconds…");
  fake.notifications.answerAdd(0, platform::NotificationError{"No notification server is running"});
  fake.runLoop.drain();
  EXPECT_EQ(statusText(), "Test failed: No notification server is running");
}

struct HeldCase {
  const char* name;
  std::optional<bool> whenPressed;    // Do Not Disturb as read when the button is pressed
  std::optional<bool> whenPresented;  // and as read last before the banner is presented
  const char* outcome;
};

// The outcome goes by the last reading before the banner is presented, not by the one made at the
// press. Off at the press and on afterwards reports a held banner; on and then off reports banner
// and sound.
TEST_F(TestAlert, ItsOutcomeSaysWhetherDoNotDisturbHeldTheBanner) {
  const HeldCase cases[] = {
      {"on", kDndOn, kDndOn, "Test reached the desktop · banner held by Do Not Disturb"},
      {"off", kDndOff, kDndOff, "Test reached the desktop · banner + sound requested"},
      {"not said", kDndUnknown, kDndUnknown, "Test reached the desktop · banner + sound requested"},
      {"turned on while due", kDndOff, kDndOn,
       "Test reached the desktop · banner held by Do Not Disturb"},
      {"turned off while due", kDndOn, kDndOff,
       "Test reached the desktop · banner + sound requested"},
  };
  startOnLocalDesk(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Permission and sound are fixed, so that Do Not Disturb is all that varies. It answers a read
    // that is already waiting, and so must follow testAlert or updatePermission.
    const auto answer = [this](std::optional<bool> doNotDisturb) {
      fake.notifications.answerSettings({.authorizationStatus = Authorized,
                                         .soundSetting = NotificationSetting::Enabled,
                                         .doNotDisturb = doNotDisturb});
      fake.runLoop.drain();
    };
    // The controller is shared by the rows and its requests pile up, so the count is compared with
    // the one before this press.
    const auto posted = fake.notifications.added.size();
    app->testAlert();
    answer(c.whenPressed);
    ASSERT_EQ(fake.notifications.added.size(), posted + 1) << "it goes out all the same";
    app->updatePermission();  // the desktop's state read again in the three seconds
    answer(c.whenPresented);
    // The options stay the same even when the desktop holds the banner; Do Not Disturb changes the
    // reported text and not what is asked for.
    EXPECT_EQ(app->willPresentNotification(fake.notifications.added.back().request.identifier),
              kPresentationOptions);
    fake.runLoop.drain();
    EXPECT_EQ(statusText(), c.outcome);
  }
}

struct ExplainCase {
  const char* name;
  bool on;
  AuthorizationStatus status;
  NotificationSetting sound;
  const char* message;  // the dialog shown
};

// The reasons have an order. Denied comes first, even with the switch off and the sound disabled.
// Next comes a switch that is off or a status that does not allow alerts, and last a sound setting
// other than Enabled, where NotSupported counts the same as Disabled.
TEST_F(TestAlert, ExplainsWhyNothingCanArrive) {
  const ExplainCase cases[] = {
      {"switch off", false, Authorized, NotificationSetting::Enabled,
       "Turn on notifications first"},
      {"not determined", true, NotDetermined, NotificationSetting::Enabled,
       "Turn on notifications first"},
      {"ephemeral", true, Ephemeral, NotificationSetting::Enabled, "Turn on notifications first"},
      {"denied, switch on", true, Denied, NotificationSetting::Enabled,
       "Notifications are blocked by the desktop"},
      {"denied, switch off", false, Denied, NotificationSetting::Disabled,
       "Notifications are blocked by the desktop"},
      {"sound disabled", true, Authorized, NotificationSetting::Disabled,
       "The desktop reports notification sound is off"},
      {"sound not supported", true, Authorized, NotificationSetting::NotSupported,
       "The desktop reports notification sound is off"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerHarness h;
    h.startOnLocalDesk(c.on);
    // A known text is set first, so that its survival shows the countdown was not written for an
    // alert that cannot arrive.
    h.app->statusLabel->setText("Connected · chats and tickets");
    h.app->testAlert();
    h.fake.notifications.answerSettings(c.status, c.sound);
    h.fake.runLoop.drain();
    EXPECT_EQ(h.fake.alerts.shown.size(), 1U);
    // The check above lets the test go on after a failure. Skipping the row here avoids reading
    // the first element of an empty list and still runs the other rows.
    if (h.fake.alerts.shown.empty()) continue;
    EXPECT_EQ(h.fake.alerts.shown[0].message, c.message);
    EXPECT_TRUE(h.fake.notifications.added.empty());
    EXPECT_EQ(h.statusText(), "Connected · chats and tickets");
    EXPECT_EQ(h.app->authorization, c.status) << "the fresh read is stored first";
  }
  // The sound dialog's longer text is checked once, on a harness of its own. It names no buttons,
  // unlike the guidance for a denied permission.
  ControllerHarness h;
  h.startOnLocalDesk(true);
  h.app->testAlert();
  h.fake.notifications.answerSettings(Authorized, NotificationSetting::Disabled);
  h.fake.runLoop.drain();
  EXPECT_EQ(h.fake.alerts.shown.at(0).informative,
            "Banners are allowed, but sound for KELDAN Ruvu is off. Turn sound on for KELDAN Ruvu "
            "in the desktop's notification settings.");
  EXPECT_TRUE(h.fake.alerts.shown.at(0).buttons.empty());
  EXPECT_EQ(h.app->alertLabel->text(), "● Alerts on · sound off") << "controls refreshed first";
}

class Connection : public ControllerTest {
 protected:
  // Scripts the reply and then opens the dialog, in that order, as the dialog takes its answer
  // during the call.
  void answer(int button, const std::string& text) {
    fake.alerts.answers = {{.button = button, .fieldText = text}};
    app->connection();
  }
};

// The field is filled with the address the controller is using, which here differs from the one
// named in the dialog's text.
TEST_F(Connection, DialogShowsTheAddressInUse) {
  startOnLocalDesk();
  app->connection();
  ASSERT_EQ(fake.alerts.shown.size(), 1U);
  const auto& dialog = fake.alerts.shown[0];
  EXPECT_EQ(dialog.message, "Connect to your desk");
  EXPECT_EQ(dialog.informative, "Your KELDAN Ruvu address: https://app.keldanruvu.com");
  EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Connect", "Cancel"}));
  // Stops the test when there is no field, before the pointer is followed below.
  ASSERT_TRUE(dialog.accessory);
  EXPECT_EQ(dialog.accessory->text, "http://127.0.0.1:8080");
  EXPECT_EQ(dialog.accessory->width, 370);
  EXPECT_EQ(dialog.accessory->height, 28);
}

// Spaces and line ends around the typed text are dropped, but a slash at the end is stored as
// typed. Plain http is accepted for localhost and 127.0.0.1. Confirming the address already in use
// still resets the identity, the cursor and the running check, but it keeps the website data, and
// with it the sign-in.
TEST_F(Connection, AcceptedAddressTakesEffectAtOnce) {
  struct Case {
    const char* typed;
    const char* stored;
    bool anotherDesk;  // the previous desk's website data is cleared before the load
  };
  const Case cases[] = {
      {"  https://desk.example.com\n", "https://desk.example.com", true},
      {"http://localhost:9000/", "http://localhost:9000/", true},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080", false},  // unchanged still resets
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ControllerHarness h;
    h.followDesk();
    // A check is marked as running and the window is hidden, so that the reset and the return of
    // the window can be seen as changes.
    h.app->pollInFlight = true;
    h.window().orderOut();
    h.fake.alerts.answers = {{.button = platform::kAlertFirstButton, .fieldText = c.typed}};
    h.app->connection();
    EXPECT_EQ(h.app->base->buffer(), c.stored);
    EXPECT_FALSE(h.app->identity || h.app->cursor || h.app->pollInFlight);
    EXPECT_EQ(std::get<std::string>(h.fake.settings.values.at("serviceURL")), c.stored);
    EXPECT_EQ(h.statusText(), "Sign in to your desk");
    EXPECT_TRUE(h.window().visible);
    const std::string page =
        std::string(c.stored) + (std::string(c.stored).ends_with("/") ? "app" : "/app");
    if (c.anotherDesk) {
      // The address is stored first; the new desk loads only once the old data is gone.
      EXPECT_EQ(h.fake.callsStartingWith("web."),
                (std::vector<std::string>{"web.clearWebsiteData()"}));
      ASSERT_EQ(h.web().pendingClearings.size(), 1U);
      // A wake or a tick meanwhile brings no page back: the new desk would load while the
      // old data is still going.
      h.app->woke();
      h.app->tick();
      EXPECT_EQ(h.fake.callsStartingWith("web."),
                (std::vector<std::string>{"web.clearWebsiteData()"}));
      // The load waits for this completion; the page checked below has not been asked for until
      // the clearing is reported done.
      h.web().finishClearing();
    } else {
      EXPECT_TRUE(h.web().pendingClearings.empty()) << "the same desk keeps its sign-in";
    }
    EXPECT_EQ(h.web().loads.back(), page);
  }
}

// The address, the identity, the cursor, the stored setting and the loaded page all have to stay
// as they were. Cancelling or closing ends there, while a refused address brings up a second
// dialog that explains the rule. A path, a query, or plain http to a host that is not local is
// refused.
TEST_F(Connection, RefusedOrCancelledChangesNothing) {
  struct Case {
    const char* name;
    int button;
    const char* typed;
    bool errorShown;
  };
  const Case cases[] = {
      {"cancelled", platform::kAlertFirstButton + 1, "https://desk.example.com", false},
      {"dismissed", 0, "https://desk.example.com", false},
      {"path refused", platform::kAlertFirstButton, "https://desk.example.com/app", true},
      {"query refused", platform::kAlertFirstButton, "https://desk.example.com?x", true},
      {"http elsewhere refused", platform::kAlertFirstButton, "http://desk.example.com", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerHarness h;
    h.followDesk();
    const auto loads = h.web().loads.size();
    h.fake.alerts.answers = {{.button = c.button, .fieldText = c.typed}};
    h.app->connection();
    EXPECT_EQ(h.app->base->buffer(), "http://127.0.0.1:8080");
    EXPECT_EQ(h.app->identity, "7:42");
    EXPECT_EQ(h.app->cursor, 100);
    EXPECT_EQ(std::get<std::string>(h.fake.settings.values.at("serviceURL")),
              "http://127.0.0.1:8080");
    EXPECT_EQ(h.web().loads.size(), loads);
    EXPECT_EQ(h.fake.alerts.shown.size(), c.errorShown ? 2U : 1U);
    // The size is tested again because the check above does not stop the test, and the second
    // element may not exist.
    if (c.errorShown && h.fake.alerts.shown.size() == 2) {
      EXPECT_EQ(h.fake.alerts.shown[1].message, "Use an HTTPS website address");
      EXPECT_EQ(h.fake.alerts.shown[1].informative,
                "Localhost is allowed for testing. Leave out paths, passwords and query strings.");
    }
  }
}

// The clearing of the old website data is left unfinished here, so the newly stored address alone
// must be enough to turn away a click from the previous desk.
TEST_F(Connection, ClicksFromTheOldDeskAreIgnoredAfterwards) {
  followDesk();
  answer(platform::kAlertFirstButton, "https://desk.example.com");
  // Connecting brings the window forward, so it is hidden again before the click is tried.
  window().orderOut();
  app->didReceiveNotificationResponse({{"origin", std::string("http://127.0.0.1:8080")},
                                       {"path", std::string("/app/conversations/1")}});
  fake.runLoop.drain();
  EXPECT_FALSE(window().visible);
}

}  // namespace
}  // namespace ruvu::fake
