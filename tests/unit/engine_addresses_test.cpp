// Addresses as the web engine reports them (WHATWG form), read by the origin test, the
// navigation policy, the check and the hand-off to the desktop; and the letter case and
// empty hosts of the addresses the user types or has stored. The engine texts below are
// the ones WebKitGTK 2.50 reports for links clicked in a page.

#include <gtest/gtest.h>

#include <boost/url/parse.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ground/address_rules.h"
#include "ground/settings.h"
#include "support/controller_fixture.h"
#include "support/fake_platform.h"
#include "window/navigation.h"

namespace ruvu::fake {
namespace {

using platform::NavigationType;
using platform::PolicyDecision;

constexpr auto kLink = NavigationType::LinkActivated;
constexpr auto kOther = NavigationType::Other;
const std::string kDesk = "https://desk.example.com";
const std::string kCloud = "https://app.keldanruvu.com";

struct RepairCase {
  const char* name;
  std::string engine;
  std::string strict;
};

TEST(EngineAddresses, RepairEncodesExactlyWhatRFC3986Refuses) {
  const RepairCase cases[] = {
      {"brackets, braces, pipe, caret and backtick in the query; a second # in the fragment",
       "https://desk.example.com/app/search?status[]=open&x={a}|b^c`d#frag#more[x]",
       "https://desk.example.com/app/search?status%5B%5D=open&x=%7Ba%7D%7Cb%5Ec%60d"
       "#frag%23more%5Bx%5D"},
      {"brackets and pipe in the path, stray % in the query",
       "https://desk.example.com/a[b]/c%7Bd%7D|e%5Ef%60g/h?q=%zz&r=%4",
       "https://desk.example.com/a%5Bb%5D/c%7Bd%7D%7Ce%5Ef%60g/h?q=%25zz&r=%254"},
      {"% at the very end", "https://desk.example.com/app/100%",
       "https://desk.example.com/app/100%25"},
      {"IPv6 host keeps its brackets, the query's are encoded", "http://[::1]:8080/app?ids[]=1",
       "http://[::1]:8080/app?ids%5B%5D=1"},
      {"mailto subject with brackets, braces, pipe and caret",
       "mailto:help@example.org?subject=[Ticket%2012]%20{x}|y^z",
       "mailto:help@example.org?subject=%5BTicket%2012%5D%20%7Bx%7D%7Cy%5Ez"},
      {"space in a mailto address", "mailto:a b@example.org", "mailto:a%20b@example.org"},
      {"tel with spaces and brackets", "tel:+1 555 [12]", "tel:+1%20555%20%5B12%5D"},
      {"opaque host and backslash of another scheme", "foo://a{b}c/d\\e|f",
       "foo://a%7Bb%7Dc/d%5Ce%7Cf"},
      {"about:blank with a bracketed fragment", "about:blank#x[y]", "about:blank#x%5By%5D"},
      {"control character and bytes beyond ASCII", "https://h/a\tb\xC3\xA9",
       "https://h/a%09b%C3%A9"},
      {"double quote and angle brackets", "https://h/?q=\"<b>\"", "https://h/?q=%22%3Cb%3E%22"},
      // Already valid: kept byte for byte.
      {"plain desk page", "https://desk.example.com/app", "https://desk.example.com/app"},
      {"valid triplets in either case", "https://desk.example.com/caf%C3%A9?q=%c3%a9#%C3%A9",
       "https://desk.example.com/caf%C3%A9?q=%c3%a9#%C3%A9"},
      {"every delimiter where it may stand",
       "https://u:p%5B%5D@xn--dsk-jma.example.com:8443/a;b=c/d:e@f?g=$!'()*+,;=:@/?#h/?:@",
       "https://u:p%5B%5D@xn--dsk-jma.example.com:8443/a;b=c/d:e@f?g=$!'()*+,;=:@/?#h/?:@"},
      {"trailing dot", "https://desk.example.com./app", "https://desk.example.com./app"},
      {"IPv6 without a query", "http://[::1]:8080/app", "http://[::1]:8080/app"},
      {"about:blank", "about:blank", "about:blank"},
      {"tel", "tel:+15551234", "tel:+15551234"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto strict = strictAddressText(c.engine);
    EXPECT_EQ(strict, c.strict);
    EXPECT_TRUE(boost::urls::parse_uri_reference(strict)) << "the repaired text parses";
    EXPECT_EQ(strictAddressText(strict), strict) << "a second repair changes nothing";
  }
}

struct EngineCase {
  const char* name;
  std::string base;  // the stored service address
  std::string url;   // as the engine reports it
  NavigationType type;
  bool same;  // on the desk's origin: allowed, and checked while shown
  PolicyDecision decision;
  std::optional<std::string> opened;  // handed to the desktop
};

// Starts a fresh controller (one per row) on the stored address `base`.
void startOn(ControllerHarness& h, const std::string& base) {
  h.fake.settings.values = {{"serviceURL", base}, {"cloudRelease015", true}};
  h.start();
}

TEST(EngineAddresses, OriginAndNavigationOfWebKitStyleAddresses) {
  const auto allow = PolicyDecision::Allow;
  const auto cancel = PolicyDecision::Cancel;
  const EngineCase cases[] = {
      {"query with brackets, braces, pipe, caret, backtick", kDesk,
       "https://desk.example.com/app/search?status[]=open&x={a}|b^c`d", kOther, true, allow,
       std::nullopt},
      {"path with brackets and pipe, stray % in the query", kDesk,
       "https://desk.example.com/a[b]/c%7Bd%7D|e?q=%zz&r=%4", kLink, true, allow, std::nullopt},
      {"% at the end of the path", kDesk, "https://desk.example.com/app/100%", kOther, true, allow,
       std::nullopt},
      {"second # in the fragment", kDesk, "https://desk.example.com/app#a#b[c]", kOther, true,
       allow, std::nullopt},
      {"other origin with brackets, clicked", kDesk, "https://help.example.org/s?tags[]=a|b", kLink,
       false, cancel, "https://help.example.org/s?tags%5B%5D=a%7Cb"},
      {"other origin with brackets, by form or script", kDesk,
       "https://help.example.org/s?tags[]=a|b", kOther, false, cancel, std::nullopt},
      {"punycode desk", "https://xn--dsk-jma.example.com", "https://xn--dsk-jma.example.com/app",
       kOther, true, allow, std::nullopt},
      {"punycode look-alike of the desk", kDesk, "https://xn--dsk-jma.example.com/app", kLink,
       false, cancel, "https://xn--dsk-jma.example.com/app"},
      {"desk typed in capitals, engine in lower case", "https://Desk.Example.COM",
       "https://desk.example.com/app", kOther, true, allow, std::nullopt},
      {"host in capitals", kDesk, "https://DESK.example.com/app", kOther, true, allow,
       std::nullopt},
      {"scheme in capitals", kDesk, "HTTPS://desk.example.com/app", kOther, true, allow,
       std::nullopt},
      {"default port written", kDesk, "https://desk.example.com:443/app", kOther, true, allow,
       std::nullopt},
      {"desk on a written default port", "https://desk.example.com:443",
       "https://desk.example.com/app", kOther, true, allow, std::nullopt},
      {"other port", kDesk, "https://desk.example.com:8443/app", kLink, false, cancel,
       "https://desk.example.com:8443/app"},
      {"http on the https desk's host", kDesk, "http://desk.example.com/app", kOther, false, cancel,
       std::nullopt},
      {"userinfo plays no part", kDesk, "https://u:p%5B%5D@desk.example.com/app", kOther, true,
       allow, std::nullopt},
      {"trailing dot is another host", kDesk, "https://desk.example.com./app", kLink, false, cancel,
       "https://desk.example.com./app"},
      {"trailing dot, not clicked", kDesk, "https://desk.example.com./app", kOther, false, cancel,
       std::nullopt},
      {"IPv6 desk, query with brackets", "http://[::1]:8080", "http://[::1]:8080/app?ids[]=1",
       kOther, true, allow, std::nullopt},
      {"IPv6 desk typed in capitals", "https://[2001:DB8::1]", "https://[2001:db8::1]/app", kOther,
       true, allow, std::nullopt},
      {"about:blank", kDesk, "about:blank", kOther, false, allow, std::nullopt},
      {"about:blank with a bracketed fragment", kDesk, "about:blank#x[y]", kLink, false, cancel,
       std::nullopt},
      {"mailto with brackets and spaces", kDesk,
       "mailto:help@example.org?subject=[Ticket%2012]%20{x}|y^z", kLink, false, cancel,
       "mailto:help@example.org?subject=%5BTicket%2012%5D%20%7Bx%7D%7Cy%5Ez"},
      {"mailto with a space before the @", kDesk, "mailto:a b@example.org", kLink, false, cancel,
       "mailto:a%20b@example.org"},
      {"tel with spaces and brackets", kDesk, "tel:+1 555 [12]", kLink, false, cancel,
       "tel:+1%20555%20%5B12%5D"},
      {"tel not clicked", kDesk, "tel:+1 555", kOther, false, cancel, std::nullopt},
      {"other scheme with an opaque host", kDesk, "foo://a{b}c/d\\e|f", kLink, false, cancel,
       std::nullopt},
      {"not an address even when repaired", kDesk, "http://[::1/app", kLink, false, cancel,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerHarness h;
    startOn(h, c.base);
    EXPECT_EQ(isSameOriginText(c.url, *h.app->base), c.same);
    EXPECT_EQ(h.app->decidePolicy({.url = c.url, .type = c.type, .userGesture = true}), c.decision);
    EXPECT_EQ(h.fake.workspace.opened,
              c.opened ? std::vector<std::string>{*c.opened} : std::vector<std::string>{});

    h.showPage(c.url);
    h.app->poll();
    EXPECT_EQ(h.web().scripts.size(), c.same ? 1U : 0U) << "the check runs only on the desk";
  }
}

TEST(EngineAddresses, NewWindowRequestsHandOverTheRepairedAddress) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://help.example.org/s?tags[]=a|b", "https://help.example.org/s?tags%5B%5D=a%7Cb"},
      {"https://desk.example.com/app?status[]=open",  // even on the desk's origin
       "https://desk.example.com/app?status%5B%5D=open"},
      {"mailto:help@example.org?subject=[Ticket%2012]", std::nullopt},
  };
  for (const auto& [url, opened] : cases) {
    SCOPED_TRACE(url);
    ControllerHarness h;
    startOn(h, kDesk);
    h.app->createWebView({.url = url, .type = kLink, .userGesture = true});
    EXPECT_EQ(h.fake.workspace.opened,
              opened ? std::vector<std::string>{*opened} : std::vector<std::string>{});
  }
}

struct TypedCase {
  const char* name;
  std::string text;
  std::optional<std::string> accepted;
};

TEST(EngineAddresses, TypedHostsAreLowerCaseAndNeverEmpty) {
  const TypedCase cases[] = {
      {"host in lower case, port and slash as typed", "https://Desk.Example.COM:8443/",
       "https://desk.example.com:8443/"},
      {"IPv6 host in lower case", "https://[2001:DB8::1]", "https://[2001:db8::1]"},
      {"local host in capitals", "http://LocalHost:8080", "http://localhost:8080"},
      {"percent-encoded letters in the host", "https://%44esk.example.com",
       "https://desk.example.com"},
      {"trailing dot kept", "https://desk.example.com.", "https://desk.example.com."},
      {"scheme in capitals still refused", "HTTPS://desk.example.com", std::nullopt},
      {"empty host", "https://", std::nullopt},
      {"empty host with a port", "https://:8443", std::nullopt},
      {"empty host with a slash", "https:///", std::nullopt},
      {"empty local host with a port", "http://:8080", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = validatedURL(c.text);
    EXPECT_EQ(result ? std::optional<std::string>(result->buffer()) : std::nullopt, c.accepted);
  }
}

struct SettleCase {
  const char* name;
  std::string stored;
  bool marker;
  std::string base;        // the address settled for the run
  std::string serviceURL;  // what the setting holds afterwards
};

TEST(EngineAddresses, StoredEmptyOrCapitalHostsSettle) {
  const SettleCase cases[] = {
      {"empty host reads as none", "https://", true, kCloud, "https://"},
      {"empty host before the migration", "https://", false, kCloud, "https://"},
      {"empty host with a port", "https://:8443", true, kCloud, "https://:8443"},
      {"capitals are read in lower case, the setting is left", "https://Desk.Example.com", true,
       kDesk, "https://Desk.Example.com"},
      {"local host in capitals is migrated", "http://LOCALHOST:8080", false, kCloud, kCloud},
      {"local host in capitals after the migration", "http://LOCALHOST:8080", true,
       "http://localhost:8080", "http://LOCALHOST:8080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallLog log;
    FakeSettings settings(log);
    settings.values = {{"serviceURL", c.stored}};
    if (c.marker) settings.values["cloudRelease015"] = true;

    EXPECT_EQ(settleServiceAddress(settings).buffer(), c.base);
    EXPECT_EQ(settings.stringForKey("serviceURL"), c.serviceURL);
    EXPECT_EQ(settings.boolForKey("cloudRelease015"), true);
  }
}

TEST(EngineAddresses, ConnectionDialogStoresTheHostInLowerCase) {
  ControllerHarness h;
  startOn(h, kDesk);
  h.fake.alerts.answers = {
      {.button = platform::kAlertFirstButton, .fieldText = "https://Help.Example.ORG:8443"}};
  h.app->connection();
  EXPECT_EQ(h.app->base->buffer(), "https://help.example.org:8443");
  EXPECT_EQ(h.fake.settings.stringForKey("serviceURL"), "https://help.example.org:8443");
  // Another desk: its page loads once the previous desk's data is cleared.
  h.web().finishClearing();
  EXPECT_EQ(h.web().loads.back(), "https://help.example.org:8443/app");

  h.fake.alerts.answers = {{.button = platform::kAlertFirstButton, .fieldText = "https://:8443"}};
  h.app->connection();
  EXPECT_EQ(h.fake.alerts.shown.back().message, "Use an HTTPS website address");
  EXPECT_EQ(h.app->base->buffer(), "https://help.example.org:8443") << "the empty host is refused";
}

}  // namespace
}  // namespace ruvu::fake
