#include <gtest/gtest.h>

#include "support/controller_fixture.h"

namespace ruvu::fake {
namespace {

using platform::AuthorizationStatus;
using platform::NotificationError;
using platform::NotificationSetting;

const std::string kThreeEvents = R"({"account_id":7,"user_id":42,"latest":103,"events":[
    {"id":101,"path":"/app/conversations/1"},{"id":102,"path":"/app/conversations/2"},
    {"id":103,"path":"/app/conversations/3"}]})";

class OverlappingChecks : public ControllerTest {};

TEST_F(OverlappingChecks, AnOlderAnswerLeavesTheNewerCheckOut) {
  followDesk();
  app->poll();
  app->woke();  // a second check while the first is out
  ASSERT_EQ(web().pendingScripts.size(), 2U);
  const auto started = web().scripts.size();

  web().answerScript(R"({"account_id":7,"user_id":42,"latest":100,"events":[]})");
  EXPECT_TRUE(app->pollInFlight) << "the newer check is still out";
  app->poll();
  EXPECT_EQ(web().scripts.size(), started) << "no third check while the newer one is out";

  web().answerScript(R"({"account_id":7,"user_id":42,"latest":100,"events":[]})");
  EXPECT_FALSE(app->pollInFlight);
  app->poll();
  EXPECT_EQ(web().scripts.size(), started + 1);
}

TEST_F(OverlappingChecks, BothAnswersWithTheSameEventsPostThemOnce) {
  followDesk();
  app->poll();
  app->woke();
  web().answerScript(kThreeEvents);
  web().answerScript(kThreeEvents);
  EXPECT_EQ(fake.notifications.added.size(), 3U);
  EXPECT_EQ(app->cursor, 103);
}

class AcceptedPosts : public ControllerTest {};

TEST_F(AcceptedPosts, OnlyWhatTheDesktopAcceptedIsCountedOncePerAnswer) {
  followDesk();
  check(kThreeEvents);
  ASSERT_EQ(fake.notifications.added.size(), 3U);
  for (const auto& added : fake.notifications.added) ASSERT_TRUE(added.done);
  EXPECT_EQ(app->notified, 0) << "nothing is counted before the desktop answers";

  fake.notifications.answerAdd(0, std::nullopt);
  fake.notifications.answerAdd(1, NotificationError{"refused"});
  fake.runLoop.drain();
  EXPECT_EQ(app->notified, 0) << "the count waits for every post of the answer";
  EXPECT_TRUE(fake.callsStartingWith("statusItem.setButtonTitle").empty());

  fake.notifications.answerAdd(2, std::nullopt);
  fake.runLoop.drain();
  EXPECT_EQ(app->notified, 2);
  EXPECT_EQ(fake.callsStartingWith("statusItem.setButtonTitle"),
            (std::vector<std::string>{R"(statusItem.setButtonTitle(" 2"))"}));
  EXPECT_EQ(fake.application.badge, 2);
  EXPECT_EQ(fake.notifications.settingsWaiting.size(), 1U)
      << "a refusal has the desktop's state read again";
}

TEST_F(AcceptedPosts, DoNotDisturbHoldsNoEventBack) {
  followDesk();
  app->updatePermission();
  fake.notifications.answerSettings({.authorizationStatus = AuthorizationStatus::Authorized,
                                     .soundSetting = NotificationSetting::Enabled,
                                     .doNotDisturb = true});
  fake.runLoop.drain();
  ASSERT_EQ(app->alertLabel->text(), "● Do Not Disturb · banners held by the desktop");
  check(kThreeEvents);
  ASSERT_EQ(fake.notifications.added.size(), 3U) << "the desktop keeps them in its list";
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(app->willPresentNotification(fake.notifications.added[i].request.identifier),
              kPresentationOptions);
    fake.notifications.answerAdd(i, std::nullopt);
  }
  fake.runLoop.drain();
  EXPECT_EQ(app->notified, 3);
  EXPECT_EQ(fake.application.badge, 3);
}

TEST_F(AcceptedPosts, AnAnswerWhosePostsAllFailCountsNothing) {
  followDesk();
  check(kThreeEvents);
  for (std::size_t i = 0; i < 3; ++i) fake.notifications.answerAdd(i, NotificationError{"no"});
  fake.runLoop.drain();
  EXPECT_EQ(app->notified, 0);
  EXPECT_TRUE(fake.callsStartingWith("statusItem.setButtonTitle").empty());
  EXPECT_TRUE(fake.callsStartingWith("application.setBadge").empty());
}

TEST_F(AcceptedPosts, TheDesktopIsReadAgainBeforeEventsArePassedOver) {
  struct Case {
    const char* name;
    AuthorizationStatus known;
    AuthorizationStatus readAgain;
    std::size_t posted;
  };
  const Case cases[] = {
      {"allowed again", AuthorizationStatus::Denied, AuthorizationStatus::Authorized, 3},
      {"still blocked", AuthorizationStatus::Denied, AuthorizationStatus::Denied, 0},
      {"first read", AuthorizationStatus::NotDetermined, AuthorizationStatus::Authorized, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerHarness h;
    h.followDesk();
    h.app->authorization = c.known;
    h.check(kThreeEvents);
    EXPECT_TRUE(h.fake.notifications.added.empty());
    EXPECT_EQ(h.app->cursor, 103);
    ASSERT_EQ(h.fake.notifications.settingsWaiting.size(), 1U);
    h.fake.notifications.answerSettings(c.readAgain, NotificationSetting::Enabled);
    h.fake.runLoop.drain();
    EXPECT_EQ(h.app->authorization, c.readAgain);
    EXPECT_EQ(h.fake.notifications.added.size(), c.posted);
  }

  // Switched off in the program: nothing is read, the events pass over.
  followDesk();
  app->notificationsOn = false;
  app->authorization = AuthorizationStatus::Denied;
  check(kThreeEvents);
  EXPECT_TRUE(fake.notifications.settingsWaiting.empty());
  EXPECT_TRUE(fake.notifications.added.empty());
}

TEST_F(AcceptedPosts, AReadThatReturnsAfterTheIdentityChangedPostsNothing) {
  followDesk();
  app->authorization = AuthorizationStatus::Denied;
  check(kThreeEvents);
  check(R"({"account_id":8,"user_id":1,"latest":5})");  // another person signed in
  fake.notifications.answerSettings(AuthorizationStatus::Authorized, NotificationSetting::Enabled);
  fake.runLoop.drain();
  EXPECT_TRUE(fake.notifications.added.empty());
}

}  // namespace
}  // namespace ruvu::fake
