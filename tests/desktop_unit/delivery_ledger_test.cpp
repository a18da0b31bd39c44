/*
 * Plays lists of server events into a DeliveryLedger and checks what it then answers: which id the
 * next post of an identifier replaces, what a click hands on and how many entries remain. Small
 * helpers build the steps, table rows hold them with the expected answers, and run() gives each
 * row a ledger of its own. No Step kind stands for withdraw(), so the last test calls the ledger
 * directly.
 */
#include "linux/notifications/delivery_ledger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ruvu::desktop {
namespace {

// One thing the server reports, in the order it happens.
struct Step {
  // The kind decides which of the other fields run() reads: a Delivered step uses all four, Token
  // the id and text, Closed the id, and ServerReplaced none.
  enum class Kind { Delivered, Token, Closed, ServerReplaced } kind;
  std::uint32_t id = 0;
  // The id this delivery took the place of, 0 for a new notification. It equals `id` when the
  // server keeps the number and differs when the server renumbers.
  std::uint32_t replaced = 0;
  std::string identifier;
  std::string text;  // the user info's path, or the token
};

// `replaced` comes last here, unlike in Step, so that rows for new notifications can leave it out.
Step delivered(std::uint32_t id, std::string identifier, std::string path,
               std::uint32_t replaced = 0) {
  return {Step::Kind::Delivered, id, replaced, std::move(identifier), std::move(path)};
}
Step token(std::uint32_t id, std::string value) {
  return {.kind = Step::Kind::Token, .id = id, .text = std::move(value)};
}
Step closed(std::uint32_t id) {
  return {.kind = Step::Kind::Closed, .id = id};
}
Step serverReplaced() {
  return {.kind = Step::Kind::ServerReplaced};
}

// `count` notifications of identifiers n0, n1, ... under ids first, first+1, ...
std::vector<Step> deliveredMany(std::uint32_t first, std::uint32_t count) {
  std::vector<Step> steps;
  // The numbering in identifiers and paths starts at 0 whatever `first` is. deliveredMany(1, 3)
  // gives ids 1, 2 and 3 to n0, n1 and n2, with paths /p/0 to /p/2, so in these tests an id is one
  // more than its identifier's number.
  for (std::uint32_t i = 0; i < count; ++i) {
    steps.push_back(delivered(first + i, "n" + std::to_string(i), "/p/" + std::to_string(i)));
  }
  return steps;
}

struct Replacement {
  std::string identifier;
  std::uint32_t id;  // 0: nothing to replace
};
// A click on `id`, with what it hands on (no path: the click goes nowhere).
struct ClickSeen {
  std::uint32_t id;
  std::optional<std::string> path;
  std::optional<std::string> token;
};

// One row of a table: the events, then the answers expected once all of them have happened. A list
// left out is empty and checks nothing, so a row without replacements makes no claim about them.
// The designated initializers in the rows must follow the order of these fields.
struct LedgerCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<Replacement> replacements;
  std::vector<ClickSeen> clicks;  // in this order, after the steps
  // The expected number of entries after the clicks as well as the steps. A delivered notification
  // that is clicked still counts, so a click must not remove its entry.
  std::size_t remembered;
  std::size_t capacity = DeliveryLedger::kDefaultCapacity;
};

// Plays one row. The checks are EXPECTs, so a wrong answer does not hide the later ones, and the
// trace puts the row's name on each failure.
void run(const LedgerCase& c) {
  SCOPED_TRACE(c.name);
  DeliveryLedger ledger(c.capacity);
  for (const Step& step : c.steps) {
    switch (step.kind) {
      case Step::Kind::Delivered:
        // Both ids are passed on as the server reported them; the step's text becomes the "path"
        // entry that a click is later compared with.
        ledger.delivered(step.id, step.replaced, step.identifier, {{"path", step.text}});
        break;
      case Step::Kind::Token:
        ledger.tokenArrived(step.id, step.text);
        break;
      case Step::Kind::Closed:
        ledger.closed(step.id);
        break;
      case Step::Kind::ServerReplaced:
        ledger.forgetAll();
        break;
    }
  }
  for (const Replacement& r : c.replacements) {
    EXPECT_EQ(ledger.replacementFor(r.identifier), r.id) << "replacement for " << r.identifier;
  }
  // The order of the clicks matters, because a click uses up the token: after "tok-1" arrives for
  // id 7, the first click hands it on and the second hands on none.
  for (const ClickSeen& click : c.clicks) {
    const auto seen = ledger.clicked(click.id);
    EXPECT_EQ(seen.has_value(), click.path.has_value()) << "click on " << click.id;
    // When just one side is empty, the check above has already failed; going on would read an
    // empty optional. A click expected to go nowhere also ends here, so its row's token is not
    // compared.
    if (!seen || !click.path) continue;
    const platform::UserInfo expected{{"path", *click.path}};
    EXPECT_EQ(seen->userInfo, expected) << "click on " << click.id;
    EXPECT_EQ(seen->activationToken, click.token) << "click on " << click.id;
  }
  EXPECT_EQ(ledger.size(), c.remembered);
}

// Covers entries being made, replaced, closed and forgotten, and tokens being tied to one id. The
// renumbering rows are the subtle ones: id 8 takes the place of 7 for "a", so a click on 7 goes
// nowhere, and a close of 7 that comes late must leave "a" pointing at 8. A token is kept only for
// an id already delivered, and a replacement under the same id discards one not yet used.
TEST(DeliveryLedger, FollowsWhatTheServerShows) {
  const LedgerCase cases[] = {
      {.name = "nothing delivered: nothing to replace, clicks go nowhere",
       .replacements = {{"a", 0}},
       .clicks = {{1, std::nullopt, std::nullopt}},
       .remembered = 0},
      {.name = "a delivered notification is replaced by the next post of its identifier",
       .steps = {delivered(7, "a", "/c/1")},
       .replacements = {{"a", 7}, {"b", 0}},
       .clicks = {{7, "/c/1", std::nullopt}},
       .remembered = 1},
      {.name = "a replacement under the same id carries the new user info",
       .steps = {delivered(7, "a", "/c/1"), delivered(7, "a", "/c/2", 7)},
       .replacements = {{"a", 7}},
       .clicks = {{7, "/c/2", std::nullopt}},
       .remembered = 1},
      {.name = "a server that renumbers on replace: the old id is forgotten",
       .steps = {delivered(7, "a", "/c/1"), delivered(8, "a", "/c/2", 7)},
       .replacements = {{"a", 8}},
       .clicks = {{7, std::nullopt, std::nullopt}, {8, "/c/2", std::nullopt}},
       .remembered = 1},
      {.name = "a close forgets the notification and its identifier",
       .steps = {delivered(7, "a", "/c/1"), closed(7)},
       .replacements = {{"a", 0}},
       .clicks = {{7, std::nullopt, std::nullopt}},
       .remembered = 0},
      {.name = "a close of the id a renumbering replaced leaves the new one",
       .steps = {delivered(7, "a", "/c/1"), delivered(8, "a", "/c/2", 7), closed(7)},
       .replacements = {{"a", 8}},
       .clicks = {{8, "/c/2", std::nullopt}},
       .remembered = 1},
      {.name = "a close of an unknown id changes nothing",
       .steps = {delivered(7, "a", "/c/1"), closed(99)},
       .replacements = {{"a", 7}},
       .clicks = {{7, "/c/1", std::nullopt}},
       .remembered = 1},
      {.name = "a close touches only its own identifier",
       .steps = {delivered(7, "a", "/c/1"), delivered(8, "b", "/c/2"), closed(7)},
       .replacements = {{"a", 0}, {"b", 8}},
       .clicks = {{7, std::nullopt, std::nullopt}, {8, "/c/2", std::nullopt}},
       .remembered = 1},
      {.name = "a click hands on the token that came before it, once",
       .steps = {delivered(7, "a", "/c/1"), token(7, "tok-1")},
       .clicks = {{7, "/c/1", "tok-1"}, {7, "/c/1", std::nullopt}},
       .remembered = 1},
      {.name = "a token for an unknown id is dropped",
       .steps = {token(7, "early"), delivered(7, "a", "/c/1")},
       .clicks = {{7, "/c/1", std::nullopt}},
       .remembered = 1},
      {.name = "a token for another id stays with it",
       .steps = {delivered(7, "a", "/c/1"), delivered(8, "b", "/c/2"), token(8, "tok-8")},
       .clicks = {{7, "/c/1", std::nullopt}, {8, "/c/2", "tok-8"}},
       .remembered = 2},
      {.name = "a replacement drops the token left unused",
       .steps = {delivered(7, "a", "/c/1"), token(7, "stale"), delivered(7, "a", "/c/2", 7)},
       .clicks = {{7, "/c/2", std::nullopt}},
       .remembered = 1},
      {.name = "a click on a closed id goes nowhere, even with a token before the close",
       .steps = {delivered(7, "a", "/c/1"), token(7, "tok"), closed(7)},
       .clicks = {{7, std::nullopt, std::nullopt}},
       .remembered = 0},
      {.name = "another server: every id and identifier is forgotten",
       .steps = {delivered(7, "a", "/c/1"), delivered(8, "b", "/c/2"), serverReplaced()},
       .replacements = {{"a", 0}, {"b", 0}},
       .clicks = {{7, std::nullopt, std::nullopt}, {8, std::nullopt, std::nullopt}},
       .remembered = 0},
  };
  for (const auto& c : cases) run(c);
}

// Joins a generated run of deliveries to steps written out by hand. `first` is taken by value, so
// it can be extended and returned without touching the caller's list.
std::vector<Step> concat(std::vector<Step> first, const std::vector<Step>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// Age goes by the latest delivery, not by id. With room for two, ids 90, 30 and 50 arriving in
// that order lose 90, though 30 is lower. With room for three, ids 1, 2 and 3 followed by a
// replacement under id 1 leave 2 as the oldest, so delivering 4 drops 2 and its identifier n1. The
// last row sets no capacity and so checks the default: 10,001 deliveries leave 10,000 entries,
// with n0 gone.
TEST(DeliveryLedger, RemembersOnlyTheNewestDroppingTheOldestFirst) {
  const LedgerCase cases[] = {
      {.name = "up to the bound everything is kept",
       .steps = deliveredMany(1, 3),
       .replacements = {{"n0", 1}, {"n2", 3}},
       .clicks = {{1, "/p/0", std::nullopt}},
       .remembered = 3,
       .capacity = 3},
      {.name = "one past the bound drops the oldest",
       .steps = deliveredMany(1, 4),
       .replacements = {{"n0", 0}, {"n1", 2}, {"n3", 4}},
       .clicks = {{1, std::nullopt, std::nullopt}, {2, "/p/1", std::nullopt}},
       .remembered = 3,
       .capacity = 3},
      {.name = "the oldest by delivery, not the lowest id",
       .steps = {delivered(90, "a", "/a"), delivered(30, "b", "/b"), delivered(50, "c", "/c")},
       .replacements = {{"a", 0}, {"b", 30}, {"c", 50}},
       .clicks = {{90, std::nullopt, std::nullopt}, {30, "/b", std::nullopt}},
       .remembered = 2,
       .capacity = 2},
      {.name = "a replacement under the same id counts as new",
       .steps =
           concat(deliveredMany(1, 3), {delivered(1, "n0", "/again", 1), delivered(4, "d", "/d")}),
       .replacements = {{"n0", 1}, {"n1", 0}, {"n2", 3}, {"d", 4}},
       .clicks = {{1, "/again", std::nullopt}, {2, std::nullopt, std::nullopt}},
       .remembered = 3,
       .capacity = 3},
      {.name = "closed ones leave room",
       .steps = concat(deliveredMany(1, 3), {closed(2), delivered(4, "d", "/d")}),
       .replacements = {{"n0", 1}, {"n2", 3}, {"d", 4}},
       .remembered = 3,
       .capacity = 3},
      {.name = "the default bound is 10,000: the 300th of a run still clicks and replaces",
       .steps = deliveredMany(1, 10001),
       .replacements = {{"n0", 0}, {"n1", 2}, {"n299", 300}, {"n10000", 10001}},
       .clicks = {{1, std::nullopt, std::nullopt},
                  {300, "/p/299", std::nullopt},
                  {10001, "/p/10000", std::nullopt}},
       .remembered = 10000},
  };
  for (const auto& c : cases) run(c);
}

// withdraw() hands back the server's id and forgets the entry in the same call. The first call
// gives 7; a second finds nothing and gives 0, the same answer as for an identifier that was never
// posted.
TEST(DeliveryLedger, AWithdrawnNotificationIsForgottenAndItsServerIdGiven) {
  DeliveryLedger ledger;
  ledger.delivered(7, 0, "keldan-not-receiving", {{"showWindow", std::string("yes")}});
  ledger.delivered(8, 0, "ruvu-1", {{"path", std::string("/p/1")}});
  EXPECT_EQ(ledger.withdraw("keldan-not-receiving"), 7U);
  EXPECT_EQ(ledger.replacementFor("keldan-not-receiving"), 0U) << "a new post is a new one";
  EXPECT_FALSE(ledger.clicked(7).has_value()) << "a late click on it goes nowhere";
  EXPECT_EQ(ledger.withdraw("keldan-not-receiving"), 0U) << "nothing left to close";
  EXPECT_EQ(ledger.withdraw("never-posted"), 0U);
  // Two were delivered and one withdrawn; the calls that found nothing must not have touched the
  // other.
  EXPECT_EQ(ledger.size(), 1U);
  EXPECT_EQ(ledger.replacementFor("ruvu-1"), 8U) << "the others stay";
}

}  // namespace
}  // namespace ruvu::desktop
