/*
 * Checks which addresses may load in the desk's web view, which are handed to the desktop and
 * which are dropped, and when a page load starts a check of the desk. The address rules are tables
 * run through the controller's navigation callbacks or, for desk paths, straight through
 * deskAddress. The later tests call the load callbacks by hand, answer the scripts these start,
 * and count the scripts, since each check shows up as one. That count depends on order: what an
 * earlier load, answer or timer tick did decides whether the next load may check.
 */
#include <gtest/gtest.h>

#include <boost/url/parse.hpp>

#include "support/controller_fixture.h"
#include "window/navigation.h"

namespace ruvu::fake {
namespace {

using platform::NavigationType;
using platform::PolicyDecision;

// One navigation request with both of its outcomes: whether the web view may go on, and what the
// desktop is asked to open. The second is std::nullopt when nothing may be opened, so a cancelled
// request can still be told from one passed on.
struct DecisionCase {
  const char* name;
  std::optional<std::string> url;
  NavigationType type;
  PolicyDecision decision;
  std::optional<std::string> opened;  // handed to the desktop
};

class Navigation : public ControllerTest {};

TEST_F(Navigation, KeepsTheWebViewOnTheDesk) {
  startOnLocalDesk();
  const auto link = NavigationType::LinkActivated;
  const auto other = NavigationType::Other;
  const DecisionCase cases[] = {
      {"no URL", std::nullopt, link, PolicyDecision::Cancel, std::nullopt},
      {"same origin link", "http://127.0.0.1:8080/app/x", link, PolicyDecision::Allow,
       std::nullopt},
      {"same origin form or frame", "http://127.0.0.1:8080/login?next=1", other,
       PolicyDecision::Allow, std::nullopt},
      {"about:blank", "about:blank", other, PolicyDecision::Allow, std::nullopt},
      {"about:blank with fragment", "about:blank#x", other, PolicyDecision::Cancel, std::nullopt},
      {"https link elsewhere", "https://example.org/help", link, PolicyDecision::Cancel,
       "https://example.org/help"},
      {"http link elsewhere", "http://example.org/", link, PolicyDecision::Cancel,
       "http://example.org/"},
      {"mailto link", "mailto:help@example.org", link, PolicyDecision::Cancel,
       "mailto:help@example.org"},
      {"tel link", "tel:+15551234", link, PolicyDecision::Cancel, "tel:+15551234"},
      {"other port is elsewhere", "http://127.0.0.1:9090/app", link, PolicyDecision::Cancel,
       "http://127.0.0.1:9090/app"},
      {"javascript link", "javascript:alert(1)", link, PolicyDecision::Cancel, std::nullopt},
      {"file link", "file:///etc/passwd", link, PolicyDecision::Cancel, std::nullopt},
      {"HTTPS in capitals", "HTTPS://example.org/", link, PolicyDecision::Cancel, std::nullopt},
      {"form to elsewhere", "https://example.org/collect", other, PolicyDecision::Cancel,
       std::nullopt},
      {"redirect by script to elsewhere", "https://example.org/", other, PolicyDecision::Cancel,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake keeps adding to this list, so an address from an earlier row would otherwise fail
    // the rows that expect none.
    fake.workspace.opened.clear();
    EXPECT_EQ(app->decidePolicy({.url = c.url, .type = c.type, .userGesture = true}), c.decision);
    if (c.opened) {
      // Comparing the whole list also rules out opening the address twice or changing it on the
      // way.
      EXPECT_EQ(fake.workspace.opened, std::vector<std::string>{*c.opened});
    } else {
      EXPECT_TRUE(fake.workspace.opened.empty());
    }
  }
}

// Unlike a clicked link in the desk view, a new-window request for mailto or tel opens nothing;
// http and https addresses go to the desktop, the desk's own included.
TEST_F(Navigation, NewWindowRequestsNeverOpenAWindow) {
  startOnLocalDesk();
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"https://example.org/a", true},
      {"http://127.0.0.1:8080/app/conversations/1", true},  // even on the desk's origin
      {"mailto:help@example.org", false},
      {"tel:+1555", false},
      {std::nullopt, false},
  };
  for (const auto& [url, opens] : cases) {
    SCOPED_TRACE(url.value_or("(none)"));
    fake.workspace.opened.clear();
    app->createWebView(
        {.url = url, .type = platform::NavigationType::LinkActivated, .userGesture = true});
    EXPECT_EQ(fake.workspace.opened.size(), opens ? 1U : 0U);
  }
  // The one load is the desk's own from start-up.
  EXPECT_EQ(web().loads.size(), 1U) << "nothing is loaded in the desk view";
}

// A base address, a path to open on it, and the full address that must come out; std::nullopt
// means the path is refused.
struct OpenCase {
  const char* name;
  const char* base;
  const char* path;
  std::optional<std::string> loaded;
};

// Needs no controller, as deskAddress works from its two arguments alone. Accepted paths keep
// their spelling: "caf%C3%A9" comes out still encoded, and a base ending in a slash does not lead
// to "//app". Refusal has to see through repeated encoding: "%252e%252e" decodes to "%2e%2e" and
// then to "..", so one round of decoding would miss it. Two dots are refused as a path segment,
// also with ";" after them, but not inside a name such as "report..v2.pdf" nor in the query.
TEST(DeskAddress, LoadsOnlyDeskPathsOnTheDesksOrigin) {
  const OpenCase cases[] = {
      {"inbox", "https://desk.example.com", "/app", "https://desk.example.com/app"},
      {"inbox from slash base", "https://desk.example.com/", "/app",
       "https://desk.example.com/app"},
      {"port kept", "http://localhost:8080", "/app/conversations/7",
       "http://localhost:8080/app/conversations/7"},
      {"query kept", "https://desk.example.com", "/app/search?q=1",
       "https://desk.example.com/app/search?q=1"},
      {"letters after /app pass the prefix test", "https://desk.example.com", "/apple",
       "https://desk.example.com/apple"},
      {"no leading slash", "https://desk.example.com", "app", std::nullopt},
      {"capital letter", "https://desk.example.com", "/App", std::nullopt},
      {"network path", "https://desk.example.com", "//evil.example.org/app", std::nullopt},
      {"absolute address", "https://desk.example.com", "https://evil.example.org/app",
       std::nullopt},
      {"empty", "https://desk.example.com", "", std::nullopt},
      {"unparseable", "https://desk.example.com", "/app/a b", std::nullopt},
      // Paths that would leave "/app" once the engine or the desk's server reads them.
      {"dot dot", "https://desk.example.com", "/app/../logout", std::nullopt},
      {"dot dot and back", "https://desk.example.com", "/app/../app/conversations/7", std::nullopt},
      {"dot", "https://desk.example.com", "/app/./conversations/7", std::nullopt},
      {"trailing dot dot", "https://desk.example.com", "/app/conversations/..", std::nullopt},
      {"encoded slashes", "https://desk.example.com", "/app/..%2f..%2fadmin", std::nullopt},
      {"encoded slash, capital", "https://desk.example.com", "/app%2F..%2Fadmin", std::nullopt},
      {"encoded dots", "https://desk.example.com", "/app/%2e%2e/logout", std::nullopt},
      {"half encoded dots", "https://desk.example.com", "/app/.%2E/logout", std::nullopt},
      {"encoded dot", "https://desk.example.com", "/app/%2e/x", std::nullopt},
      {"double encoded dots", "https://desk.example.com", "/app/%252e%252e/logout", std::nullopt},
      {"double encoded slash", "https://desk.example.com", "/app/..%252f..%252fadmin",
       std::nullopt},
      {"backslashes", "https://desk.example.com", "/app\\..\\logout", std::nullopt},
      {"encoded backslash", "https://desk.example.com", "/app/..%5c..%5cadmin", std::nullopt},
      {"dot dot with a parameter", "https://desk.example.com", "/app/..;/admin", std::nullopt},
      // What a desk path may hold.
      {"dots inside a name", "https://desk.example.com", "/app/files/report..v2.pdf",
       "https://desk.example.com/app/files/report..v2.pdf"},
      {"dot dot in the query only", "https://desk.example.com", "/app/search?q=../x",
       "https://desk.example.com/app/search?q=../x"},
      {"encoded text", "https://desk.example.com", "/app/search/caf%C3%A9",
       "https://desk.example.com/app/search/caf%C3%A9"},
      {"a percent sign of its own", "https://desk.example.com", "/app/tags/100%25",
       "https://desk.example.com/app/tags/100%25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The result is a view into the characters of c.base, which are literals and so outlive it.
    const auto base = boost::urls::parse_uri(c.base);
    EXPECT_TRUE(base) << "the case's base does not parse";
    // Skips just this row: dereferencing a failed parse is not possible, and the remaining rows
    // can still run.
    if (!base) continue;
    EXPECT_EQ(deskAddress(c.path, *base), c.loaded);
  }
}

TEST_F(Navigation, OpenLoadsWithTheTimeoutAndLeavesTheStatusAlone) {
  startOnLocalDesk();
  app->open("/app/conversations/12");
  // A path starting with two slashes names another host, so this call must load nothing. The
  // newest load is therefore still the one from the line before, and the total is two: start-up's
  // and that one.
  app->open("//elsewhere/app");
  EXPECT_EQ(web().loads.back(), "http://127.0.0.1:8080/app/conversations/12");
  EXPECT_EQ(web().timeouts.back(), std::chrono::seconds(60));
  EXPECT_EQ(web().loads.size(), 2U);
  // The fake's log names a label by its text, so an empty result means that nothing set the text
  // of the status label.
  EXPECT_TRUE(
      fake.callsStartingWith(R"(label("Sign in to receive chats and tickets").setText)").empty());
}

TEST_F(Navigation, FinishedPageClearsTheMarkAndChecks) {
  startOnLocalDesk();
  // Set by hand to stand for a check whose answer was lost with the previous page.
  app->pollInFlight = true;
  app->didFinishNavigation();
  // True again, not still true: the finished load clears the mark and the new check sets it, as
  // the single script shows. The second half, on a page off the desk, shows the clearing by
  // itself.
  EXPECT_TRUE(app->pollInFlight);
  EXPECT_EQ(web().scripts.size(), 1U);

  showPage("https://elsewhere.example.org/");
  app->didFinishNavigation();
  EXPECT_FALSE(app->pollInFlight) << "cleared, and no check off the desk";
  EXPECT_EQ(web().scripts.size(), 1U);
}

// A page that reloads itself over and over: the timer keeps its one check per tick, and the
// page's loads add at most one more check between two ticks.
TEST_F(Navigation, PageLoadsAddAtMostOneCheckBetweenTwoTicks) {
  startOnLocalDesk();
  const std::string answer = R"({"account_id":7,"user_id":42,"latest":100})";
  // Loops until the queue is empty, so a check started while an answer is handled is answered too.
  const auto answerAll = [&] {
    while (!web().pendingScripts.empty()) web().answerScript(answer);
  };
  // Every check is answered before the next load, so a check still in flight cannot be what holds
  // the later loads back.
  const auto loads = [&](int n) {
    for (int i = 0; i < n; ++i) {
      app->didFinishNavigation();
      answerAll();
    }
  };
  loads(10);
  EXPECT_EQ(web().scripts.size(), 1U) << "the first load checks at once, the nine after it not";
  // The ten loads above left one script. Tick 1 makes it two and its loads three, tick 2 four and
  // five, tick 3 six and seven: 2 * tick after the timer, one more after the loads.
  for (std::size_t tick = 1; tick <= 3; ++tick) {
    SCOPED_TRACE(tick);
    fake.runLoop.timers.at(0)->fire();
    answerAll();
    EXPECT_EQ(web().scripts.size(), 2 * tick) << "the timer's own check";
    loads(10);
    EXPECT_EQ(web().scripts.size(), 2 * tick + 1) << "one check for ten loads";
  }
}

// The page that signs in loads right after one that was not signed in (the desk's sign-in,
// an address that signs in on the way): its check runs at once, and so the header says
// "Connected" without waiting for the timer. Signed out, a reloading page still adds at most
// two checks between two ticks.
TEST_F(Navigation, APageLoadRightAfterASignedOutOneChecksAtOnce) {
  startOnLocalDesk();
  const std::string signedOut = R"({"status":401})";
  const std::string signedIn = R"({"account_id":7,"user_id":42,"latest":100})";
  app->didFinishNavigation();
  ASSERT_EQ(web().scripts.size(), 1U);
  // The first load has used up the check allowed between two ticks; the 401 answer is what lets
  // the next load check as well.
  web().answerScript(signedOut);
  app->didFinishNavigation();
  ASSERT_EQ(web().scripts.size(), 2U) << "the signed-in page's load checks at once";
  web().answerScript(signedIn);
  EXPECT_EQ(statusText(), texts::kConnected);
  app->didFinishNavigation();
  EXPECT_EQ(web().scripts.size(), 2U) << "signed in, the loads wait for the tick";

  // Signed out, a page reloading over and over: two checks between two ticks, no more.
  fake.runLoop.timers.at(0)->fire();
  web().answerScript(signedOut);
  // Counted after the tick's own check, so that the two added below belong to the ten loads alone.
  const std::size_t afterTick = web().scripts.size();
  for (int i = 0; i < 10; ++i) {
    app->didFinishNavigation();
    while (!web().pendingScripts.empty()) web().answerScript(signedOut);
  }
  EXPECT_EQ(web().scripts.size(), afterTick + 2);
}

// A load that could start no check (no desk page shown) leaves the one between two ticks
// to the desk page that comes next.
TEST_F(Navigation, ALoadOffTheDeskLeavesTheCheckToTheNextDeskPage) {
  startOnLocalDesk();
  showPage("https://elsewhere.example.org/");
  app->didFinishNavigation();
  // With no script started, the load has not used up the check, which the desk page below can then
  // start without a tick in between.
  EXPECT_TRUE(web().scripts.empty());
  showPage();
  app->didFinishNavigation();
  EXPECT_EQ(web().scripts.size(), 1U);
}

TEST_F(Navigation, ProvisionalFailureReportsTheDeskUnavailable) {
  startOnLocalDesk();
  // A failed load has to clear this mark as well, because a check counted as still out would hold
  // back the next one.
  app->pollInFlight = true;
  app->didFailProvisionalNavigation();
  EXPECT_EQ(statusText(), "Ruvu unavailable · check connection settings");
  EXPECT_FALSE(app->pollInFlight);
  // The failure is reported from the callback itself; no check is sent to find out.
  EXPECT_TRUE(web().scripts.empty());
}

}  // namespace
}  // namespace ruvu::fake
