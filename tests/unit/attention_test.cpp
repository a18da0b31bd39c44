/*
 * Feeds desk answers to a controller on fakes and checks how it draws the agent's attention: the
 * count on the tray and launcher, the window's urgency, and the critical mark on new chats. Most
 * cases follow a desk, set the window's visible and active flags, run a check with one event and,
 * where the count matters, let the desktop accept the posts. Looking at the window must then undo
 * the count and the urgency. The last group covers the menu switch behind the critical mark, from
 * its stored setting to the posted notification. Event ids have to rise from one answer to the
 * next, because a repeated event is not notified again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checking/feed.h"
#include "support/controller_fixture.h"

namespace ruvu::fake {
namespace {

using platform::AuthorizationStatus;
using platform::Command;
using platform::NotificationSetting;

// One answer of the followed desk (7:42 at 100) with a single event of `kindMember` (a JSON
// member such as `"kind":"new_chat"`, or empty for none).
std::string answerWithEvent(const std::string& kindMember) {
  // The comma is added together with the member, so an empty kind leaves valid JSON with no kind
  // in it.
  const std::string kind = kindMember.empty() ? "" : kindMember + ",";
  return R"({"account_id":7,"user_id":42,"latest":101,"events":[{"id":101,)" + kind +
         R"("path":"/app/conversations/9","customer":"Ada","subject":"Hello"}]})";
}

// A controller following the desk whose window is shown (or hidden) and active (or not).
void followWithWindow(ControllerHarness& h, bool visible, bool active) {
  h.followDesk();
  // The flags are set directly, which tells the controller nothing; a test that needs it to react
  // calls the activation itself.
  h.window().visible = visible;
  h.window().active = active;
}

// The desktop accepts every post so far.
void acceptAll(ControllerHarness& h) {
  // An empty answer stands for success. Posts are counted once the desktop has accepted them, and
  // that is applied in the drain after the loop.
  for (std::size_t i = 0; i < h.fake.notifications.added.size(); ++i) {
    h.fake.notifications.answerAdd(i, std::nullopt);
  }
  h.fake.runLoop.drain();
}

// ---- The count clears when the agent looks.

TEST(CountSeen, BecomingActiveClearsTheCountOnlyWithTheWindowShown) {
  // The count is cleared on activation only if the window is shown and there is something to
  // clear. The program can be active while its window is hidden, for instance through a dialog,
  // and then the agent has not seen the chats.
  struct Case {
    const char* name;
    bool visible;
    std::int64_t notified;
    bool cleared;
  };
  const Case cases[] = {
      {"switched to the shown window", true, 3, true},
      {"active through a dialog, the window hidden in the tray", false, 3, false},
      {"nothing counted: the tray and launcher are left alone", true, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerHarness h;
    h.followDesk();
    if (c.notified > 0) h.notifyAccepted(static_cast<int>(c.notified));
    ASSERT_EQ(h.app->notified, c.notified);
    // The setup has already written the count to the tray and launcher, so the log is emptied to
    // leave just the calls made by the activation.
    h.fake.log.clear();
    h.window().visible = c.visible;
    h.window().active = c.visible;

    h.app->applicationDidBecomeActive();

    EXPECT_EQ(h.fake.notifications.settingsWaiting.size(), 1U) << "the permission is read again";
    if (c.cleared) {
      EXPECT_EQ(h.app->notified, 0);
      EXPECT_EQ(h.statusItem().buttonTitle, "");
      EXPECT_EQ(h.statusItem().count, 0);
      // An empty badge, not a badge of 0, is what a cleared count leaves on the launcher.
      EXPECT_EQ(h.fake.application.badge, std::nullopt);
    } else {
      EXPECT_EQ(h.app->notified, c.notified);
      // Unchanged values would not be proof enough: even writing the same title or badge again
      // counts as a failure here.
      EXPECT_TRUE(h.fake.callsStartingWith("statusItem.setButtonTitle").empty());
      EXPECT_TRUE(h.fake.callsStartingWith("application.setBadgeCount").empty());
    }
  }
}

TEST(CountSeen, ACountFromPostsAcceptedWhileInTheTrayClearsOnSwitchingToTheWindow) {
  ControllerHarness h;
  // With the window hidden and inactive, the accepted post raises the count to 1, on the launcher
  // as well.
  followWithWindow(h, false, false);
  h.check(answerWithEvent(R"("kind":"new_ticket")"));
  acceptAll(h);
  ASSERT_EQ(h.app->notified, 1);
  ASSERT_EQ(h.fake.application.badge, 1);

  // Shown by the window switcher, not by the program: the count goes all the same.
  h.window().visible = true;
  h.window().active = true;
  h.app->applicationDidBecomeActive();
  EXPECT_EQ(h.app->notified, 0);
  EXPECT_EQ(h.statusItem().buttonTitle, "");
  EXPECT_EQ(h.fake.application.badge, std::nullopt);

  // The next notification counts from one again.
  h.check(R"({"account_id":7,"user_id":42,"latest":102,"events":[{"id":102,"kind":"reply",)"
          R"("path":"/app/conversations/9"}]})");
  acceptAll(h);
  EXPECT_EQ(h.statusItem().buttonTitle, " 1");
}

// ---- New chats ask for attention.

TEST(Attention, OnlyANewChatBehindAnotherWindowSetsTheUrgency) {
  // Urgency needs three things at once: a kind that is exactly the text "new_chat", a window that
  // is shown, and one that is not active. Other capitals, a number or a missing kind do not
  // qualify.
  struct Case {
    const char* kind;
    bool visible;
    bool active;
    bool urgent;
  };
  const Case cases[] = {
      {R"("kind":"new_chat")", true, false, true},
      {R"("kind":"new_chat")", true, true, false},    // in front of the agent already
      {R"("kind":"new_chat")", false, false, false},  // hidden in the tray
      {R"("kind":"new_ticket")", true, false, false},
      {R"("kind":"reply")", true, false, false},
      {"", true, false, false},             // no kind reads as a reply
      {R"("kind":5)", true, false, false},  // nor does a kind that is no text
      {R"("kind":"NEW_CHAT")", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.visible ? " shown" : " hidden") +
                 (c.active ? " active" : " inactive"));
    ControllerHarness h;
    followWithWindow(h, c.visible, c.active);
    h.check(answerWithEvent(c.kind));
    // The event is notified in every row, so a missing urgency is not just the result of a dropped
    // event.
    ASSERT_EQ(h.fake.notifications.added.size(), 1U);
    // Where no urgency is due, the window must not be called at all, not even to set it to false.
    EXPECT_EQ(
        h.fake.callsStartingWith("window.setUrgent"),
        c.urgent ? std::vector<std::string>{"window.setUrgent(true)"} : std::vector<std::string>{});
  }
}

// Each way of getting to the window has to end both the urgency and the count. The third has no
// activation of the program to rely on, so the window's own focus change must be enough.
TEST(Attention, TheUrgencyEndsWhenTheWindowBecomesActiveOrIsShown) {
  struct Case {
    const char* name;
    void (*look)(ControllerHarness&);
  };
  const Case cases[] = {
      {"the agent switches to the window",
       [](ControllerHarness& h) {
         h.window().active = true;
         h.app->applicationDidBecomeActive();
       }},
      {"the program brings the window forward", [](ControllerHarness& h) { h.app->showWindow(); }},
      // The program was already taken for active (it asked for the focus and the desktop
      // left the window behind): only the window itself says it has the focus now.
      {"the agent switches to the window after a refused activation",
       [](ControllerHarness& h) { h.window().becomeKey(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerHarness h;
    followWithWindow(h, true, false);
    h.check(answerWithEvent(R"("kind":"new_chat")"));
    // The urgency is set by the check itself, but the count needs the posts accepted, and both
    // must be present before the agent looks.
    acceptAll(h);
    ASSERT_TRUE(h.window().urgent);
    ASSERT_EQ(h.app->notified, 1);

    c.look(h);
    EXPECT_FALSE(h.window().urgent);
    EXPECT_EQ(h.app->notified, 0);
    EXPECT_EQ(h.fake.application.badge, std::nullopt);

    // Once withdrawn, a later activation has nothing to withdraw.
    h.fake.log.clear();
    h.app->applicationDidBecomeActive();
    EXPECT_TRUE(h.fake.callsStartingWith("window.setUrgent").empty());
  }
}

// The window stays shown and inactive throughout, so a missing second call comes from the event
// being known, or from the alert being a test, and not from the window's state.
TEST(Attention, TheUrgencyIsAskedOncePerEventAndNotForTheTestAlert) {
  ControllerHarness h;
  followWithWindow(h, true, false);
  const auto answer = answerWithEvent(R"("kind":"new_chat")");
  h.check(answer);
  h.check(answer);  // the same event again: already notified
  EXPECT_EQ(h.fake.callsStartingWith("window.setUrgent").size(), 1U);

  h.fake.log.clear();
  h.app->testAlert();
  h.fake.notifications.answerSettings(AuthorizationStatus::Authorized,
                                      NotificationSetting::Enabled);
  h.fake.runLoop.drain();
  // Two requests in all, the event and the test alert, which also shows that the repeated answer
  // posted nothing.
  ASSERT_EQ(h.fake.notifications.added.size(), 2U) << "the test alert is scheduled";
  EXPECT_TRUE(h.fake.callsStartingWith("window.setUrgent").empty());
}

// ---- Keep New Chats on Screen.

class KeepNewChatsOnScreen : public ControllerTest {
 protected:
  const FakeMenuItem& appItem() const { return appMenu().itemFor(Command::KeepNewChatsOnScreen); }
  const FakeMenuItem& trayItem() const { return trayMenu().itemFor(Command::KeepNewChatsOnScreen); }
  // Empty means that the setting was never written, which a plain bool could not tell apart from a
  // stored false.
  std::optional<bool> stored() const {
    const auto it = fake.settings.values.find("keepNewChatsOnScreen");
    if (it == fake.settings.values.end()) return std::nullopt;
    return std::get<bool>(it->second);
  }
};

TEST_F(KeepNewChatsOnScreen, IsOffByDefaultAndWritesNothingUntilChosen) {
  startOnLocalDesk();
  EXPECT_EQ(appItem().title, "Keep New Chats on Screen");
  EXPECT_FALSE(appItem().on);
  EXPECT_FALSE(trayItem().on);
  EXPECT_EQ(stored(), std::nullopt);
}

// The two items act on one state. It is turned on from the tray and off from the other menu, and
// both marks are compared after each choice, so an item that kept a state of its own would show.
TEST_F(KeepNewChatsOnScreen, EitherMenuTurnsItOnAndOffAndBothMarksFollow) {
  startOnLocalDesk();
  trayItem().choose();
  EXPECT_EQ(stored(), true);
  EXPECT_TRUE(appItem().on);
  EXPECT_TRUE(trayItem().on);

  appItem().choose();
  EXPECT_EQ(stored(), false);
  EXPECT_FALSE(appItem().on);
  EXPECT_FALSE(trayItem().on);
}

TEST_F(KeepNewChatsOnScreen, IsKeptAcrossARestart) {
  startOnLocalDesk();
  appItem().choose();
  ASSERT_EQ(stored(), true);

  // A new run on the same settings.
  const auto settings = fake.settings.values;
  ControllerHarness again;
  // The copied settings must be in place before the start, when the new controller reads them to
  // set its marks.
  again.fake.settings.values = settings;
  again.start();
  EXPECT_TRUE(again.appMenu().itemFor(Command::KeepNewChatsOnScreen).on);
  EXPECT_TRUE(again.trayMenu().itemFor(Command::KeepNewChatsOnScreen).on);
}

// The mark needs both the switch and the exact text "new_chat". An array that holds that text is
// not the text itself, so it posts an ordinary notification.
TEST(KeepNewChatsOnScreenPosts, OnlyNewChatsAreCriticalAndOnlyWhileItIsOn) {
  struct Case {
    const char* kind;
    bool on;
    bool critical;
  };
  const Case cases[] = {
      {R"("kind":"new_chat")", true, true},
      {R"("kind":"new_chat")", false, false},
      {R"("kind":"new_ticket")", true, false},
      {R"("kind":"reply")", true, false},
      {"", true, false},
      {R"("kind":["new_chat"])", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.on ? " on" : " off"));
    ControllerHarness h;
    h.followDesk();
    if (c.on) h.trayMenu().itemFor(Command::KeepNewChatsOnScreen).choose();
    h.check(answerWithEvent(c.kind));
    ASSERT_EQ(h.fake.notifications.added.size(), 1U);
    EXPECT_EQ(h.fake.notifications.added[0].request.content.critical, c.critical);
  }
}

// Calls the function that builds the notification directly, with the switch as its last argument.
// The kinds are raw JSON, quotes included, so null and 1 can be tried beside texts; they still
// give a notification, just not a critical one.
TEST(KeepNewChatsOnScreenPosts, TheEventsNotificationIsCriticalOnlyForANewChat) {
  const char* const kinds[] = {
      R"("new_chat")", R"("new_ticket")", R"("reply")", R"("New_Chat")", "null", "1"};
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    const auto event = nlohmann::json::parse(std::string(R"({"id":1,"kind":)") + kind +
                                             R"(,"path":"/app/conversations/1"})");
    const auto on = eventNotification(event, "7:42", "http://127.0.0.1:8080", true);
    const auto off = eventNotification(event, "7:42", "http://127.0.0.1:8080", false);
    ASSERT_TRUE(on && off);
    EXPECT_EQ(on->content.critical, std::string(kind) == R"("new_chat")");
    EXPECT_FALSE(off->content.critical);
  }
}

// The switch is read when an event is posted, so choosing it does not alter earlier posts. Event
// 101 goes out with it off, 102 with it on and 103 with it off again. It is then turned on once
// more for the test alert, which is still not critical: false, true, false, false.
TEST(KeepNewChatsOnScreenPosts, TakesEffectFromTheNextNewChatAndSparesTheTestAlert) {
  ControllerHarness h;
  h.followDesk();
  auto& item = h.appMenu().itemFor(Command::KeepNewChatsOnScreen);
  h.check(answerWithEvent(R"("kind":"new_chat")"));
  item.choose();
  h.check(R"({"account_id":7,"user_id":42,"latest":102,"events":[{"id":102,"kind":"new_chat",)"
          R"("path":"/app/conversations/10"}]})");
  item.choose();
  h.check(R"({"account_id":7,"user_id":42,"latest":103,"events":[{"id":103,"kind":"new_chat",)"
          R"("path":"/app/conversations/11"}]})");
  item.choose();
  h.app->testAlert();
  h.fake.notifications.answerSettings(AuthorizationStatus::Authorized,
                                      NotificationSetting::Enabled);
  h.fake.runLoop.drain();

  std::vector<bool> critical;
  for (const auto& added : h.fake.notifications.added) {
    critical.push_back(added.request.content.critical);
  }
  EXPECT_EQ(critical, (std::vector<bool>{false, true, false, false}));
}

}  // namespace
}  // namespace ruvu::fake
