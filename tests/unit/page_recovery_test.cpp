#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ground/texts.h"
#include "support/controller_fixture.h"

namespace ruvu::fake {
namespace {

constexpr const char* kBaseline = R"({"account_id":7,"user_id":42,"latest":100})";
constexpr const char* kSteady = R"({"account_id":7,"user_id":42,"latest":101,"events":[
  {"id":101,"kind":"new_chat","path":"/app/conversations/5","customer":"Ana"}]})";

class Recovery : public ControllerTest {
 protected:
  // A started controller whose first load of the desk failed: no page was ever committed.
  void startWithoutPage() {
    startOnLocalDesk();
    web().currentURL.reset();
    web().committed = false;
    app->didFailProvisionalNavigation();
    web().loads.clear();
  }
  void tick() const { fake.runLoop.timers.at(0)->fire(); }
  // The ticks (counted from 1) among the next `count` at which the desk was loaded again.
  std::vector<int> reloadTicks(int count) {
    std::vector<int> at;
    for (int n = 1; n <= count; ++n) {
      const auto before = web().loads.size();
      tick();
      if (web().loads.size() != before) {
        at.push_back(n);
        app->didFailProvisionalNavigation();  // the desk is still down
      }
    }
    return at;
  }
  void commitDeskPage() {
    web().committed = true;
    showPage();
    app->didFinishNavigation();
  }
};

TEST_F(Recovery, AMissingPageIsReloadedOnTheTimerWithABackOffOfAtMostThirtySeconds) {
  startWithoutPage();
  EXPECT_EQ(statusText(), texts::kUnavailable);
  // Waits of one, two, then three ticks (10, 20, 30 s), and never longer.
  EXPECT_EQ(reloadTicks(15), (std::vector<int>{1, 3, 6, 9, 12, 15}));
  for (const auto& load : web().loads) EXPECT_EQ(load, "http://127.0.0.1:8080/app");
  EXPECT_TRUE(web().scripts.empty()) << "no check runs without a desk page";
}

TEST_F(Recovery, TheDeskComingBackIsCheckedAndTheBackOffStartsOver) {
  startWithoutPage();
  reloadTicks(9);
  commitDeskPage();
  ASSERT_EQ(web().scripts.size(), 1U) << "a committed desk page is checked at once";
  web().answerScript(kBaseline);
  EXPECT_EQ(statusText(), texts::kConnected);

  // Lost again (the page left for about:blank): the back-off starts again from one tick.
  web().currentURL = "about:blank";
  web().loads.clear();
  EXPECT_EQ(reloadTicks(4), (std::vector<int>{1, 2, 4}));
}

TEST_F(Recovery, ALoadStillUnderWayIsLeftAloneUntilItsOwnTimeLimit) {
  startWithoutPage();
  tick();
  ASSERT_EQ(web().loads.size(), 1U);
  // No answer to that load (neither finish nor failure) for five more ticks: left alone.
  for (int n = 0; n < 5; ++n) tick();
  EXPECT_EQ(web().loads.size(), 1U);
  tick();  // sixty seconds after it started, it is given up and tried again
  EXPECT_EQ(web().loads.size(), 2U);
}

TEST_F(Recovery, AWakeOrTheNetworkComingBackReloadsAtOnce) {
  startWithoutPage();
  fake.workspace.wakeObservers.at(0)();
  EXPECT_EQ(web().loads.size(), 1U);
  app->didFailProvisionalNavigation();

  fake.workspace.networkObservers.at(0)(false);
  EXPECT_EQ(web().loads.size(), 1U) << "the network going away loads nothing";
  fake.workspace.networkObservers.at(0)(true);
  EXPECT_EQ(web().loads.size(), 2U);

  // With a desk page shown, the network coming back checks at once instead.
  commitDeskPage();
  web().answerScript(kBaseline);
  const auto loads = web().loads.size();
  fake.workspace.networkObservers.at(0)(true);
  EXPECT_EQ(web().loads.size(), loads);
  EXPECT_EQ(web().pendingScripts.size(), 1U);
}

TEST_F(Recovery, TheWebProcessDyingShowsUnavailableAndReloadsButACrashLoopBacksOff) {
  followDesk();
  tick();  // a check goes out and is lost with the process
  ASSERT_TRUE(app->pollInFlight);

  web().currentURL.reset();
  web().committed = false;
  app->webProcessTerminated();
  EXPECT_FALSE(app->pollInFlight);
  EXPECT_EQ(statusText(), texts::kUnavailable);
  EXPECT_EQ(web().loads.size(), 2U) << "reloaded at once";

  commitDeskPage();
  web().answerScript(kBaseline);  // the check lost with the process, answered late
  web().answerScript(kBaseline);
  EXPECT_EQ(statusText(), texts::kConnected);

  // Two more deaths within the minute make three: the third waits for the timer.
  web().committed = false;
  web().currentURL.reset();
  app->webProcessTerminated();
  EXPECT_EQ(web().loads.size(), 3U);
  app->webProcessTerminated();
  EXPECT_EQ(web().loads.size(), 3U) << "a crash loop is not reloaded at once";
  tick();
  tick();
  EXPECT_EQ(web().loads.size(), 3U);
  tick();
  EXPECT_EQ(web().loads.size(), 4U) << "but within thirty seconds";
}

TEST_F(Recovery, AFailureAfterTheCommitIsReportedOnlyWhenItLeavesNoDeskPage) {
  followDesk();
  app->statusLabel->setText(texts::kConnected);
  app->didFailNavigation();
  EXPECT_EQ(statusText(), texts::kConnected);
  web().currentURL = "about:blank";
  app->didFailNavigation();
  EXPECT_EQ(statusText(), texts::kUnavailable);
}

class HeaderTruth : public Recovery {};

TEST_F(HeaderTruth, AMinuteOfChecksWithoutAUsableAnswerShowsUnavailableUntilTheNextOne) {
  const std::pair<const char*, platform::ScriptResult> failures[] = {
      {"script error", platform::ScriptError{"TypeError: Load failed"}},
      {"server error", platform::ScriptValue{R"({"status":500})"}},
      {"forbidden", platform::ScriptValue{R"({"status":403})"}},
      {"sign-in page as HTML", platform::ScriptValue{"<!doctype html><title>Sign in</title>"}},
      {"empty body", platform::ScriptValue{""}},
      {"not a text", platform::ScriptValue{}},
  };
  for (const auto& [name, failure] : failures) {
    SCOPED_TRACE(name);
    ControllerHarness h;
    h.followDesk();
    h.app->statusLabel->setText(texts::kConnected);
    const auto failOnce = [&] {
      h.fake.runLoop.timers.at(0)->fire();
      h.web().answerScript(failure);
    };
    // The last usable answer came at tick 0: five failed checks later it is 50 s old.
    for (int n = 0; n < 5; ++n) failOnce();
    EXPECT_EQ(h.statusText(), texts::kConnected) << "under a minute is not yet unavailable";
    failOnce();
    EXPECT_EQ(h.statusText(), texts::kUnavailable) << "a minute after the last usable answer";
    failOnce();
    EXPECT_EQ(h.statusText(), texts::kUnavailable);

    h.fake.runLoop.timers.at(0)->fire();
    h.web().answerScript(kSteady);
    EXPECT_EQ(h.statusText(), texts::kConnected);
    EXPECT_EQ(h.fake.notifications.added.size(), 1U) << "the event is still notified";
  }
}

TEST_F(HeaderTruth, ACheckThatTimesOutAMinuteAfterTheLastAnswerShowsUnavailableAtOnce) {
  followDesk();
  app->statusLabel->setText(texts::kConnected);
  tick();  // the next check goes out at once and is never answered
  ASSERT_EQ(web().pendingScripts.size(), 1U);
  for (int n = 0; n < 5; ++n) tick();
  EXPECT_EQ(web().pendingScripts.size(), 1U) << "no second check while the first is out";
  tick();  // sixty seconds after it was asked, its own time limit gives it up
  web().answerScript(
      platform::ScriptError{.message = "The script did not answer in time", .timedOut = true});
  EXPECT_EQ(statusText(), texts::kUnavailable) << "no usable answer for over a minute";
}

TEST_F(HeaderTruth, TheMinuteRunsFromTheFirstCheckWhenNoneWasEverUsable) {
  startOnLocalDesk();
  app->statusLabel->setText(texts::kConnected);
  // The first check is asked at tick 1; sixty seconds later, at tick 7, the desk is
  // unavailable.
  for (int n = 1; n <= 7; ++n) {
    tick();
    web().answerScript(R"({"status":502})");
    EXPECT_EQ(statusText(), n < 7 ? texts::kConnected : texts::kUnavailable) << "tick " << n;
  }
}

TEST_F(HeaderTruth, ASignInAnswerIsUsableAndKeepsItsOwnText) {
  followDesk();
  for (int n = 0; n < 5; ++n) {
    tick();
    web().answerScript(R"({"status":503})");
  }
  tick();
  web().answerScript(R"({"status":401})");
  EXPECT_EQ(statusText(), texts::kSignInToReceive);
  for (int n = 0; n < 5; ++n) {
    tick();
    web().answerScript(R"({"status":503})");
  }
  EXPECT_EQ(statusText(), texts::kSignInToReceive) << "the minute starts over at a usable answer";
}

TEST_F(HeaderTruth, AUsableAnswerClearsAFailedLoadButNotOtherTexts) {
  followDesk();
  app->didFailProvisionalNavigation();
  EXPECT_EQ(statusText(), texts::kUnavailable);
  tick();
  web().answerScript(kSteady);
  EXPECT_EQ(statusText(), texts::kConnected) << "a steady answer clears it, not only a baseline";

  app->statusLabel->setText("Test alert sent");
  tick();
  web().answerScript(R"({"account_id":7,"user_id":42,"latest":101,"events":[]})");
  EXPECT_EQ(statusText(), "Test alert sent") << "other texts keep their own rules";
}

class HungPage : public Recovery {};

// The watch the newest check started: it goes off once that check has been out for
// fifteen seconds.
const FakeTimer& checkWatch(ControllerHarness& h) {
  const FakeTimer& watch = *h.fake.runLoop.timers.back();
  EXPECT_EQ(watch.interval, std::chrono::milliseconds(15'000));
  EXPECT_TRUE(watch.scheduled);
  return watch;
}

TEST_F(HungPage, ACheckLeftUnansweredForFifteenSecondsAsksTheWebProcessAtOnce) {
  struct Case {
    const char* name;
    bool answered;       // the check was answered before its watch went off
    bool newerCheck;     // a finished load cleared it and a newer check went out first
    bool responsive;     // what the engine says of the web process
    bool waitingOnUser;  // the page's dialog, or the print dialog, is open before the user
    int terminated;
    std::size_t scriptsOut;  // checks and questions still waiting
  };
  const Case cases[] = {
      {"unanswered, the engine calls it hung", false, false, false, false, 1, 1},
      {"unanswered, the engine still calls it answering", false, false, true, false, 0, 2},
      {"answered in time", true, false, false, false, 0, 0},
      {"replaced by a newer check", false, true, false, false, 0, 2},
      {"unanswered while the page waits on the user", false, false, false, true, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerHarness h;
    h.followDesk();
    h.web().responsive = c.responsive;
    h.web().waitingOnUser = c.waitingOnUser;
    h.fake.runLoop.timers.at(0)->fire();
    ASSERT_EQ(h.web().pendingScripts.size(), 1U);
    // The watch's own tick, kept so that it can go off even after its timer is gone.
    const auto goOff = checkWatch(h).tick;
    if (c.answered) h.web().answerScript(kSteady);
    if (c.newerCheck) h.app->didFinishNavigation();
    goOff();
    EXPECT_EQ(h.web().terminated, c.terminated);
    EXPECT_EQ(h.web().pendingScripts.size(), c.scriptsOut);
  }
}

// A check that merely timed out, with no watch gone off, asks nothing: the question is put
// once, by the watch.
TEST_F(HungPage, TimedOutChecksAloneDoNotEndTheProcess) {
  ControllerHarness h;
  h.followDesk();
  h.web().responsive = false;
  for (int n = 0; n < 4; ++n) {
    h.fake.runLoop.timers.at(0)->fire();
    h.web().answerScript(platform::ScriptError{.timedOut = true});
  }
  EXPECT_EQ(h.web().terminated, 0);
}

// The engine only notices a hung process while it waits on it, so a process it still calls
// responsive is asked with a script of its own: one left unanswered is ended.
TEST_F(HungPage, AProcessTheEngineStillCallsResponsiveIsAskedAndEndedWhenItDoesNotAnswer) {
  const platform::ScriptError timeout{.message = "The script did not answer in time",
                                      .timedOut = true};
  struct Case {
    const char* name;
    platform::ScriptResult answer;  // to the question put to the process
    bool diedMeanwhile;             // the process died (and a new one came) before the answer
    bool askedTheUser;              // the page put a question to the user meanwhile
    int terminated;
  };
  const Case cases[] = {
      {"unanswered", timeout, false, false, 1},
      {"answered", platform::ScriptValue{"here"}, false, false, 0},
      {"failed at once", platform::ScriptError{.message = "no page", .timedOut = false}, false,
       false, 0},
      {"unanswered by a process that died meanwhile", timeout, true, false, 0},
      {"unanswered while the page waits on the user", timeout, false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerHarness h;
    h.followDesk();
    h.fake.runLoop.timers.at(0)->fire();
    checkWatch(h).fire();
    h.web().answerScript(timeout);  // the check itself, at its own limit
    ASSERT_EQ(h.web().pendingScripts.size(), 1U);
    const auto question = h.web().scripts.back();
    EXPECT_EQ(h.web().scriptTimeLimits.back(), std::chrono::seconds(5));
    EXPECT_EQ(question.find("fetch"), std::string::npos) << "it asks the process, not the desk";
    if (c.diedMeanwhile) h.app->webProcessTerminated();
    h.web().waitingOnUser = c.askedTheUser;
    h.web().answerScript(c.answer);
    EXPECT_EQ(h.web().terminated, c.terminated);
  }
}

// A page whose own requests (event streams, long polls) hold every connection the engine
// opens to the desk leaves the check's request waiting behind them: the page still answers
// the question put to it, and the check is given up.
class HeldConnections : public HungPage {
 protected:
  // A followed desk whose next check is left out, and the page asked, after fifteen
  // seconds, with `underWay` as the page's requests under way.
  static void checkLeftOut(ControllerHarness& h, std::vector<std::string> underWay) {
    h.web().underWay = std::move(underWay);
    h.fake.runLoop.timers.at(0)->fire();
    checkWatch(h).fire();
    ASSERT_EQ(h.web().pendingScripts.size(), 2U);
    h.web().pendingScripts.pop_front();  // the check stays out; the question is next
  }
  static std::vector<std::string> streams(const std::string& origin, int count) {
    std::vector<std::string> addresses;
    for (int n = 0; n < count; ++n)
      addresses.push_back(origin + "/app/stream?" + std::to_string(n));
    return addresses;
  }
  static bool stopsThePageFirst(const std::string& script) {
    return script.starts_with("window.stop();");
  }
};

TEST_F(HeldConnections, SixRequestsToTheDeskAreSaidAndEveryLaterCheckStopsThemFirst) {
  auto fiveAndOneElsewhere = streams("http://127.0.0.1:8080", 5);
  fiveAndOneElsewhere.push_back("https://cdn.example.com/app/stream");
  struct Case {
    const char* name;
    std::vector<std::string> underWay;
    bool holds;
  };
  const Case cases[] = {
      {"six to the desk", streams("http://127.0.0.1:8080", 6), true},
      {"five to the desk, one elsewhere", fiveAndOneElsewhere, false},
      {"six to another port of the desk's host", streams("http://127.0.0.1:8081", 6), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerHarness h;
    h.followDesk();
    checkLeftOut(h, c.underWay);
    h.web().answerScript("here");  // the page answers
    EXPECT_EQ(h.web().terminated, 0);
    EXPECT_EQ(h.statusText(), c.holds ? texts::kPageHoldsConnections : texts::kConnected);
    // The next tick asks again at once when the check was given up, and not otherwise.
    const auto scripts = h.web().scripts.size();
    h.fake.runLoop.timers.at(0)->fire();
    ASSERT_EQ(h.web().scripts.size(), scripts + (c.holds ? 1 : 0));
    if (!c.holds) continue;
    EXPECT_TRUE(stopsThePageFirst(h.web().scripts.back()));
    EXPECT_NE(h.web().scripts.back().find("fetch"), std::string::npos);
    // Answered: the check went through, and the header still says why it had to cut in.
    h.web().pendingScripts.pop_back();
    h.app->pollInFlight = false;
    // The page lets go of them: checks are plain again and the header says so.
    h.web().underWay.clear();
    h.fake.runLoop.timers.at(0)->fire();
    EXPECT_FALSE(stopsThePageFirst(h.web().scripts.back()));
    EXPECT_EQ(h.statusText(), texts::kConnected);
  }
}

TEST_F(HeldConnections, APageFoundHoldingThemAgainIsReloadedOnlyWhileTheAgentIsAway) {
  struct Case {
    const char* name;
    bool visible;
    bool active;
    bool reloaded;
  };
  const Case cases[] = {
      {"window in front", true, true, false},
      {"window behind another", true, false, true},
      {"window hidden", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerHarness h;
    h.followDesk();
    h.window().visible = c.visible;
    h.window().active = c.active;
    const auto held = streams("http://127.0.0.1:8080", 6);
    const auto loads = h.web().loads.size();
    checkLeftOut(h, held);
    h.web().answerScript("here");
    EXPECT_EQ(h.web().loads.size(), loads) << "found once, the checks cut in first";
    // Cutting in did not free them: the next check is left out too.
    checkLeftOut(h, held);
    EXPECT_TRUE(stopsThePageFirst(h.web().scripts.at(h.web().scripts.size() - 2)));
    h.web().answerScript("here");
    EXPECT_EQ(h.web().loads.size(), loads + (c.reloaded ? 1U : 0U));
    EXPECT_EQ(h.web().terminated, 0);
  }
}

}  // namespace
}  // namespace ruvu::fake
