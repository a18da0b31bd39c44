// Whether chats arrive, seen from outside the window: the delivery state, the tray item's
// look and title, the tray menu's first line, and the one not-receiving notice per episode.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "alerts/delivery_watch.h"
#include "ground/texts.h"
#include "support/controller_fixture.h"

namespace ruvu::fake {
namespace {

using platform::AuthorizationStatus;
using platform::NotificationSetting;
using enum platform::AuthorizationStatus;

constexpr std::optional<bool> kUnknown = std::nullopt;  // the desktop does not say

struct StateCase {
  const char* name;
  // The status line's own text is what tells the connection state, so the rows pass texts such as
  // kConnected and not a code.
  std::string status;
  bool on;
  AuthorizationStatus authorization;
  std::optional<bool> doNotDisturb;
  bool receiving;
  std::string reason;
};

TEST(DeliveryState, EachStatusAndNotificationStateDecidesWhetherChatsArrive) {
  using namespace texts;
  // The reason is the first that holds, in this order: a connection that is not kConnected, the
  // desktop's block, the program's switch, Do Not Disturb. So kUnavailable with the switch off,
  // Denied and Do Not Disturb on gives kUnavailable. An unknown Do Not Disturb counts as off and a
  // permission not yet read counts as allowed; Ephemeral does not, and is named as kAlertsOff.
  const StateCase cases[] = {
      {"connected, alerts on, Do Not Disturb unknown", kConnected, true, Authorized, kUnknown, true,
       kConnected},
      {"connected, alerts on, Do Not Disturb off", kConnected, true, Authorized, false, true,
       kConnected},
      {"connected, provisionally allowed", kConnected, true, Provisional, false, true, kConnected},
      {"connected, Do Not Disturb on", kConnected, true, Authorized, true, false,
       kDoNotDisturbState},
      {"connected, switched off", kConnected, false, Authorized, false, false, kAlertsOff},
      {"connected, the permission not yet read", kConnected, true, NotDetermined, kUnknown, true,
       kConnected},
      {"connected, allowed only for a while", kConnected, true, Ephemeral, kUnknown, false,
       kAlertsOff},
      {"connected, switched off, the permission not yet read", kConnected, false, NotDetermined,
       kUnknown, false, kAlertsOff},
      {"connected, blocked", kConnected, true, Denied, kUnknown, false, kBlockedByDesktop},
      {"connected, blocked and switched off", kConnected, false, Denied, false, false,
       kBlockedByDesktop},
      {"blocked is named before Do Not Disturb", kConnected, true, Denied, true, false,
       kBlockedByDesktop},
      {"switched off is named before Do Not Disturb", kConnected, false, Authorized, true, false,
       kAlertsOff},
      {"signed out", kSignInToReceive, true, Authorized, false, false, kSignInToReceive},
      {"a new desk to sign in to", kSignInToDesk, true, Authorized, false, false, kSignInToDesk},
      {"unavailable", kUnavailable, true, Authorized, false, false, kUnavailable},
      {"the connection is named before everything else", kUnavailable, false, Denied, true, false,
       kUnavailable},
      {"signed out is named before alerts off", kSignInToReceive, false, NotDetermined, kUnknown,
       false, kSignInToReceive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto state = deliveryState(c.status, c.on, c.authorization, c.doNotDisturb);
    EXPECT_EQ(state.receiving, c.receiving);
    EXPECT_EQ(state.reason, c.reason);
  }
}

TEST(DeliveryState, TheTrayTitleShowsTheCountElseWhetherChatsArrive) {
  EXPECT_EQ(trayTitle(true, 0), "");
  EXPECT_EQ(trayTitle(false, 0), "Not receiving chats");
  // A count wins over the not-receiving title, so the number stays on the tray while chats do not
  // arrive; the space in front belongs to the text.
  EXPECT_EQ(trayTitle(false, 3), " 3");
  EXPECT_EQ(trayTitle(true, 12), " 12");
}

TEST(DeliveryState, TheTrayWordsSayTheCountWhetherChatsArriveAndWhy) {
  using namespace texts;
  struct Case {
    const char* name;
    DeliveryState state;
    std::int64_t notified;
    std::string words;
  };
  // The parts run from count to state to reason, and a part that says nothing is left out: a count
  // below one, as -2 here, and the state while chats arrive.
  const Case cases[] = {
      {"connected", {true, kConnected}, 0, "Connected · chats and tickets"},
      {"connected with three unseen",
       {true, kConnected},
       3,
       "3 unseen · Connected · chats and tickets"},
      {"signed out",
       {false, kSignInToReceive},
       0,
       "Not receiving chats · Sign in to receive chats and tickets"},
      {"the desk unavailable, one unseen",
       {false, kUnavailable},
       1,
       "1 unseen · Not receiving chats · Ruvu unavailable · check connection settings"},
      {"a notification state loses its mark inside the words",
       {false, kDoNotDisturbState},
       0,
       "Not receiving chats · Do Not Disturb · banners held by the desktop"},
      {"no count below one", {true, kConnected}, -2, "Connected · chats and tickets"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trayWords(c.state, c.notified), c.words);
  }
}

// The desktop's notification settings as read, Do Not Disturb included.
void answerSettings(ControllerHarness& h, AuthorizationStatus status,
                    std::optional<bool> doNotDisturb) {
  // Takes the callback that has waited longest and removes it before calling it, so it is answered
  // once and a read begun during the call joins a queue already in order. A read has to be
  // waiting: front() on an empty queue is undefined.
  auto done = std::move(h.fake.notifications.settingsWaiting.front());
  h.fake.notifications.settingsWaiting.pop_front();
  done({.authorizationStatus = status,
        .soundSetting = NotificationSetting::Enabled,
        .doNotDisturb = doNotDisturb});
  // Runs the work the answer left on the run loop, so that a test can look at the result as soon
  // as this returns.
  h.fake.runLoop.drain();
}

// Reads the desktop's settings afresh, as the program does when it becomes active.
void desktopSays(ControllerHarness& h, AuthorizationStatus status,
                 std::optional<bool> doNotDisturb) {
  h.app->updatePermission();
  answerSettings(h, status, doNotDisturb);
}

// It carries no events: the first time it sets the baseline, and given again it leaves the
// position where it was, so it can stand for signed in at many points of a test.
constexpr const char* kSignedIn = R"({"account_id":7,"user_id":42,"latest":100})";
constexpr const char* kSignedOut = R"({"status":401})";

struct LookCase {
  const char* name;
  // Run on a new controller that has been started on the local desk but has had no answer yet, so
  // a row starts out as not receiving.
  std::function<void(ControllerHarness&)> steps;
  bool attention;
  std::string title;
  std::string line;
};

TEST(TrayLook, TheItemAndTheMenuLineFollowTheHeaderWhicheverRoomSetsIt) {
  using namespace texts;
  const LookCase cases[] = {
      {"at start-up, before the first check", [](ControllerHarness&) {}, true, kNotReceivingTitle,
       kSignInToReceive},
      {"signed in, alerts and sound on",
       [](ControllerHarness& h) {
         desktopSays(h, Authorized, false);
         h.check(kSignedIn);
       },
       false, "", kConnected},
      {"signed in, Do Not Disturb not known",
       [](ControllerHarness& h) {
         desktopSays(h, Authorized, kUnknown);
         h.check(kSignedIn);
       },
       false, "", kConnected},
      {"signed in, Do Not Disturb on",
       [](ControllerHarness& h) {
         // Here the sign-in comes before the settings are read, in the rows above after them; the
         // look has to follow both, whichever arrives last.
         h.check(kSignedIn);
         desktopSays(h, Authorized, true);
       },
       true, kNotReceivingTitle, kDoNotDisturbState},
      {"Do Not Disturb turned off again",
       [](ControllerHarness& h) {
         h.check(kSignedIn);
         desktopSays(h, Authorized, true);
         desktopSays(h, Authorized, false);
       },
       false, "", kConnected},
      {"signed in, blocked by the desktop",
       [](ControllerHarness& h) {
         h.check(kSignedIn);
         desktopSays(h, Denied, false);
       },
       true, kNotReceivingTitle, kBlockedByDesktop},
      {"signed in, notifications switched off",
       [](ControllerHarness& h) {
         desktopSays(h, Authorized, false);
         h.check(kSignedIn);
         h.app->toggleNotifications();
       },
       true, kNotReceivingTitle, kAlertsOff},
      {"signed out by the desk",
       [](ControllerHarness& h) {
         desktopSays(h, Authorized, false);
         h.check(kSignedIn);
         h.check(kSignedOut);
       },
       true, kNotReceivingTitle, kSignInToReceive},
      {"signed in again",
       [](ControllerHarness& h) {
         desktopSays(h, Authorized, false);
         h.check(kSignedIn);
         h.check(kSignedOut);
         h.check(kSignedIn);
       },
       false, "", kConnected},
      {"the page failed to load",
       [](ControllerHarness& h) {
         h.check(kSignedIn);
         // No answer is involved: the failed page load alone takes the state from connected to
         // unavailable.
         h.app->didFailProvisionalNavigation();
       },
       true, kNotReceivingTitle, kUnavailable},
      {"a test alert's text leaves a signed-in state as it was",
       [](ControllerHarness& h) {
         h.check(kSignedIn);
         // showStatus also carries passing texts; these change neither the look nor the reason, so
         // a test alert cannot make a signed-out tray look connected.
         h.app->showStatus(kTestAlertPending);
       },
       false, "", kConnected},
      {"a test alert's text leaves a signed-out state as it was",
       [](ControllerHarness& h) { h.app->showStatus(kTestReachedDesktop); }, true,
       kNotReceivingTitle, kSignInToReceive},
      {"a count shown stays when chats stop arriving",
       [](ControllerHarness& h) {
         h.check(kSignedIn);
         // The count of 2 is still unseen at the sign-out, so the number keeps its place and only
         // the look and the line turn.
         h.notifyAccepted(2);
         h.check(kSignedOut);
       },
       true, " 2", kSignInToReceive},
      {"clearing the count while nothing arrives leaves the state's title",
       [](ControllerHarness& h) {
         h.check(kSignedIn);
         h.notifyAccepted(2);
         h.check(kSignedOut);
         // The window clears the count, and the title goes back to the state's text and not to an
         // empty one, since chats still do not arrive.
         h.app->showWindow();
       },
       true, kNotReceivingTitle, kSignInToReceive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerHarness h;
    h.startOnLocalDesk();
    c.steps(h);
    EXPECT_EQ(h.statusItem().attention, c.attention);
    EXPECT_EQ(h.statusItem().buttonTitle, c.title);
    const auto& line = h.trayMenu().item(0);
    EXPECT_EQ(line.title, c.line);
    EXPECT_FALSE(line.enabled) << "the line only informs";
  }
}

TEST(TrayLook, OnlyATurnOfTheStateTouchesTheItem) {
  ControllerHarness h;
  h.startOnLocalDesk();
  desktopSays(h, Authorized, false);
  h.check(kSignedIn);
  h.fake.log.clear();
  // The same answer again, and the notification state redrawn: nothing has turned.
  h.check(kSignedIn);
  h.app->refreshNotificationControls();
  EXPECT_TRUE(h.fake.callsStartingWith("statusItem.").empty());
  EXPECT_TRUE(h.fake.callsStartingWith("menuItem.setTitle(\"Connected").empty());

  // Blocked, then unavailable: still not receiving, only the line changes its reason.
  desktopSays(h, Denied, false);
  h.app->showStatus(texts::kUnavailable);
  // Two changes of reason follow each other while chats stay away, yet attention is switched on
  // once: it follows whether chats arrive, not why.
  EXPECT_EQ(h.fake.callsStartingWith("statusItem.setAttention"),
            (std::vector<std::string>{"statusItem.setAttention(on)"}));
  EXPECT_EQ(h.trayMenu().item(0).title, texts::kUnavailable);
}

TEST(TrayLook, TheCountIsDrawnAndSaidAtTheMomentTheLabelAndBadgeShowIt) {
  ControllerHarness h;
  h.startOnLocalDesk();
  desktopSays(h, Authorized, false);
  h.check(kSignedIn);
  EXPECT_EQ(h.statusItem().toolTip, "Connected · chats and tickets");
  EXPECT_EQ(h.statusItem().count, 0);

  struct Step {
    const char* name;
    std::function<void(ControllerHarness&)> act;
    std::vector<std::string> calls;  // of the tray item and the launcher, in order
  };
  // The steps run on one controller and build on one another: 1, then 1 + 2 = 3, and 3 is kept
  // through the sign-out until the window is shown. At the sign-out the title is not set again
  // because it already reads 3. Where a count changes, the order is title, count, tool tip, badge.
  const Step steps[] = {
      {"one new chat accepted",
       [](ControllerHarness& c) { c.notifyAccepted(1); },
       {R"(statusItem.setButtonTitle(" 1"))", "statusItem.setCount(1)",
        R"(statusItem.setToolTip("1 unseen · Connected · chats and tickets"))",
        "application.setBadgeCount(1)"}},
      {"two more in one answer",
       [](ControllerHarness& c) { c.notifyAccepted(2); },
       {R"(statusItem.setButtonTitle(" 3"))", "statusItem.setCount(3)",
        R"(statusItem.setToolTip("3 unseen · Connected · chats and tickets"))",
        "application.setBadgeCount(3)"}},
      {"a check with nothing new",
       [](ControllerHarness& c) { c.check(R"({"account_id":7,"user_id":42,"latest":103})"); },
       {}},
      {"signed out: the count stays, the look and the words turn",
       [](ControllerHarness& c) { c.check(kSignedOut); },
       {"statusItem.setAttention(on)",
        R"(statusItem.setToolTip("3 unseen · Not receiving chats · Sign in to receive chats and tickets"))"}},
      {"seen: the count leaves the label, the image, the words and the badge together",
       [](ControllerHarness& c) { c.app->showWindow(); },
       {R"(statusItem.setButtonTitle("Not receiving chats"))", "statusItem.setCount(0)",
        R"(statusItem.setToolTip("Not receiving chats · Sign in to receive chats and tickets"))",
        "application.setBadgeCount(none)"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    h.fake.log.clear();
    step.act(h);
    std::vector<std::string> calls;
    for (const auto& call : h.fake.log) {
      // Picks the two kinds of call out of one shared log, which keeps their order between tray
      // and launcher; separate lists would lose it.
      if (call.starts_with("statusItem.") || call.starts_with("application.setBadgeCount")) {
        calls.push_back(call);
      }
    }
    EXPECT_EQ(calls, step.calls);
  }
}

// ---- The not-receiving notice.

struct NoticeCase {
  const char* name;
  std::function<void(ControllerHarness&)> steps;
  std::vector<std::string> bodies;  // of the notices posted, in order
  int removed = 0;                  // how many times the notice was taken away
};

// Gets the controller to connected with alerts allowed. An episode can begin only from there: the
// rows that skip the sign-in post no notice, however long they wait.
void connect(ControllerHarness& h) {
  desktopSays(h, Authorized, false);
  h.check(kSignedIn);
}

void ticks(ControllerHarness& h, int count) {
  // Fires the first timer by hand instead of waiting. It is looked up afresh for each tick, and
  // at() throws if there is no timer.
  for (int i = 0; i < count; ++i) h.fake.runLoop.timers.at(0)->fire();
}

TEST(NotReceivingNotice, OneNoticePerEpisodeWhileTheAgentIsElsewhere) {
  using namespace texts;
  // An episode runs from losing the connection to being connected again and has one notice at
  // most. A sign-out posts at once, an unavailable desk after kUnavailableTicks ticks without a
  // connection in between. The chance is used up silently when the loss shows in the active
  // window. With the switch off or the permission denied nothing is posted, while Do Not Disturb
  // does not hold the post back.
  const NoticeCase cases[] = {
      {"signed out after being connected, window hidden",
       [](ControllerHarness& h) {
         connect(h);
         h.window().orderOut();
         h.check(kSignedOut);
       },
       {kSignInToReceive}},
      {"signed out while the window is shown behind another",
       [](ControllerHarness& h) {
         connect(h);
         // Shown is not enough to count as seen: the window is visible but not the active one, so
         // the notice is posted.
         h.check(kSignedOut);
       },
       {kSignInToReceive}},
      {"signed out while the window is the active one",
       [](ControllerHarness& h) {
         connect(h);
         h.window().active = true;
         h.check(kSignedOut);
       },
       {}},
      {"seen in the active window: the episode has had its chance",
       [](ControllerHarness& h) {
         connect(h);
         h.window().active = true;
         h.check(kSignedOut);
         // Leaving the window does not bring the chance back: neither another sign-out nor a long
         // unavailable time posts within the same episode.
         h.window().active = false;
         h.check(kSignedOut);
         h.app->showStatus(kUnavailable);
         ticks(h, DeliveryWatch::kUnavailableTicks);
       },
       {}},
      {"every later signed-out answer of the episode",
       [](ControllerHarness& h) {
         connect(h);
         h.check(kSignedOut);
         h.check(kSignedOut);
         // Going from signed out to unavailable is the same episode, so the full wait adds no
         // second notice.
         h.app->showStatus(kUnavailable);
         ticks(h, DeliveryWatch::kUnavailableTicks);
         h.check(kSignedOut);
       },
       {kSignInToReceive}},
      {"signed out at start-up, before the first sign-in",
       [](ControllerHarness& h) {
         desktopSays(h, Authorized, false);
         h.check(kSignedOut);
         ticks(h, DeliveryWatch::kUnavailableTicks);
       },
       {}},
      {"signed out with notifications switched off",
       [](ControllerHarness& h) {
         connect(h);
         h.app->toggleNotifications();
         h.check(kSignedOut);
       },
       {}},
      {"signed out with notifications blocked",
       [](ControllerHarness& h) {
         connect(h);
         desktopSays(h, Denied, false);
         h.check(kSignedOut);
       },
       {}},
      {"signed out with Do Not Disturb on: posted, the desktop keeps it",
       [](ControllerHarness& h) {
         connect(h);
         desktopSays(h, Authorized, true);
         h.check(kSignedOut);
       },
       {kSignInToReceive}},
      {"unavailable for one tick less than two minutes",
       [](ControllerHarness& h) {
         connect(h);
         h.app->showStatus(kUnavailable);
         // One tick short of the limit, which pins the boundary together with the next row, where
         // one more tick posts.
         ticks(h, DeliveryWatch::kUnavailableTicks - 1);
       },
       {}},
      {"unavailable for two minutes",
       [](ControllerHarness& h) {
         connect(h);
         h.app->showStatus(kUnavailable);
         ticks(h, DeliveryWatch::kUnavailableTicks - 1);
         h.app->showStatus(kUnavailable);  // every failed check says it again
         // This tick is number kUnavailableTicks, counted from the first showStatus: saying the
         // status again did not start the count afresh. The ticks after it post nothing more.
         ticks(h, 1);
         ticks(h, DeliveryWatch::kUnavailableTicks);
       },
       {kUnavailable}},
      {"unavailable since start-up, for long",
       [](ControllerHarness& h) {
         desktopSays(h, Authorized, false);
         h.app->showStatus(kUnavailable);
         ticks(h, 3 * DeliveryWatch::kUnavailableTicks);
       },
       {}},
      {"the two minutes start again after a connection in between",
       [](ControllerHarness& h) {
         connect(h);
         h.app->showStatus(kUnavailable);
         ticks(h, DeliveryWatch::kUnavailableTicks - 1);
         // Ends the wait one tick before the limit, so the second run counts from zero and stops
         // one short as well. A count carried over would reach the limit on the second run's first
         // tick.
         h.app->showStatus(kConnected);
         h.app->showStatus(kUnavailable);
         ticks(h, DeliveryWatch::kUnavailableTicks - 1);
       },
       {}},
      {"withdrawn when connected again; the next episode has its own",
       [](ControllerHarness& h) {
         connect(h);
         h.check(kSignedOut);
         h.check(kSignedIn);
         // The second signed-in answer has nothing left to withdraw, which is why one removal is
         // expected and not two.
         h.check(kSignedIn);
         h.app->showStatus(kUnavailable);
         ticks(h, DeliveryWatch::kUnavailableTicks);
       },
       {kSignInToReceive, kUnavailable},
       1},
      {"nothing to withdraw after an episode without a notice",
       [](ControllerHarness& h) {
         connect(h);
         h.window().active = true;
         // The active window kept the notice from being posted; being connected again must then
         // not ask the desktop to remove one.
         h.check(kSignedOut);
         h.check(kSignedIn);
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerHarness h;
    h.startOnLocalDesk();
    c.steps(h);
    std::vector<std::string> bodies;
    for (const auto& added : h.fake.notifications.added) {
      if (added.request.identifier != kNotReceivingNotice) continue;
      EXPECT_EQ(added.request.content.title, kNotReceivingNoticeTitle);
      EXPECT_FALSE(added.request.timeIntervalSeconds.has_value());
      bodies.push_back(added.request.content.body);
    }
    EXPECT_EQ(bodies, c.bodies);
    // The expected vector holds the identifier c.removed times, so 0 means the desktop was not
    // asked to remove anything.
    EXPECT_EQ(h.fake.notifications.removed,
              std::vector<std::string>(c.removed, kNotReceivingNotice));
  }
}

TEST(NotReceivingNotice, IsNotCountedAndItsClickShowsTheWindow) {
  ControllerHarness h;
  h.startOnLocalDesk();
  connect(h);
  // Hidden so that the notice is posted and the click has something to bring back.
  h.window().orderOut();
  h.check(kSignedOut);
  ASSERT_EQ(h.fake.notifications.added.size(), 1U);
  const auto& notice = h.fake.notifications.added[0].request;
  // Spelled out and not taken from kNotReceivingNotice, so a change of the constant shows. The
  // prefix ruvu- marks the desk's events, and the notice must stay outside it.
  EXPECT_EQ(notice.identifier, "keldan-not-receiving");
  EXPECT_FALSE(notice.identifier.starts_with("ruvu-"));
  EXPECT_EQ(h.app->notified, 0);
  EXPECT_EQ(h.statusItem().buttonTitle, "Not receiving chats");
  EXPECT_TRUE(h.fake.callsStartingWith("application.setBadgeCount").empty());

  // Taken before the click, to tell showing the window from loading a page.
  const auto loads = h.web().loads.size();
  h.app->didReceiveNotificationResponse(notice.content.userInfo);
  EXPECT_FALSE(h.window().visible) << "handled on the main queue";
  h.fake.runLoop.drain();
  EXPECT_TRUE(h.window().visible);
  EXPECT_EQ(h.web().loads.size(), loads) << "the page stays as it is";
}

}  // namespace
}  // namespace ruvu::fake
