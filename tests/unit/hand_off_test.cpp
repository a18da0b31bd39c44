// What the page can hand to the desktop's handlers: only links the user clicked, and of a
// mailto address only the message's own fields.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/controller_fixture.h"
#include "window/navigation.h"

namespace ruvu::fake {
namespace {

using platform::NavigationType;
using platform::PolicyDecision;

class HandOff : public ControllerTest {};

// Both ways a page can open an address are tried, a navigation and a new window, and neither may
// hand anything on without a gesture. `userGesture` is left out of the first two requests and
// keeps its default.
TEST_F(HandOff, ALinkClickedByTheScriptAloneOpensNothing) {
  startOnLocalDesk();
  const char* const elsewhere[] = {"https://example.org/help", "http://example.org/",
                                   "mailto:help@example.org", "tel:+15551234"};
  for (const char* url : elsewhere) {
    SCOPED_TRACE(url);
    // Each address starts from an empty list, so the last check can ask for exactly one opened
    // address.
    fake.workspace.opened.clear();
    EXPECT_EQ(app->decidePolicy({.url = url, .type = NavigationType::LinkActivated}),
              PolicyDecision::Cancel);
    app->createWebView({.url = url, .type = NavigationType::LinkActivated});
    EXPECT_TRUE(fake.workspace.opened.empty());
    // The same link clicked by the user is handed on.
    EXPECT_EQ(
        app->decidePolicy({.url = url, .type = NavigationType::LinkActivated, .userGesture = true}),
        PolicyDecision::Cancel);
    // Both navigations are cancelled, so the gesture decides just whether the desktop gets the
    // address.
    EXPECT_EQ(fake.workspace.opened, std::vector<std::string>{url});
  }
}

TEST_F(HandOff, TheDeskItselfStillLoadsWithoutAGesture) {
  startOnLocalDesk();
  EXPECT_EQ(app->decidePolicy(
                {.url = "http://127.0.0.1:8080/app/x", .type = NavigationType::LinkActivated}),
            PolicyDecision::Allow);
  EXPECT_EQ(app->decidePolicy({.url = "about:blank", .type = NavigationType::Other}),
            PolicyDecision::Allow);
  EXPECT_TRUE(fake.workspace.opened.empty());
}

// Field names are matched without regard to case, so `Subject` and `CC` stay while `Attachment`
// goes, and the kept fields are passed on as written. When no field is left, the question mark
// goes too.
TEST(HandOffAddress, AMailtoAddressKeepsOnlyTheMessagesOwnFields) {
  const std::pair<const char*, const char*> cases[] = {
      {"mailto:help@example.org?attach=/home/u/.ssh/id_rsa", "mailto:help@example.org"},
      {"mailto:?to=a@example.org&attach=%2Fetc%2Fpasswd&subject=Hi",
       "mailto:?to=a@example.org&subject=Hi"},
      {"mailto:a@example.org?Subject=Hi&CC=b@example.org&Attachment=x&body=Hello%20there",
       "mailto:a@example.org?Subject=Hi&CC=b@example.org&body=Hello%20there"},
      {"mailto:a@example.org?bcc=c@example.org&X-Header=1&in-reply-to=x",
       "mailto:a@example.org?bcc=c@example.org"},
      // A field name written with escapes is read as its decoded name.
      {"mailto:a@example.org?%61ttach=x&%73ubject=y", "mailto:a@example.org?%73ubject=y"},
      {"mailto:a@example.org", "mailto:a@example.org"},
      {"tel:+1555?attach=x", "tel:+1555?attach=x"},  // only mailto has fields to drop
      {"https://example.org/?attach=x", "https://example.org/?attach=x"},
  };
  for (const auto& [url, handed] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(handOffAddress(url), handed);
  }
}

TEST(HandOffAddress, AnOddMailtoQueryIsHandedOnRepairedWithoutItsStrangeFields) {
  using namespace std::string_literals;
  // The `s` suffix keeps the NUL bytes, where a plain literal would end at the first one. In that
  // address `#` follows `?` at once, so the query is empty and is dropped; the second `?` belongs
  // to the fragment and stays, and bytes such as F7 become %F7.
  const std::pair<std::string, std::string> cases[] = {
      {"mailto:?#x", "mailto:#x"},
      {"mailto:a@example.org?&&subject=Hi&", "mailto:a@example.org?subject=Hi"},
      // Found by fuzzing: control bytes, NULs and a second '?' after an empty query.
      {"mailto:?#ubjc\x01\x07..\0.ob?\0\0ampl\xf7subjcciT+\xb5\xb5t="s,
       "mailto:#ubjc%01%07..%00.ob?%00%00ampl%F7subjcciT+%B5%B5t="},
  };
  for (const auto& [url, handed] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(handOffAddress(url), handed);
  }
}

TEST_F(HandOff, AClickedMailtoLinkReachesTheDesktopWithoutItsAttachment) {
  startOnLocalDesk();
  // The brackets and the space in the subject are escaped on the way, so [T 1] becomes
  // %5BT%201%5D, and `attach` is dropped with its value.
  app->decidePolicy({.url = "mailto:help@example.org?subject=[T 1]&attach=/etc/passwd",
                     .type = NavigationType::LinkActivated,
                     .userGesture = true});
  EXPECT_EQ(fake.workspace.opened,
            std::vector<std::string>{"mailto:help@example.org?subject=%5BT%201%5D"});
}

}  // namespace
}  // namespace ruvu::fake
