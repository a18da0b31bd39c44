/*
 * Builds the script that asks the desk for its feed from inside the page, reads the text it brings
 * back, and turns single feed events into notification requests. Checker::poll sends the script,
 * and its result comes back through readPollAnswer as a signed-out, feed or unusable answer. The
 * events of a feed answer then go one by one through eventNotification. Nothing here keeps state:
 * the identity and cursor come from the caller, which also sees to it that an event is posted
 * once.
 */
#include "checking/feed.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

#include "checking/answer_text.h"
#include "ground/banner_text.h"
#include "ground/texts.h"
#include "window/navigation.h"

namespace ruvu {
namespace {

// The three script parts join around a JSON array holding the address and, further on, the time
// limit, giving const u=["..."][0]; and then setTimeout(...,60000) for a limit of 60 seconds.
constexpr const char* kScriptHead = "return await (async()=>{const u=";
// The timer is cleared only in the finally block, after the body has been read, so the limit
// covers a body that stalls as well as a response that never starts.
constexpr const char* kScriptAbort =
    "[0];const c=new AbortController();const t=setTimeout(()=>c.abort(),";
// The answer must be the desk's own, from the very address asked: a response a service
// worker made up has no address, one it fetched elsewhere has another, and a redirect
// fails the fetch.
constexpr const char* kScriptTail =
    ");try{const r=await fetch(u,{mode:'same-origin',credentials:'same-origin',"
    "redirect:'error',headers:{Accept:'application/json'},signal:c.signal});"
    "if(r.type!=='basic'||r.redirected||r.url!==new URL(u).href)"
    "throw new Error('The feed was answered from elsewhere');"
    "if(!r.ok)return JSON.stringify({status:r.status});"
    "return JSON.stringify(await r.json());}finally{clearTimeout(t);}})()";

constexpr std::string_view kConversationPrefix = "/app/conversations/";

// A member as text, or `fallback` when it is missing or not a text.
std::string textOr(const nlohmann::json& object, const char* key, const char* fallback) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

// The member as a run the desk supplied, or `fallback` as a fixed text when it is missing or
// not a text.
BannerPart suppliedOr(const nlohmann::json& object, const char* key, const std::string& fallback) {
  const auto it = object.find(key);
  if (it != object.end() && it->is_string()) return {it->get<std::string>(), true};
  return {fallback, false};
}

// A missing member and one that is no fitting integer both give nullopt, so callers need a single
// test for either.
std::optional<std::int64_t> integerMember(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? std::nullopt : jsonInteger(*it);
}

// Any kind other than the two named here, a missing one included, gets the customer reply title.
std::string titleHead(const std::string& kind) {
  if (kind == "new_chat") return texts::kNewChat;
  if (kind == "new_ticket") return texts::kNewTicket;
  return texts::kCustomerReply;
}

}  // namespace

// Without a cursor the query is left out, as on the first check or after a sign-out; with cursor
// 41 the path ends in ?after=41.
std::string feedRequestPath(std::optional<std::int64_t> cursor) {
  std::string path = "/app/notifications";
  if (cursor) path += "?after=" + std::to_string(*cursor);
  return path;
}

std::string feedAddress(const boost::urls::url_view_base& base,
                        std::optional<std::int64_t> cursor) {
  // The feed's path is a desk path, so the one rule for desk paths resolves it.
  return deskAddress(feedRequestPath(cursor), base).value_or(std::string());
}

std::string feedScript(const boost::urls::url_view_base& base, std::optional<std::int64_t> cursor,
                       std::chrono::milliseconds timeLimit) {
  // Dumping the address as JSON quotes and escapes it, so no character in it can end the script's
  // string early. The limit is written in milliseconds, the unit setTimeout takes.
  return kScriptHead + nlohmann::json::array({feedAddress(base, cursor)}).dump() + kScriptAbort +
         std::to_string(timeLimit.count()) + kScriptTail;
}

// The parser stores non-negative integers as unsigned and negative ones as signed, so both forms
// are handled. 9223372036854775807 is kept, one more gives nullopt instead of wrapping to a
// negative number, and a fraction such as 5.0 is refused too.
std::optional<std::int64_t> jsonInteger(const nlohmann::json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(u);
    }
  }
  return std::nullopt;
}

PollAnswer readPollAnswer(const std::string& text) {
  // Checked before the copy and the parse, so neither works on a text beyond the limits.
  if (!withinAnswerLimits(text)) return Unusable{};
  const auto json = nlohmann::json::parse(withLoneSurrogatesReplaced(text), nullptr,
                                          /*allow_exceptions=*/false);
  // With exceptions off, a syntax error yields a discarded value, which ends here as an unusable
  // answer.
  if (json.is_discarded() || !json.is_object()) return Unusable{};

  // The script returns just a status member for a response that is not ok. Another status, such as
  // 500, passes this test and ends as unusable below, because it has no account_id.
  if (const auto status = integerMember(json, "status"); status == 401 || status == 419) {
    return SignedOut{};
  }
  const auto account = integerMember(json, "account_id");
  const auto user = integerMember(json, "user_id");
  const auto latest = integerMember(json, "latest");
  if (!account || !user || !latest) return Unusable{};

  // Account 3 and user 14 give "3:14"; the colon keeps them apart from account 31 and user 4.
  FeedAnswer answer{.identity = std::to_string(*account) + ":" + std::to_string(*user),
                    .latest = *latest,
                    .events = std::nullopt};
  const auto events = json.find("events");
  // A missing list stays nullopt, on which the checker returns without moving its cursor, while an
  // empty list still moves it to latest.
  if (events != json.end() && events->is_array()) {
    answer.events.emplace();
    answer.events->reserve(events->size());
    // Entries that are not objects are dropped singly, so one bad entry does not cost the others.
    std::copy_if(events->begin(), events->end(), std::back_inserter(*answer.events),
                 [](const auto& e) { return e.is_object(); });
  }
  return answer;
}

// Accepts the prefix followed by digits alone: /app/conversations/12 passes, while the bare
// prefix, /app/conversations/12/edit and a path with a query do not.
bool isConversationPath(const std::string& path) {
  if (!path.starts_with(kConversationPrefix) || path.size() == kConversationPrefix.size()) {
    return false;
  }
  return std::all_of(path.begin() + static_cast<std::ptrdiff_t>(kConversationPrefix.size()),
                     path.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int64_t> eventId(const nlohmann::json& event) {
  return event.is_object() ? integerMember(event, "id") : std::nullopt;
}

bool isNewChat(const nlohmann::json& event) {
  return event.is_object() && textOr(event, "kind", "reply") == "new_chat";
}

EventKind eventKind(const nlohmann::json& event) {
  return event.is_object() ? eventKindOf(textOr(event, "kind", "reply")) : EventKind::Reply;
}

// Gives nullopt unless the event has an integer id and a conversation path. Other members may be
// missing, as each has a fallback text.
std::optional<platform::NotificationRequest> eventNotification(const nlohmann::json& event,
                                                               const std::string& identity,
                                                               const std::string& origin,
                                                               bool keepNewChatsOnScreen) {
  const auto id = eventId(event);
  if (!id) return std::nullopt;
  const auto path = event.find("path");
  if (path == event.end() || !path->is_string()) return std::nullopt;
  const auto conversation = path->get<std::string>();
  if (!isConversationPath(conversation)) return std::nullopt;

  const auto head = titleHead(textOr(event, "kind", "reply"));
  const auto title = bannerText(
      {{head}, {texts::kTitleSeparator}, suppliedOr(event, "business", texts::kProgramName)},
      kTitleLimit);
  // The customer and the subject where the user's language puts them around its words.
  std::vector<BannerPart> bodyParts;
  for (const auto& piece : texts::pieces(texts::kEventBody, {"customer", "subject"})) {
    if (!piece.placeholder) {
      bodyParts.push_back({std::string(piece.text)});
    } else if (piece.text == "customer") {
      // Only two placeholder names are asked for above, so the last branch can take what remains
      // as the subject; a third name would need its own branch.
      bodyParts.push_back(suppliedOr(event, "customer", texts::kCustomer));
    } else {
      bodyParts.push_back(suppliedOr(event, "subject", texts::kNewMessage));
    }
  }
  const auto body = bannerText(bodyParts, kBodyLimit);

  // Event 52 for identity 3:14 gets the identifier ruvu-3:14-52. The conversation path is also the
  // thread identifier, so events of one conversation share it. Checker::post replaces the sound
  // set here with the one chosen for the event's kind.
  return platform::NotificationRequest{
      .identifier = "ruvu-" + identity + "-" + std::to_string(*id),
      .content =
          {
              .title = title,
              .body = body,
              .sound = platform::Sound::Desktop,
              .userInfo = {{"path", conversation}, {"origin", origin}},
              .threadIdentifier = conversation,
              .critical = keepNewChatsOnScreen && isNewChat(event),
          },
      .timeIntervalSeconds = std::nullopt,
  };
}

}  // namespace ruvu
