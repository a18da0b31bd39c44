/*
 * Covers what happens to an answer's text between the desk and the banner: lone surrogate escapes
 * are replaced, nesting and size are limited, the events that are objects are kept, and their
 * texts are cleaned, isolated for text direction and cut to length. The early tests call these
 * steps directly, and the last ones run them through the controller. A bad character or event
 * costs just itself, whereas an answer that is too deep or too large is dropped whole.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checking/answer_text.h"
#include "checking/feed.h"
#include "ground/banner_text.h"
#include "support/controller_fixture.h"

namespace ruvu::fake {
namespace {

// U+2068 opens an isolate whose direction follows its first strong character, and U+2069 closes
// it. Text between them cannot reorder what stands outside, even with the right-to-left override
// U+202E in it. Each mark counts as one code point against a limit.
const std::string kFsi = "\u2068";
const std::string kPdi = "\u2069";
const std::string kRlo = "\u202E";
const std::string kEllipsis = "\u2026";
const std::string kReplacement = "\uFFFD";

std::string isolated(const std::string& text) {
  return kFsi + text + kPdi;
}

std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Code points of well-formed UTF-8: every byte that does not continue a sequence.
std::size_t codePoints(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Whether `text` is well-formed UTF-8 (no cut sequence, no stray continuation byte).
bool wellFormedUtf8(const std::string& text) {
  // This counts the continuation bytes still owed. For E2 82 the lead byte sets 2 and 82 lowers it
  // to 1, so the text ends inside a character and fails the final test.
  std::size_t pending = 0;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (pending > 0) {
      if ((b & 0xC0) != 0x80) return false;
      --pending;
    } else if (b >= 0xF0) {
      pending = 3;
    } else if (b >= 0xE0) {
      pending = 2;
    } else if (b >= 0xC0) {
      pending = 1;
    } else if (b >= 0x80) {
      return false;
    }
  }
  return pending == 0;
}

TEST(LoneSurrogates, OnlyLoneEscapesInsideStringsAreReplaced) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"high at the end of a string", R"({"a":"Ann \ud83d"})", R"({"a":"Ann \ufffd"})"},
      {"high before a letter", R"(["\ud83dx"])", R"(["\ufffdx"])"},
      {"low on its own", R"(["\ude00"])", R"(["\ufffd"])"},
      {"pair kept", R"(["\ud83d\ude00"])", R"(["\ud83d\ude00"])"},
      {"pair in capitals kept", R"(["\uD83D\uDE00"])", R"(["\uD83D\uDE00"])"},
      {"high before a pair", R"(["\ud83d\ud83d\ude00"])", R"(["\ufffd\ud83d\ude00"])"},
      {"low before high", R"(["\ude00\ud83d"])", R"(["\ufffd\ufffd"])"},
      {"high before another escape", R"(["\ud83d\n"])", R"(["\ufffd\n"])"},
      {"escaped backslash before u", R"(["\\ud83d"])", R"(["\\ud83d"])"},
      {"escaped backslash, then a lone escape", R"(["\\\ud83d"])", R"(["\\\ufffd"])"},
      {"escaped quote keeps the string open", R"(["\"\ud83d"])", R"(["\"\ufffd"])"},
      {"outside strings untouched", R"([1] \ud83d)", R"([1] \ud83d)"},
      {"other escapes untouched", R"(["\u00e9\u2068\u0000"])", R"(["\u00e9\u2068\u0000"])"},
      {"cut escape untouched", R"(["\ud8)", R"(["\ud8)"},
      {"raw emoji untouched", "[\"\xF0\x9F\x98\x80\"]", "[\"\xF0\x9F\x98\x80\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(withLoneSurrogatesReplaced(c.text), c.expected);
  }
}

// An answer following 7:42 whose only event carries `extra` members, e.g. `,"x":[]`.
std::string answerWith(const std::string& extra) {
  return R"({"account_id":7,"user_id":42,"latest":101,"events":[{"id":101,"path":"/app/conversations/1")" +
         extra + "}]}";
}

// An answer whose nesting reaches `depth` levels (the top-level object is level 1, its
// "events" array 2, the event 3).
std::string answerOfDepth(std::size_t depth) {
  // Three levels are already there, so a depth of 64 adds 61 arrays. The depth must be at least 3:
  // the subtraction is unsigned and would wrap to a huge count.
  return answerWith(R"(,"x":)" + repeated("[", depth - 3) + repeated("]", depth - 3));
}

// An answer of exactly `size` bytes.
std::string answerOfSize(std::size_t size) {
  // The answer with an empty pad gives the fixed cost, and one-byte letters fill the rest. A size
  // below that cost would wrap in the unsigned subtraction.
  const auto bare = answerWith(R"(,"pad":"")");
  return answerWith(R"(,"pad":")" + std::string(size - bare.size(), 'a') + "\"");
}

TEST(AnswerLimits, DeepOrLargeAnswersAreUnusable) {
  struct Case {
    const char* name;
    std::string text;
    bool usable;
  };
  // The limit is 64 levels: 62 nested objects inside the event's 3 levels make 65. Brackets inside
  // a string must not count, and an escaped quote does not end the string; otherwise the 100
  // brackets after it would look like nesting.
  const Case cases[] = {
      {"64 levels", answerOfDepth(64), true},
      {"65 levels", answerOfDepth(65), false},
      {"65 levels of objects",
       answerWith(R"(,"x":)" + repeated(R"({"a":)", 62) + "1" + repeated("}", 62)), false},
      {"a million levels",
       answerWith(R"(,"x":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']')), false},
      {"brackets inside a text do not nest", answerWith(R"(,"x":")" + repeated("[{", 100) + "\""),
       true},
      {"brackets after an escaped quote do not nest",
       answerWith(R"(,"x":"\")" + repeated("[", 100) + "\""), true},
      {"exactly 4 MiB", answerOfSize(kMaxAnswerBytes), true},
      {"one byte over 4 MiB", answerOfSize(kMaxAnswerBytes + 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = readPollAnswer(c.text);
    EXPECT_EQ(std::holds_alternative<FeedAnswer>(answer), c.usable);
    if (const auto* feed = std::get_if<FeedAnswer>(&answer)) {
      EXPECT_EQ(feed->events->size(), 1U);
    }
  }
}

TEST(ReadPollAnswer, KeepsTheEventsThatAreObjectsInOrder) {
  const auto answer = readPollAnswer(
      R"({"account_id":7,"user_id":42,"latest":9,"events":[1,{"id":1},"x",null,[],{"id":2},true]})");
  const auto* feed = std::get_if<FeedAnswer>(&answer);
  ASSERT_NE(feed, nullptr);
  ASSERT_TRUE(feed->events);
  EXPECT_EQ(*feed->events, (std::vector<nlohmann::json>{{{"id", 1}}, {{"id", 2}}}));
  EXPECT_EQ(feed->latest, 9);
}

TEST(ReadPollAnswer, ALoneSurrogateCostsOneReplacementCharacter) {
  const auto answer = readPollAnswer(
      R"({"account_id":7,"user_id":42,"latest":9,"events":[{"id":1,"customer":"Ann \ud83d","subject":"\ud83d\ude00 hi"}]})");
  const auto* feed = std::get_if<FeedAnswer>(&answer);
  ASSERT_NE(feed, nullptr);
  ASSERT_EQ(feed->events->size(), 1U);
  // nlohmann::json treats a lone surrogate escape as a parse error, which would lose the whole
  // answer. With the replacement the damage is one character, and the proper pair in the subject
  // still decodes to an emoji.
  EXPECT_EQ(feed->events->at(0)["customer"], "Ann " + kReplacement);
  EXPECT_EQ(feed->events->at(0)["subject"], "\xF0\x9F\x98\x80 hi");
}

struct BannerCase {
  const char* name;
  // A part flagged true is supplied text and gets an isolate; fixed text goes without one.
  std::vector<BannerPart> parts;
  // The limit is in code points, with isolate marks and ellipsis included: the 11 of "New chat ·
  // ", 187 letters and 2 marks make exactly 200. With 300 letters, 186 are kept to make room for
  // the ellipsis.
  std::size_t limit;
  std::string expected;
};

// Isolates stay balanced, line by line. An unpaired mark in supplied text is removed and a paired
// one stays. A line break closes the isolate and opens another, because an isolate does not reach
// past the end of its paragraph. Where the cut leaves no room for an isolate with a character in
// it, the isolate is left out: "abcd" with a limit of 6 gains just the ellipsis.
TEST(BannerText, CleansIsolatesAndCutsTheSuppliedRuns) {
  // Some literals are split because a hex escape takes in as many hex digits as follow: "\x7FD"
  // would be one escape. A valid start cut short, such as E2 82, gives one U+FFFD. C0 AF and ED A0
  // 80 give one per byte, since C0 cannot start a character and A0 cannot follow ED.
  const BannerCase cases[] = {
      {"fixed texts stay as they are",
       {{"New chat"}, {" · "}, {"KELDAN Ruvu"}},
       200,
       "New chat · KELDAN Ruvu"},
      {"a supplied run is isolated",
       {{"New chat"}, {" · "}, {"Acme", true}},
       200,
       "New chat · " + isolated("Acme")},
      {"an empty supplied run adds nothing",
       {{"New chat"}, {" · "}, {"", true}},
       200,
       "New chat · "},
      {"an override stays inside the isolate",
       {{kRlo + "evil", true}, {": "}, {"Refund", true}},
       1000,
       isolated(kRlo + "evil") + ": " + isolated("Refund")},
      {"a stray PDI cannot close the isolate early",
       {{"a" + kPdi + kRlo + "b", true}, {": x"}},
       1000,
       isolated("a" + kRlo + "b") + ": x"},
      {"an initiator without its PDI is dropped",
       {{"a\u2067b", true}, {": x"}},
       1000,
       isolated("ab") + ": x"},
      {"a paired isolate inside is kept",
       {{"a\u2067b" + kPdi + "c", true}},
       1000,
       isolated("a\u2067b" + kPdi + "c")},
      {"each line is isolated on its own",
       {{"Bob\n" + kRlo + "x", true}, {": "}, {"s", true}},
       1000,
       isolated("Bob") + "\n" + isolated(kRlo + "x") + ": " + isolated("s")},
      {"a paragraph separator ends an isolate too",
       {{"a\u2029b", true}},
       1000,
       isolated("a") + "\u2029" + isolated("b")},
      {"control characters go, line feeds stay",
       {{"A\tB\rC\x7F"
         "D\xC2\x85"
         "E\x1B[31m\nF",
         true}},
       1000,
       isolated("ABCDE[31m") + "\n" + isolated("F")},
      {"controls in fixed text go too",
       {{"a\x07"
         "b"}},
       1000,
       "ab"},
      {"an invalid byte becomes U+FFFD",
       {{"A\xFF"
         "B",
         true}},
       1000,
       isolated("A" + kReplacement + "B")},
      {"a cut sequence becomes one U+FFFD",
       {{"A\xE2\x82", true}},
       1000,
       isolated("A" + kReplacement)},
      {"an overlong form is invalid",
       {{"\xC0\xAF", true}},
       1000,
       isolated(kReplacement + kReplacement)},
      {"an encoded surrogate is invalid",
       {{"\xED\xA0\x80", true}},
       1000,
       isolated(kReplacement + kReplacement + kReplacement)},
      {"a title of exactly the limit is not cut",
       {{"New chat · "}, {repeated("B", 187), true}},
       200,
       "New chat · " + isolated(repeated("B", 187))},
      {"a long business name is cut and closed",
       {{"New chat · "}, {repeated("B", 300), true}},
       200,
       "New chat · " + isolated(repeated("B", 186)) + kEllipsis},
      {"a cut never splits a character",
       {{repeated("\u00E9", 300), true}},
       20,
       isolated(repeated("\u00E9", 17)) + kEllipsis},
      {"a cut between emoji",
       {{repeated("\xF0\x9F\x98\x80", 10), true}},
       6,
       isolated(repeated("\xF0\x9F\x98\x80", 3)) + kEllipsis},
      {"a long customer name leaves no room for the subject",
       {{repeated("C", 1500), true}, {": "}, {"Refund", true}},
       1000,
       isolated(repeated("C", 997)) + kEllipsis},
      {"a cut inside fixed text", {{"abcdef"}}, 4, "abc" + kEllipsis},
      {"no room for an isolate with text", {{"abcd"}, {"xyz", true}}, 6, "abcd" + kEllipsis},
      {"a cut inside a paired isolate drops its initiator",
       {{"ab\u2067cdef" + kPdi, true}},
       6,
       isolated("ab") + kEllipsis},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = bannerText(c.parts, c.limit);
    EXPECT_EQ(text, c.expected);
    EXPECT_LE(codePoints(text), c.limit);
    EXPECT_TRUE(wellFormedUtf8(text));
  }
}

TEST(EventTexts, SuppliedRunsAreIsolatedAndBoundedFallbacksAreNot) {
  struct Case {
    const char* name;
    nlohmann::json event;
    std::string title;
    std::string body;
  };
  // In the long subject, the isolated "Ann" takes 5 code points, ": " 2, the subject's marks 2 and
  // the ellipsis 1, which leaves 990 of 1000. The long title keeps 184 letters, since "New ticket
  // · " takes 13 and the marks and ellipsis 3.
  const Case cases[] = {
      {"fallbacks stay outside isolates",
       {},
       "Customer reply · KELDAN Ruvu",
       "Customer: New message"},
      {"supplied texts are isolated",
       {{"kind", "new_chat"}, {"business", "Acme"}, {"customer", "Guest 12"}, {"subject", "Hi"}},
       "New chat · " + isolated("Acme"),
       isolated("Guest 12") + ": " + isolated("Hi")},
      {"an override in the name cannot turn the subject",
       {{"customer", kRlo + "Eve"}, {"subject", "Refund"}},
       "Customer reply · KELDAN Ruvu",
       isolated(kRlo + "Eve") + ": " + isolated("Refund")},
      {"a long business name is cut to 200",
       {{"kind", "new_ticket"}, {"business", repeated("B", 500)}},
       "New ticket · " + isolated(repeated("B", 184)) + kEllipsis,
       "Customer: New message"},
      {"a long subject is cut to 1000",
       {{"customer", "Ann"}, {"subject", repeated("\u05D0", 2000)}},
       "Customer reply · KELDAN Ruvu",
       isolated("Ann") + ": " + isolated(repeated("\u05D0", 1000 - 1 - 5 - 2 - 2)) + kEllipsis},
      {"a subject with invalid UTF-8 and escapes",
       {{"subject", "ok\x1B\xFE"}},
       "Customer reply · KELDAN Ruvu",
       "Customer: " + isolated("ok" + kReplacement)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto event = c.event;
    // The fallback row's event starts as a JSON null, which nlohmann::json turns into an object on
    // the first assignment by key.
    event["id"] = 1;
    event["path"] = "/app/conversations/1";
    const auto request = eventNotification(event, "7:42", "http://127.0.0.1:8080");
    EXPECT_TRUE(request);
    if (!request) continue;
    EXPECT_EQ(request->content.title, c.title);
    EXPECT_EQ(request->content.body, c.body);
    EXPECT_LE(codePoints(request->content.title), kTitleLimit);
    EXPECT_LE(codePoints(request->content.body), kBodyLimit);
  }
}

class FeedReading : public ControllerTest {};

TEST_F(FeedReading, EachEventStandsOnItsOwn) {
  followDesk();
  // Of the seven entries two can be posted. 3, "x" and null are no objects, 102 has an unusable
  // path, and the id "103" is a string instead of a number.
  check(R"({"account_id":7,"user_id":42,"latest":130,"events":[
      3,{"id":101,"path":"/app/conversations/1"},"x",{"id":102,"path":"/bad"},null,
      {"id":"103","path":"/app/conversations/3"},{"id":104,"path":"/app/conversations/4"}]})");
  std::vector<std::string> posted;
  for (const auto& added : fake.notifications.added) posted.push_back(added.request.identifier);
  EXPECT_EQ(posted, (std::vector<std::string>{"ruvu-7:42-101", "ruvu-7:42-104"}));
  // The cursor takes the answer's latest, not the id of the last event posted, 104. Entries that
  // cannot be posted therefore do not hold the position back.
  EXPECT_EQ(app->cursor, 130);

  app->poll();
  EXPECT_NE(web().scripts.back().find(R"(["http://127.0.0.1:8080/app/notifications?after=130"])"),
            std::string::npos)
      << "the next check asks after the answer's position";
}

TEST_F(FeedReading, ABrokenEmojiDoesNotStopTheChecks) {
  followDesk();
  check(
      R"({"account_id":7,"user_id":42,"latest":101,"events":[{"id":101,"path":"/app/conversations/1","customer":"Ann \ud83d","subject":"Hi \ude00"}]})");
  EXPECT_EQ(app->cursor, 101);
  ASSERT_EQ(fake.notifications.added.size(), 1U);
  EXPECT_EQ(fake.notifications.added[0].request.content.body,
            isolated("Ann " + kReplacement) + ": " + isolated("Hi " + kReplacement));
}

TEST_F(FeedReading, ATooDeepAnswerIsDroppedAndTheCursorKept) {
  followDesk();
  check(answerOfDepth(65));
  // The answer says 101, so a cursor of 100 shows that nothing in it was used and the position is
  // unchanged. The check still counts as finished, and the identity is kept.
  EXPECT_EQ(app->cursor, 100);
  EXPECT_EQ(app->identity, "7:42");
  EXPECT_TRUE(fake.notifications.added.empty());
  EXPECT_FALSE(app->pollInFlight);
}

}  // namespace
}  // namespace ruvu::fake
