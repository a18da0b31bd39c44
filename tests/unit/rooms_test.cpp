// Each room of the controller built on its own: the record, the fake platform and a
// mediator that records the room's questions, with no RuvuApp around it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "alerts/notification_controls.h"
#include "alerts/presenter.h"
#include "checking/checker.h"
#include "ground/record.h"
#include "support/fake_platform.h"
#include "window/page_keeper.h"

namespace ruvu {
namespace {

using platform::AuthorizationStatus;
using platform::NotificationSetting;

// Every mediator's calls, in order, as one log.
class RecordingMediator final : public Checker::Mediator,
                                public PageKeeper::Mediator,
                                public NotificationControls::Mediator,
                                public Presenter::Mediator {
 public:
  // Logs the call, then copies the authorization alone into the record, and only for a test that
  // set applySettingsTo. Otherwise the record keeps the status the test gave it.
  void notificationSettingsRead(const platform::NotificationSettings& settings) override {
    calls.push_back("settingsRead");
    if (applySettingsTo != nullptr) {
      applySettingsTo->authorization = settings.authorizationStatus;
    }
  }
  void notificationRefused() override { calls.emplace_back("refused"); }
  void pageMayBeHung() override { calls.emplace_back("mayBeHung"); }
  void countChanged() override { calls.emplace_back("countChanged"); }
  void checkNow() override { calls.emplace_back("checkNow"); }
  void pageLoaded() override { calls.emplace_back("pageLoaded"); }
  void showWindow() override { calls.emplace_back("showWindow"); }
  void pageHoldsConnections() override { calls.emplace_back("holdsConnections"); }
  void openConversation(const std::string& path) override { calls.push_back("open " + path); }
  // Answers without logging, so tests that compare the whole of calls need no entry for this
  // question.
  bool bannersHeld() override { return holdsBanners; }

  std::vector<std::string> calls;
  RuvuRecord* applySettingsTo = nullptr;  // set to let settings read reach the record
  bool holdsBanners = false;              // the desktop's Do Not Disturb, as answered
};

constexpr const char* kDesk = "http://127.0.0.1:8080";

struct RoomFixture : ::testing::Test {
  // Gives each test a record with a desk address, a page already under that address, and
  // notifications switched on and authorized. A test then changes only the fields its case is
  // about.
  RoomFixture() {
    record.base = boost::urls::url(kDesk);
    auto web =
        std::make_shared<fake::FakeWebView>(fake.log, std::weak_ptr<platform::WebViewDelegate>());
    web->currentURL = std::string(kDesk) + "/app";
    // The plain pointer is taken before the move below, which leaves the local shared pointer
    // empty.
    web_ = web.get();
    record.web = std::move(web);
    record.notificationsOn = true;
    record.authorization = AuthorizationStatus::Authorized;
  }

  fake::FakeWebView& web() const { return *web_; }

  // Members are destroyed in reverse order, so the platform outlives the record and the web view
  // in it, which was built with this platform's log.
  fake::FakePlatform fake;
  RuvuRecord record;
  RecordingMediator mediator;

 private:
  // Does not own the view: record.web does, so web() is valid only while the record keeps that
  // same view.
  fake::FakeWebView* web_ = nullptr;
};

using CheckerRoom = RoomFixture;

TEST_F(CheckerRoom, ACheckUnansweredForFifteenSecondsAsksOnceWhetherThePageIsHung) {
  const auto checker = std::make_shared<Checker>(record, fake.platform, mediator);
  checker->poll();
  // The timer that poll() has just made, which measures how long the page's script goes
  // unanswered.
  const auto& watch = *fake.runLoop.timers.back();
  EXPECT_EQ(watch.interval, std::chrono::milliseconds(15'000));
  EXPECT_TRUE(mediator.calls.empty());
  watch.fire();
  watch.fire();  // a repeating timer: it goes off once, then stops
  EXPECT_EQ(mediator.calls, (std::vector<std::string>{"mayBeHung"}));
  // The script's own time-out arrives after the question was asked, and the log must stay at one
  // entry.
  web().answerScript(platform::ScriptError{.timedOut = true});
  EXPECT_EQ(mediator.calls, (std::vector<std::string>{"mayBeHung"})) << "a time-out asks nothing";
}

TEST_F(CheckerRoom, ARefusedPostIsReportedOnceTheBatchSettlesAndOnlyAcceptedOnesCount) {
  record.identity = "7:42";
  // The answer below comes from account 7 and user 42, matching the identity "7:42". Its events
  // 101 and 102 both lie above cursor 100, so both are posted.
  record.cursor = 100;
  const auto checker = std::make_shared<Checker>(record, fake.platform, mediator);
  checker->poll();
  web().answerScript(
      R"({"account_id":7,"user_id":42,"latest":102,"events":[)"
      R"({"id":101,"path":"/app/conversations/1"},{"id":102,"path":"/app/conversations/2"}]})");
  ASSERT_EQ(fake.notifications.added.size(), 2U);
  // Post 0 succeeds, as no error is given, and post 1 fails. Both need an answer before the batch
  // settles, and the results reach the mediator only when the run loop drains.
  fake.notifications.answerAdd(0, std::nullopt);
  fake.notifications.answerAdd(1, platform::NotificationError{.localizedDescription = "no"});
  EXPECT_TRUE(mediator.calls.empty()) << "reported before the loop ran the answers";
  fake.runLoop.drain();
  EXPECT_EQ(mediator.calls, (std::vector<std::string>{"countChanged", "refused"}))
      << "the one accepted post is counted and shown, once the batch settles";
  // Two events were posted and one was refused, so the count and the badge stand at 1, not 2.
  EXPECT_EQ(record.notified, 1);
  EXPECT_EQ(fake.application.badge, 1);
}

TEST_F(CheckerRoom, EventsWaitForTheSettingsWhenTheDesktopHadNotAllowedThemYet) {
  record.identity = "7:42";
  record.cursor = 100;
  record.authorization = AuthorizationStatus::NotDetermined;
  // Lets the answer below turn the record's NotDetermined into Authorized while the mediator is
  // being called, so the waiting event can be posted afterwards.
  mediator.applySettingsTo = &record;
  const auto checker = std::make_shared<Checker>(record, fake.platform, mediator);
  checker->poll();
  web().answerScript(R"({"account_id":7,"user_id":42,"latest":101,"events":[)"
                     R"({"id":101,"path":"/app/conversations/1"}]})");
  EXPECT_TRUE(fake.notifications.added.empty());
  fake.notifications.answerSettings(AuthorizationStatus::Authorized, NotificationSetting::Enabled);
  fake.runLoop.drain();
  // No countChanged appears, because the post has been handed over but not yet answered.
  EXPECT_EQ(mediator.calls, (std::vector<std::string>{"settingsRead"}));
  EXPECT_EQ(fake.notifications.added.size(), 1U);
}

TEST_F(CheckerRoom, AnAnswerForADestroyedCheckerIsDropped) {
  auto checker = std::make_shared<Checker>(record, fake.platform, mediator);
  checker->poll();
  // Drops the test's only reference while the script is still unanswered. The record keeps the web
  // view, so the answer can still arrive after the checker has gone.
  checker.reset();
  web().answerScript(R"({"account_id":7,"user_id":42,"latest":100})");
  // The identity was empty from the start and the answer names account 7 and user 42, so a value
  // here would show that the answer had been used.
  EXPECT_FALSE(record.identity.has_value());
}

using PageKeeperRoom = RoomFixture;

TEST_F(PageKeeperRoom, AFinishedDeskPageAsksForACheck) {
  const auto pages = std::make_shared<PageKeeper>(record, fake.platform, mediator);
  // Stands for a check that was under way when the page was replaced. If the flag stayed set after
  // the load, timer ticks would go on finding a check in flight.
  record.pollInFlight = true;
  pages->didFinishNavigation();
  EXPECT_FALSE(record.pollInFlight);
  EXPECT_EQ(mediator.calls, (std::vector<std::string>{"pageLoaded"}));
}

TEST_F(PageKeeperRoom, AnAcceptedAddressShowsTheWindowAndLoadsTheNewDesk) {
  const auto pages = std::make_shared<PageKeeper>(record, fake.platform, mediator);
  // Queued before connection() because the dialog takes its answer during that call: the window is
  // already asked for when it returns.
  fake.alerts.answers.push_back(
      {.button = platform::kAlertFirstButton, .fieldText = "https://desk.example.com"});
  pages->connection();
  EXPECT_EQ(mediator.calls, (std::vector<std::string>{"showWindow"}));
  EXPECT_TRUE(web().loads.empty()) << "the previous desk's data goes first";
  // Loading waits for this completion. The new desk's page is then the typed address with /app
  // added.
  web().finishClearing();
  ASSERT_FALSE(web().loads.empty());
  EXPECT_EQ(web().loads.back(), "https://desk.example.com/app");
}

TEST_F(PageKeeperRoom, AHungPageThatStillAnswersIsLeftAlone) {
  const auto pages = std::make_shared<PageKeeper>(record, fake.platform, mediator);
  // The page is sent a script, and its reply decides: an answer leaves the process running, while
  // a time-out ends it.
  pages->askIfHung();
  web().answerScript("here");
  EXPECT_EQ(web().terminated, 0);
  pages->askIfHung();
  web().answerScript(platform::ScriptError{.timedOut = true});
  // The count covers both rounds, so 1 means that only the second one ended the page.
  EXPECT_EQ(web().terminated, 1);
}

using ControlsRoom = RoomFixture;

TEST_F(ControlsRoom, AGrantedPermissionAsksForACheckAfterTheLoopRuns) {
  // The fixture starts with notifications on, so they are switched off first to make toggle() ask
  // for permission.
  record.notificationsOn = false;
  const auto controls = std::make_shared<NotificationControls>(record, fake.platform, mediator);
  controls->toggle();
  fake.notifications.answerAuthorization(true);
  EXPECT_TRUE(mediator.calls.empty());
  fake.runLoop.drain();
  EXPECT_TRUE(record.notificationsOn);
  EXPECT_EQ(mediator.calls, (std::vector<std::string>{"checkNow"}));
}

using PresenterRoom = RoomFixture;

TEST_F(PresenterRoom, AClickOpensItsConversationOnlyFromTheDeskInUse) {
  const struct {
    const char* origin;
    bool opens;
  } cases[] = {{kDesk, true}, {"http://127.0.0.1:9090", false}, {"", false}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.origin);
    // The mediator is shared by all rows, so without this the path opened by the first row would
    // still be in the log for the second.
    mediator.calls.clear();
    const auto presenter = std::make_shared<Presenter>(record, fake.platform, mediator);
    // The path is the same in each row, so the origin alone decides. Another port on the same host
    // counts as another desk, and an empty origin matches none.
    presenter->didReceiveNotificationResponse(
        {{"path", std::string("/app/conversations/5")}, {"origin", std::string(row.origin)}});
    EXPECT_TRUE(mediator.calls.empty()) << "opened inside the center's call";
    fake.runLoop.drain();
    EXPECT_EQ(mediator.calls, row.opens ? std::vector<std::string>{"open /app/conversations/5"}
                                        : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace ruvu
