/*
 * Plays the desk check through against a fake web view and a fake desktop, from the script text
 * that fetches the feed to the notification a single event becomes. app->poll() hands a script to
 * the web view, the test answers it with a text or an error, and the answer moves app->identity,
 * app->cursor, the status line and the posted notifications. Order matters: the first answer for
 * an identity only sets a baseline, and events are posted from later answers. The tray's count
 * follows once the desktop has accepted a post and the run loop is drained.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <boost/url/parse.hpp>

#include "checking/feed.h"
#include "support/controller_fixture.h"

namespace ruvu::fake {
namespace {

using platform::AuthorizationStatus;

const std::string kHead = "return await (async()=>{const u=";
// The address stands in a one-element JSON array and is taken out with [0], so JSON quoting does
// the escaping inside the script. The text has to end with the digits of the limit, 60000
// milliseconds, because a test cuts off the last five characters to put in another one.
const std::string kAbort =
    "[0];const c=new AbortController();const t=setTimeout(()=>c.abort(),60000";
// A redirected answer, or one from another address, throws, while an HTTP failure comes back as an
// object with just its status, the form the 401 and 419 rows below use. The timer is cleared after
// the body has been read, so the limit covers the body too.
const std::string kTail =
    ");try{const r=await fetch(u,{mode:'same-origin',credentials:'same-origin',"
    "redirect:'error',headers:{Accept:'application/json'},signal:c.signal});"
    "if(r.type!=='basic'||r.redirected||r.url!==new URL(u).href)"
    "throw new Error('The feed was answered from elsewhere');"
    "if(!r.ok)return JSON.stringify({status:r.status});"
    "return JSON.stringify(await r.json());}finally{clearTimeout(t);}})()";

// Text that is no address fails the test but still gives back an empty url, so no value is read
// from a failed parse. The copy owns its characters, where parse_uri gives a view of the text.
boost::urls::url desk(const char* text) {
  auto parsed = boost::urls::parse_uri(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? boost::urls::url(*parsed) : boost::urls::url();
}

TEST(FeedScript, AsksTheDesksOwnAddressAsAJsonStringAndAbortsTheFetchAtTheTimeLimit) {
  EXPECT_EQ(kHead.size(), 13U + 19U);
  // Five seconds become 5000 milliseconds: substr drops the closing 60000 of kAbort and 5000 takes
  // its place. Without a cursor the address has no query.
  EXPECT_EQ(feedScript(desk("https://desk.example.com"), std::nullopt, std::chrono::seconds{5}),
            kHead + R"(["https://desk.example.com/app/notifications"])" +
                kAbort.substr(0, kAbort.size() - 5) + "5000" + kTail);
  // The address is absolute, on the desk's scheme, host and port, whatever the page's own
  // base URL: a <base> element in the page's content cannot send a check elsewhere.
  const struct {
    const char* base;
    // No cursor leaves the query out, while 0 is a position like another and gives after=0. The
    // lowest 64-bit number must come out with its sign and its 19 digits.
    std::optional<std::int64_t> cursor;
    std::string array;
  } cases[] = {
      {"https://desk.example.com", std::nullopt,
       R"(["https://desk.example.com/app/notifications"])"},
      {"https://desk.example.com/", 0, R"(["https://desk.example.com/app/notifications?after=0"])"},
      {"http://127.0.0.1:8080", 42, R"(["http://127.0.0.1:8080/app/notifications?after=42"])"},
      {"http://[::1]:8080", -5, R"(["http://[::1]:8080/app/notifications?after=-5"])"},
      {"https://desk.example.com:8443", INT64_MIN,
       R"(["https://desk.example.com:8443/app/notifications?after=-9223372036854775808"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.array);
    EXPECT_EQ(feedScript(desk(c.base), c.cursor), kHead + c.array + kAbort + kTail);
  }
}

class Poll : public ControllerTest {};

TEST_F(Poll, StartsOneScriptOnlyOnTheDesk) {
  startOnLocalDesk();
  struct Case {
    const char* name;
    std::optional<std::string> page;
    bool inFlight;
    // True only when scheme, host and port match the local desk and no check is out. localhost is
    // refused although it commonly names the same machine, so the host has to match as written.
    bool starts;
  };
  const Case cases[] = {
      {"desk page", "http://127.0.0.1:8080/app", false, true},
      {"check in flight", "http://127.0.0.1:8080/app", true, false},
      {"no page yet", std::nullopt, false, false},
      {"other scheme", "https://127.0.0.1:8080/app", false, false},
      {"other host", "http://localhost:8080/app", false, false},
      {"other port", "http://127.0.0.1:8081/app", false, false},
      {"blank page", "about:blank", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    web().currentURL = c.page;
    web().scripts.clear();
    // Set by hand because the first row's script is not answered and leaves the mark on; without
    // this the later rows would be refused for the wrong reason.
    app->pollInFlight = c.inFlight;
    app->poll();
    EXPECT_EQ(web().scripts.size(), c.starts ? 1U : 0U);
    if (c.starts) {
      EXPECT_EQ(web().scriptTimeLimits.back(), std::chrono::seconds(60));
    }
    // A check that starts puts the mark on, a refused one leaves it as it was. If a refusal on
    // about:blank put it on, no script would be out to clear it and the next poll would not start.
    EXPECT_EQ(app->pollInFlight, c.inFlight || c.starts);
  }
}

TEST_F(Poll, ResultAfterTheControllerIsGoneIsDropped) {
  startOnLocalDesk();
  app->poll();
  // Taken while the window still exists, because the web view is reached through it and is needed
  // after the window has been released.
  const auto webView = fake.application.window->web;
  fake.application.window.reset();
  app.reset();
  webView->answerScript(R"({"status":401})");  // must not crash or touch anything
  SUCCEED();
}

class PollResult : public ControllerTest {
 protected:
  // Brings the controller to where the first answer has been taken, at identity 7:42 and position
  // 100. A failed ASSERT leaves this helper but not the test that called it.
  void follow() {
    followDesk();
    ASSERT_EQ(app->identity, "7:42");
    ASSERT_EQ(app->cursor, 100);
  }
};

// The event with id 1 comes with the first answer and is not posted: what was there before the
// program knew its position counts as old.
TEST_F(PollResult, FirstAnswerSetsTheBaselineOnly) {
  startOnLocalDesk();
  check(
      R"({"account_id":7,"user_id":42,"latest":100,"events":[{"id":1,"path":"/app/conversations/1"}]})");
  EXPECT_EQ(app->identity, "7:42");
  EXPECT_EQ(app->cursor, 100);
  EXPECT_EQ(statusText(), "Connected · chats and tickets");
  EXPECT_TRUE(fake.notifications.added.empty());
  EXPECT_FALSE(app->pollInFlight);

  app->poll();
  EXPECT_NE(web().scripts.back().find(R"(["http://127.0.0.1:8080/app/notifications?after=100"])"),
            std::string::npos);
}

struct AnswerCase {
  const char* name;
  std::string answer;
  std::optional<std::string> identity;
  std::optional<std::int64_t> cursor;
  std::string status;
  std::size_t posted;
};

TEST_F(PollResult, AnswersMoveTheStateMachine) {
  const std::string following = "Connected · chats and tickets";
  const std::string signIn = "Sign in to receive chats and tickets";
  // Its id 5 lies below the position 100 and it is still posted for the user being followed, so
  // events are not measured against the cursor.
  const std::string ev = R"({"id":5,"path":"/app/conversations/5"})";
  // A 401 or 419 clears identity and cursor, even with valid ids beside it. The ids and latest
  // have to be JSON integers that fit 64 bits: 130.0 and 9223372036854775808, one above the
  // highest, leave the state at 7:42 and 100. For the same user a list of events is needed as
  // well, or the cursor stays; for a new user latest is enough, as the last row shows, and events
  // sent along are not posted.
  const AnswerCase cases[] = {
      {"401 signs out", R"({"status":401})", std::nullopt, std::nullopt, signIn, 0},
      {"419 signs out", R"({"status":419})", std::nullopt, std::nullopt, signIn, 0},
      {"401 wins over a valid answer", R"({"status":401,"account_id":7,"user_id":42,"latest":5})",
       std::nullopt, std::nullopt, signIn, 0},
      {"500 changes nothing", R"({"status":500})", "7:42", 100, following, 0},
      {"status 200 is a normal answer",
       R"({"status":200,"account_id":7,"user_id":42,"latest":101,"events":[)" + ev + "]}", "7:42",
       101, following, 1},
      {"empty events move the cursor", R"({"account_id":7,"user_id":42,"latest":120,"events":[]})",
       "7:42", 120, following, 0},
      {"latest may move back", R"({"account_id":7,"user_id":42,"latest":90,"events":[]})", "7:42",
       90, following, 0},
      {"missing events keep the cursor", R"({"account_id":7,"user_id":42,"latest":130})", "7:42",
       100, following, 0},
      {"a number among events is passed over alone",
       R"({"account_id":7,"user_id":42,"latest":130,"events":[)" + ev + ",3]}", "7:42", 130,
       following, 1},
      {"events as an object", R"({"account_id":7,"user_id":42,"latest":130,"events":{}})", "7:42",
       100, following, 0},
      {"account as text", R"({"account_id":"7","user_id":42,"latest":130,"events":[]})", "7:42",
       100, following, 0},
      {"latest as fraction", R"({"account_id":7,"user_id":42,"latest":130.0,"events":[]})", "7:42",
       100, following, 0},
      {"latest as boolean", R"({"account_id":7,"user_id":42,"latest":true,"events":[]})", "7:42",
       100, following, 0},
      {"latest beyond 64 bits",
       R"({"account_id":7,"user_id":42,"latest":9223372036854775808,"events":[]})", "7:42", 100,
       following, 0},
      {"missing user", R"({"account_id":7,"latest":130,"events":[]})", "7:42", 100, following, 0},
      {"not JSON", "<html>", "7:42", 100, following, 0},
      {"JSON array", "[1,2]", "7:42", 100, following, 0},
      {"another user is a new baseline",
       R"({"account_id":7,"user_id":43,"latest":300,"events":[)" + ev + "]}", "7:43", 300,
       following, 0},
      {"negative ids form the identity", R"({"account_id":-7,"user_id":0,"latest":1})", "-7:0", 1,
       following, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerHarness h;
    h.followDesk();
    h.app->statusLabel->setText(following);
    h.check(c.answer);
    // The mark has to go off even for an answer that is not JSON, or no further check would start.
    EXPECT_FALSE(h.app->pollInFlight);
    EXPECT_EQ(h.app->identity, c.identity);
    EXPECT_EQ(h.app->cursor, c.cursor);
    EXPECT_EQ(h.statusText(), c.status);
    // The desk's events posted; a sign-out also posts the program's own not-receiving
    // notice, which is no event (tests/unit/delivery_test.cpp).
    EXPECT_EQ(std::ranges::count_if(
                  h.fake.notifications.added,
                  [](const auto& added) { return added.request.identifier.starts_with("ruvu-"); }),
              static_cast<std::ptrdiff_t>(c.posted));
  }
}

TEST_F(PollResult, ErrorsAndNonTextResultsOnlyClearTheMark) {
  follow();
  app->statusLabel->setText("Test alert in 3 seconds…");
  for (const platform::ScriptResult& result :
       {platform::ScriptResult(platform::ScriptError{"TypeError: Load failed"}),
        platform::ScriptResult(platform::ScriptValue{std::nullopt})}) {
    SCOPED_TRACE(std::holds_alternative<platform::ScriptError>(result) ? "script error"
                                                                       : "not a text");
    app->pollInFlight = false;
    app->poll();
    web().answerScript(result);
    EXPECT_FALSE(app->pollInFlight);
    EXPECT_EQ(app->identity, "7:42");
    EXPECT_EQ(app->cursor, 100);
    EXPECT_EQ(statusText(), "Test alert in 3 seconds…");
  }
}

TEST_F(PollResult, SignOutMakesTheNextCheckAskWithoutPosition) {
  follow();
  check(R"({"status":401})");
  app->poll();
  // The quote and bracket right after notifications are what rule out a query: with after=100 the
  // text would not be found.
  EXPECT_NE(web().scripts.back().find(R"(["http://127.0.0.1:8080/app/notifications"])"),
            std::string::npos);
}

TEST_F(PollResult, EventsPassOverForGoodWhenNotificationsAreNotActive) {
  struct Inactive {
    const char* name;
    bool on;
    AuthorizationStatus status;
  };
  const Inactive inactive[] = {
      {"switch off", false, AuthorizationStatus::Authorized},
      {"denied", true, AuthorizationStatus::Denied},
      {"not determined", true, AuthorizationStatus::NotDetermined},
      {"ephemeral", true, AuthorizationStatus::Ephemeral},
  };
  for (const auto& [name, on, status] : inactive) {
    SCOPED_TRACE(name);
    ControllerHarness h;
    h.followDesk();
    h.app->notificationsOn = on;
    h.app->authorization = status;
    h.check(
        R"({"account_id":7,"user_id":42,"latest":101,"events":[{"id":101,"path":"/app/conversations/1"}]})");
    // The position moves from 100 to 101 although nothing was posted, so the next check asks for
    // what comes after the event.
    EXPECT_EQ(h.app->cursor, 101);
    EXPECT_TRUE(h.fake.notifications.added.empty());
    h.app->notificationsOn = true;
    h.app->authorization = AuthorizationStatus::Authorized;
    h.check(R"({"account_id":7,"user_id":42,"latest":102,"events":[]})");
    EXPECT_TRUE(h.fake.notifications.added.empty()) << "passed-over events never come back";
  }

  follow();
  app->authorization = AuthorizationStatus::Provisional;
  check(
      R"({"account_id":7,"user_id":42,"latest":101,"events":[{"id":101,"path":"/app/conversations/1"}]})");
  EXPECT_EQ(fake.notifications.added.size(), 1U) << "provisional counts as active";
}

TEST_F(PollResult, AnOlderAnswerArrivingSecondIsDropped) {
  follow();
  app->poll();
  // woke() starts a check although the mark is on, so two scripts are out, both asking after 100.
  app->woke();  // a second check while the first is out
  ASSERT_EQ(web().pendingScripts.size(), 2U);
  web().answerScript(R"({"account_id":7,"user_id":42,"latest":150,"events":[]})");
  // The first answer moves the position from 100 to 150, so the second, asked after 100, is out of
  // date. It is not dropped for 140 being lower than 150: a lower latest is taken when the asked
  // position still holds, as the row with 90 shows.
  web().answerScript(R"({"account_id":7,"user_id":42,"latest":140,"events":[]})");
  EXPECT_EQ(app->cursor, 150) << "the second check asked after 100, no longer the position";
}

class Notify : public ControllerTest {
 protected:
  void SetUp() override {
    startOnLocalDesk();
    // Identity and cursor are set by hand so that the first answer in a test is not taken as a
    // baseline and its events are posted.
    app->identity = "7:42";
    app->cursor = 1;
  }

  // The desktop accepts every post not answered yet.
  void acceptAll() {
    for (std::size_t i = answered_; i < fake.notifications.added.size(); ++i) {
      fake.notifications.answerAdd(i, std::nullopt);
    }
    answered_ = fake.notifications.added.size();
    fake.runLoop.drain();
  }

 private:
  // Kept between calls because a test may accept twice, with new posts in between; a post must not
  // be answered a second time.
  std::size_t answered_ = 0;
};

struct EventCase {
  const char* name;
  std::string event;
  std::optional<std::string> identifier;  // absent: skipped
  std::string title;
  std::string body;
};

TEST_F(Notify, EventsBecomeNotifications) {
  // U+2068 and U+2069 isolate the direction of names and subjects taken from the event, so a
  // right-to-left name cannot reorder the words around it; the fallback words go without them. A
  // missing or null field falls back, an empty one is kept, hence the title that ends after the
  // dot. The identifier is ruvu-, the identity, a hyphen and the id, so id -5 gives ruvu-7:42--5.
  // An id has to be a number, and the path must be digits to the very end: a slash, a query or a
  // line break after them drops the event.
  const EventCase cases[] = {
      {"full chat",
       R"({"id":1001,"kind":"new_chat","path":"/app/conversations/9","business":"Acme","customer":"Guest 12","subject":"Refund"})",
       "ruvu-7:42-1001", "New chat · \u2068Acme\u2069", "\u2068Guest 12\u2069: \u2068Refund\u2069"},
      {"no business",
       R"({"id":1001,"kind":"new_chat","path":"/app/conversations/9","customer":"Guest 12","subject":"Refund"})",
       "ruvu-7:42-1001", "New chat · KELDAN Ruvu", "\u2068Guest 12\u2069: \u2068Refund\u2069"},
      {"ticket", R"({"id":2,"kind":"new_ticket","path":"/app/conversations/1"})", "ruvu-7:42-2",
       "New ticket · KELDAN Ruvu", "Customer: New message"},
      {"only id and path", R"({"id":3,"path":"/app/conversations/0042"})", "ruvu-7:42-3",
       "Customer reply · KELDAN Ruvu", "Customer: New message"},
      {"kind in other case", R"({"id":4,"kind":"New_Chat","path":"/app/conversations/1"})",
       "ruvu-7:42-4", "Customer reply · KELDAN Ruvu", "Customer: New message"},
      {"kind note", R"({"id":4,"kind":"note","path":"/app/conversations/1"})", "ruvu-7:42-4",
       "Customer reply · KELDAN Ruvu", "Customer: New message"},
      {"kind as number", R"({"id":4,"kind":1,"path":"/app/conversations/1"})", "ruvu-7:42-4",
       "Customer reply · KELDAN Ruvu", "Customer: New message"},
      {"empty business kept",
       R"({"id":5,"kind":"new_chat","business":"","path":"/app/conversations/1"})", "ruvu-7:42-5",
       "New chat · ", "Customer: New message"},
      {"customer null falls back",
       R"({"id":6,"customer":null,"subject":"","path":"/app/conversations/1"})", "ruvu-7:42-6",
       "Customer reply · KELDAN Ruvu", "Customer: "},
      {"id 0", R"({"id":0,"path":"/app/conversations/1"})", "ruvu-7:42-0",
       "Customer reply · KELDAN Ruvu", "Customer: New message"},
      {"negative id", R"({"id":-5,"path":"/app/conversations/1"})", "ruvu-7:42--5",
       "Customer reply · KELDAN Ruvu", "Customer: New message"},
      {"id as text", R"({"id":"5","path":"/app/conversations/1"})", std::nullopt, "", ""},
      {"no id", R"({"path":"/app/conversations/1"})", std::nullopt, "", ""},
      {"path without digits", R"({"id":1,"path":"/app/conversations/"})", std::nullopt, "", ""},
      {"trailing slash", R"({"id":1,"path":"/app/conversations/12/"})", std::nullopt, "", ""},
      {"query", R"({"id":1,"path":"/app/conversations/12?x=1"})", std::nullopt, "", ""},
      {"letters", R"({"id":1,"path":"/app/conversations/abc"})", std::nullopt, "", ""},
      {"tickets path", R"({"id":1,"path":"/app/tickets/5"})", std::nullopt, "", ""},
      {"no leading slash", R"({"id":1,"path":"app/conversations/5"})", std::nullopt, "", ""},
      {"line break after digits", R"({"id":1,"path":"/app/conversations/5\n"})", std::nullopt, "",
       ""},
      {"path as number", R"({"id":1,"path":5})", std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh controller per row: rows share ids, and an id is posted once per identity.
    ControllerHarness h;
    h.startOnLocalDesk();
    h.app->identity = "7:42";
    h.app->cursor = 1;
    const auto& added = h.fake.notifications.added;
    h.app->notify(nlohmann::json::parse(c.event));
    if (!c.identifier) {
      EXPECT_TRUE(added.empty());
      continue;
    }
    EXPECT_EQ(added.size(), 1U);
    if (added.size() != 1) continue;
    const auto& request = added[0].request;
    EXPECT_EQ(request.identifier, *c.identifier);
    EXPECT_EQ(request.content.title, c.title);
    EXPECT_EQ(request.content.body, c.body);
    EXPECT_EQ(request.content.sound, platform::Sound::Desktop);
    EXPECT_FALSE(request.timeIntervalSeconds);
    const auto path = nlohmann::json::parse(c.event)["path"].get<std::string>();
    EXPECT_EQ(request.content.threadIdentifier, path);
    const platform::UserInfo info = {{"path", path},
                                     {"origin", std::string("http://127.0.0.1:8080")}};
    EXPECT_EQ(request.content.userInfo, info);
    EXPECT_TRUE(added[0].done) << "the count waits for the desktop's answer";
  }
}

TEST_F(Notify, CountShowsOnTheTrayAndTheLauncher) {
  check(R"({"account_id":7,"user_id":42,"latest":3,"events":[
      {"id":1,"path":"/app/conversations/1"},{"id":2,"path":"/bad"},
      {"id":3,"path":"/app/conversations/3"},{"id":4,"path":"/app/conversations/4"}]})");
  EXPECT_EQ(fake.notifications.added.size(), 3U) << "the bad event is skipped, the rest posted";
  acceptAll();
  EXPECT_EQ(app->notified, 3);
  EXPECT_EQ(fake.callsStartingWith("statusItem.setButtonTitle"),
            (std::vector<std::string>{R"(statusItem.setButtonTitle(" 3"))"}))
      << "one update per answer, with the final count";
  EXPECT_EQ(fake.application.badge, 3);

  // Showing the window sets the count back, so the next event makes it 1 and not 4.
  app->showWindow();
  check(
      R"({"account_id":7,"user_id":42,"latest":5,"events":[{"id":5,"path":"/app/conversations/5"}]})");
  acceptAll();
  EXPECT_EQ(statusItem().buttonTitle, " 1");
  EXPECT_EQ(fake.application.badge, 1);
}

TEST_F(Notify, TheSameEventIsPostedOnce) {
  const auto event = nlohmann::json::parse(R"({"id":77,"path":"/app/conversations/1"})");
  app->notify(event);
  // The second call comes before the desktop has answered the first, so the event is remembered
  // when it is posted and not when it is accepted.
  app->notify(event);
  ASSERT_EQ(fake.notifications.added.size(), 1U);
  EXPECT_EQ(fake.notifications.added[0].request.identifier, "ruvu-7:42-77");
  acceptAll();
  EXPECT_EQ(app->notified, 1);
}

}  // namespace
}  // namespace ruvu::fake
