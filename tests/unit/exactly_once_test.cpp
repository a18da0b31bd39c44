/*
 * Checks that repeated, late or overlapping answers from the desk do not post an event again while
 * it is remembered. Two guards are exercised: an answer is dropped when the position or address it
 * was asked for is no longer the one held, and a bounded memory of event ids stops repeats inside
 * accepted answers. JSON answers are fed to the controller as script results, and the posts,
 * identity and cursor are then read back. The order of the answers matters, since an accepted one
 * changes what the next is judged against.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checking/exactly_once.h"
#include "support/controller_fixture.h"

namespace ruvu::fake {
namespace {

// An answer for 7:42 at `latest` with one valid event per id.
std::string answer(std::int64_t latest, const std::vector<std::int64_t>& ids,
                   const std::string& user = "42") {
  std::string events;
  for (const auto id : ids) {
    if (!events.empty()) events += ",";
    events += R"({"id":)" + std::to_string(id) + R"(,"path":"/app/conversations/)" +
              std::to_string(id) + R"("})";
  }
  return R"({"account_id":7,"user_id":)" + user + R"(,"latest":)" + std::to_string(latest) +
         R"(,"events":[)" + events + "]}";
}

// The desk's events posted, in order (a sign-out may also post the program's own
// not-receiving notice, which is no event: tests/unit/delivery_test.cpp).
std::vector<std::string> postedIdentifiers(const FakePlatform& fake) {
  std::vector<std::string> out;
  for (const auto& added : fake.notifications.added) {
    if (added.request.identifier.starts_with("ruvu-")) out.push_back(added.request.identifier);
  }
  return out;
}

// The desktop accepts every post made so far (once per test: each is answered once).
void acceptAll(FakePlatform& fake) {
  // answerAdd addresses a post by its index in the list of additions, and nullopt reports no
  // error. The drain then runs what the answers queued, so counts are read after this call.
  for (std::size_t i = 0; i < fake.notifications.added.size(); ++i) {
    fake.notifications.answerAdd(i, std::nullopt);
  }
  fake.runLoop.drain();
}

TEST(NotifiedEvents, RemembersTheLatestIdsOfOneOwner) {
  NotifiedEvents memory(3);
  struct Step {
    const char* name;
    std::string owner;
    std::int64_t id;
    bool isNew;
  };
  // The rows share one memory and run in order, so a row cannot be moved alone. With room for 3,
  // adding 4 drops 1; adding 1 again drops 2; adding 2 again drops 3 and leaves 4, 1, 2. That is
  // why 4 is still known, until a change of owner clears the lot.
  const Step steps[] = {
      {"first id", "desk 7:42", 1, true},
      {"same id again", "desk 7:42", 1, false},
      {"second id", "desk 7:42", 2, true},
      {"third id", "desk 7:42", 3, true},
      {"fourth id forgets the oldest", "desk 7:42", 4, true},
      {"oldest was forgotten", "desk 7:42", 1, true},
      {"second is now the oldest and forgotten", "desk 7:42", 2, true},
      {"fourth still kept", "desk 7:42", 4, false},
      {"another identity starts afresh", "desk 7:43", 4, true},
      {"and the first one's ids are gone", "desk 7:42", 4, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(memory.remember(step.owner, step.id), step.isNew);
  }
}

class ExactlyOnce : public ControllerTest {};

struct TwoAnswersCase {
  const char* name;
  bool following;  // 7:42 at 100 before the two checks start; unset otherwise
  std::string first;
  std::string second;
  std::optional<std::string> identity;
  std::optional<std::int64_t> cursor;
  std::vector<std::string> posted;
};

TEST_F(ExactlyOnce, OfTwoChecksOutOnlyTheFirstAnswerForAPositionCounts) {
  const std::vector<std::string> one = {"ruvu-7:42-101"};
  // An answer counts while the position it was asked after is still held. In the third row the
  // first answer moves 100 to 101, so the second is dropped along with its event 102, and the
  // cursor stays at 101. A status of 500 or a text that is not JSON moves nothing, so the answer
  // after it is used.
  const TwoAnswersCase cases[] = {
      {"the same events twice",
       true,
       answer(103, {101, 102, 103}),
       answer(103, {101, 102, 103}),
       "7:42",
       103,
       {"ruvu-7:42-101", "ruvu-7:42-102", "ruvu-7:42-103"}},
      {"an older position second", true, answer(150, {}), answer(140, {}), "7:42", 150, {}},
      {"a newer position second", true, answer(101, {101}), answer(102, {101, 102}), "7:42", 101,
       one},
      {"a second baseline", false, answer(100, {}), answer(300, {}, "43"), "7:42", 100, {}},
      {"a second baseline for the same user",
       false,
       answer(100, {}),
       answer(90, {}),
       "7:42",
       100,
       {}},
      {"a sign-out second", true, answer(101, {101}), R"({"status":401})", "7:42", 101, one},
      {"an answer after a sign-out",
       true,
       R"({"status":401})",
       answer(101, {101}),
       std::nullopt,
       std::nullopt,
       {}},
      {"an unusable first answer moves nothing", true, R"({"status":500})", answer(101, {101}),
       "7:42", 101, one},
      {"a text that is not JSON first moves nothing", true, "<html>", answer(101, {101}), "7:42",
       101, one},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerHarness h;
    if (c.following) {
      h.followDesk();
    } else {
      h.startOnLocalDesk();
    }
    h.app->poll();
    h.app->woke();  // a second check while the first is out
    EXPECT_EQ(h.web().pendingScripts.size(), 2U);
    // A failed EXPECT does not end the test, so this skips a row without two scripts to answer and
    // lets the rows after it run.
    if (h.web().pendingScripts.size() != 2) continue;
    const auto& scripts = h.web().scripts;
    EXPECT_EQ(scripts.at(scripts.size() - 2), scripts.back()) << "both ask after one position";
    h.web().answerScript(c.first);
    h.web().answerScript(c.second);
    EXPECT_FALSE(h.app->pollInFlight);
    EXPECT_EQ(h.app->identity, c.identity);
    EXPECT_EQ(h.app->cursor, c.cursor);
    EXPECT_EQ(postedIdentifiers(h.fake), c.posted);
  }
}

TEST_F(ExactlyOnce, TheNextCheckAsksAfterThePositionNowHeld) {
  followDesk();
  app->poll();
  app->didFinishNavigation();  // a page load checks again while the first is out
  web().answerScript(answer(105, {101, 105}));
  web().answerScript(answer(105, {101, 105}));
  app->poll();
  EXPECT_NE(web().scripts.back().find(R"(["http://127.0.0.1:8080/app/notifications?after=105"])"),
            std::string::npos);
  web().answerScript(answer(106, {106}));
  EXPECT_EQ(postedIdentifiers(fake),
            (std::vector<std::string>{"ruvu-7:42-101", "ruvu-7:42-105", "ruvu-7:42-106"}));
  EXPECT_EQ(app->cursor, 106);
}

TEST_F(ExactlyOnce, AnAnswerFromTheDeskBeforeANewAddressIsDropped) {
  startOnLocalDesk();
  app->poll();  // asks the old desk, with no position yet
  // The answer below comes from the old address, yet no identity or position has been set that
  // could mark it as late. Taken as a baseline, it would tie position 100 to the wrong desk.
  app->base = boost::urls::url("http://127.0.0.1:9090");
  app->pollInFlight = false;  // as saving new connection settings leaves it
  web().answerScript(answer(100, {}));
  EXPECT_EQ(app->identity, std::nullopt);
  EXPECT_EQ(app->cursor, std::nullopt);
  EXPECT_EQ(statusText(), "Sign in to receive chats and tickets");
}

TEST_F(ExactlyOnce, AnEventTheDeskSendsAgainIsNotPostedAgain) {
  followDesk();
  check(answer(102, {101, 102}));
  check(answer(104, {102, 103, 104, 104}));
  check(answer(90, {}));  // the desk moves the position back
  // The cursor went from 104 back to 90, so it cannot show that these four ids are old; the memory
  // of ids does.
  check(answer(104, {101, 102, 103, 104}));
  EXPECT_EQ(postedIdentifiers(fake), (std::vector<std::string>{"ruvu-7:42-101", "ruvu-7:42-102",
                                                               "ruvu-7:42-103", "ruvu-7:42-104"}));
  acceptAll(fake);
  // The desk sent ten events over the four answers, repeats included. The count follows the four
  // posts that the desktop accepted.
  EXPECT_EQ(app->notified, 4);
  EXPECT_EQ(app->cursor, 104) << "the position still follows the desk";
}

TEST_F(ExactlyOnce, AnotherIdentityStartsWithNoMemory) {
  followDesk();
  check(answer(101, {101}));
  // The switch to 7:43 clears the ids kept for 7:42, and the switch back starts afresh once more.
  // So 101 is posted three times, and the first and last posts have the same identifier.
  check(answer(500, {}, "43"));  // baseline for 7:43
  check(answer(501, {101}, "43"));
  check(answer(101, {}));  // baseline for 7:42 again
  check(answer(102, {101}));
  EXPECT_EQ(postedIdentifiers(fake),
            (std::vector<std::string>{"ruvu-7:42-101", "ruvu-7:43-101", "ruvu-7:42-101"}));
}

TEST_F(ExactlyOnce, TheMemoryKeepsTheLatestTenThousandIds) {
  followDesk();
  std::vector<std::int64_t> ids;
  // This is one id more than the memory holds, so remembering 10001 pushes out 1. Ids up to 100
  // are posted as well, although the cursor stands at 100: newness is judged by the memory, not by
  // comparing ids with the cursor.
  for (std::int64_t id = 1; id <= 10'001; ++id) ids.push_back(id);
  check(answer(10'001, ids));
  ASSERT_EQ(fake.notifications.added.size(), 10'001U);
  // 10001 is known and skipped. 1 was forgotten, so it is posted and takes the place of 2, while 3
  // is still held and is skipped. That adds one post.
  check(answer(10'002, {10'001, 1, 3}));
  EXPECT_EQ(fake.notifications.added.size(), 10'002U);
  EXPECT_EQ(fake.notifications.added.back().request.identifier, "ruvu-7:42-1")
      << "the oldest id was forgotten; the newest and the third are still known";
}

TEST_F(ExactlyOnce, TheCountIsShownOncePerAnswer) {
  followDesk();
  std::vector<std::int64_t> ids;
  for (std::int64_t id = 101; id <= 1100; ++id) ids.push_back(id);
  check(answer(1100, ids));
  EXPECT_EQ(fake.notifications.added.size(), 1000U);
  acceptAll(fake);
  EXPECT_EQ(fake.callsStartingWith("statusItem.setButtonTitle"),
            (std::vector<std::string>{R"(statusItem.setButtonTitle(" 1000"))"}));
  EXPECT_EQ(fake.callsStartingWith("application.setBadgeCount"),
            (std::vector<std::string>{"application.setBadgeCount(1000)"}));

  fake.log.clear();
  check(answer(1101, {1100, 1099}));  // nothing new
  // Neither entry can be posted: one has an unusable path and the other is no object. The count
  // stays at 1000, so title and badge are not written again.
  check(R"({"account_id":7,"user_id":42,"latest":1102,"events":[{"id":1102,"path":"/bad"},7]})");
  EXPECT_TRUE(fake.callsStartingWith("statusItem.setButtonTitle").empty());
  EXPECT_TRUE(fake.callsStartingWith("application.setBadgeCount").empty());
  EXPECT_EQ(app->notified, 1000);
}

}  // namespace
}  // namespace ruvu::fake
