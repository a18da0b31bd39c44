// The ways back to the window and to what it holds: the close rule with and without a tray
// (the window minimised where there is none, and following a tray that comes or goes), and
// the unseen count in the window's title, cleared with the tray's label and the badge.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ground/identity.h"
#include "support/controller_fixture.h"
#include "window/desk_window.h"

namespace ruvu {
namespace {

using fake::ControllerTest;

// Held as a std::string so that the expected titles below can be built with +, which two plain
// character literals would not allow.
const std::string kName = identity::kProgramName;

// Zero and negative counts both give the bare name, and a large count is written out in full: 1000
// gives "(1000) " before the name, with no cap or separator.
TEST(WindowTitle, TheCountLeadsTheNameWhileThereIsOne) {
  const struct {
    std::int64_t unseen;
    std::string title;
  } cases[] = {
      {0, kName},
      {-1, kName},
      {1, "(1) " + kName},
      {12, "(12) " + kName},
      {1000, "(1000) " + kName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unseen);
    EXPECT_EQ(windowTitle(c.unseen), c.title);
  }
}

class CloseRule : public ControllerTest {};

// An unanswered tray query counts as no tray, so closing minimises rather than hiding a window
// that might have no icon to bring it back.
TEST_F(CloseRule, HidesToATrayAndMinimisesWithoutOne) {
  const struct {
    const char* name;
    std::optional<bool> tray;
    bool hidden;
  } cases[] = {
      {"a tray", true, true},
      {"no tray", false, false},
      {"not known yet", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case, because the tray's state has to be in place before start() and
    // must not carry over from the case before.
    fake::ControllerHarness h;
    h.fake.statusHost.shown = c.tray;
    h.start();
    EXPECT_FALSE(h.window().clickClose()) << "the window is never destroyed";
    // A minimised window still counts as visible here, so both flags are the opposite of hidden.
    EXPECT_EQ(h.window().visible, !c.hidden);
    EXPECT_EQ(h.window().miniaturized, !c.hidden);
    EXPECT_FALSE(h.fake.application.terminated);
    EXPECT_FALSE(h.fake.runLoop.timers[0]->invalidated) << "the checks go on";
  }
}

TEST_F(CloseRule, FollowsATrayThatComesAndGoes) {
  start();
  window().clickClose();
  ASSERT_FALSE(window().visible);

  // The tray leaves while the window is hidden in it: the window comes back minimised.
  fake.statusHost.set(false);
  EXPECT_TRUE(window().visible);
  EXPECT_TRUE(window().miniaturized);
  EXPECT_FALSE(window().active) << "minimised, not brought forward";

  // Shown again first, so that the minimised state checked next comes from this close and not from
  // the tray leaving.
  app->showWindow();
  window().clickClose();
  EXPECT_TRUE(window().miniaturized) << "no tray: closing minimises";

  fake.statusHost.set(true);
  app->showWindow();
  window().clickClose();
  EXPECT_FALSE(window().visible) << "the tray is back: closing hides to it";
}

TEST_F(CloseRule, AShownWindowStaysAsItIsWhenTheTrayLeaves) {
  start();
  // Drops the calls logged during start(), so the empty check at the end covers only what the
  // tray's leaving caused.
  fake.log.clear();
  fake.statusHost.set(false);
  EXPECT_TRUE(window().visible);
  EXPECT_FALSE(window().miniaturized);
  EXPECT_TRUE(fake.callsStartingWith("window.").empty());
}

TEST_F(CloseRule, ABackgroundStartWithoutATrayShowsTheWindowMinimised) {
  fake.application.background = true;
  // Empty means the desktop has not answered yet; the later set() call delivers the answer.
  fake.statusHost.shown = std::nullopt;
  start();
  EXPECT_FALSE(window().visible) << "hidden until the desktop has said whether a tray is there";
  fake.statusHost.set(false);
  EXPECT_TRUE(window().visible);
  EXPECT_TRUE(window().miniaturized);
}

TEST_F(CloseRule, ABackgroundStartWithATrayStaysInIt) {
  fake.application.background = true;
  fake.statusHost.shown = std::nullopt;
  start();
  fake.statusHost.set(true);
  EXPECT_FALSE(window().visible);
}

class TitleCount : public ControllerTest {
 protected:
  void SetUp() override { followDesk(); }

  // Accepts each post not yet answered, then drains the run loop so that work queued by the
  // answers is done before the test looks at the title. An empty error means success.
  void accept() {
    for (std::size_t i = answered_; i < fake.notifications.added.size(); ++i) {
      fake.notifications.answerAdd(i, std::nullopt);
    }
    answered_ = fake.notifications.added.size();
    fake.runLoop.drain();
  }

  // Index of the first unanswered post. After three posts it is 3, so a second accept() starts at
  // the fourth and answers none twice.
  std::size_t answered_ = 0;
};

TEST_F(TitleCount, ShowsTheCountWithTheBadgeAndClearsWithIt) {
  check(R"({"account_id":7,"user_id":42,"latest":103,"events":[
      {"id":101,"path":"/app/conversations/1"},{"id":102,"path":"/app/conversations/2"},
      {"id":103,"path":"/app/conversations/3"}]})");
  EXPECT_EQ(window().title, kName) << "nothing counts before the desktop accepted the posts";
  accept();
  EXPECT_EQ(window().title, "(3) " + kName);
  EXPECT_EQ(fake.application.badge, 3);
  // The tray label carries a leading space before the number, and is an empty string when nothing
  // is unseen.
  EXPECT_EQ(statusItem().buttonTitle, " 3");

  window().clickClose();  // out of sight, the count stays
  EXPECT_EQ(window().title, "(3) " + kName);

  app->showWindow();
  EXPECT_EQ(window().title, kName);
  // A cleared badge is an absent value, not 0.
  EXPECT_EQ(fake.application.badge, std::nullopt);
  EXPECT_EQ(statusItem().buttonTitle, "");
}

TEST_F(TitleCount, ARefusedPostLeavesTheTitleAsItWas) {
  check(R"({"account_id":7,"user_id":42,"latest":101,"events":[
      {"id":101,"path":"/app/conversations/1"}]})");
  // Answered directly, since accept() can only report success. The refused event never enters the
  // count, so neither title nor badge changes.
  fake.notifications.answerAdd(0, platform::NotificationError{"refused"});
  fake.runLoop.drain();
  EXPECT_EQ(window().title, kName);
  EXPECT_EQ(fake.application.badge, std::nullopt);
}

TEST_F(TitleCount, TheAgentSwitchingToTheWindowClearsIt) {
  check(R"({"account_id":7,"user_id":42,"latest":101,"events":[
      {"id":101,"path":"/app/conversations/1"}]})");
  accept();
  ASSERT_EQ(window().title, "(1) " + kName);
  // Set before the callback, so the window is already the active one when the application learns
  // that it came forward. No showWindow() call is involved in this way of clearing.
  window().active = true;
  app->applicationDidBecomeActive();
  EXPECT_EQ(window().title, kName);
  EXPECT_EQ(fake.application.badge, std::nullopt);
}

}  // namespace
}  // namespace ruvu
