#pragma once

#include <boost/url/url_view_base.hpp>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "alerts/event_sounds.h"
#include "platform/notification_center.h"

namespace ruvu {

// The feed path for a position: "/app/notifications", with "?after=<cursor>" once known.
std::string feedRequestPath(std::optional<std::int64_t> cursor);

// The feed's absolute address on the desk's origin `base`: the page's own base URL (which
// a <base> element in the page's content sets) never decides where a check goes.
std::string feedAddress(const boost::urls::url_view_base& base, std::optional<std::int64_t> cursor);

// The body of the async function run in the desk page: it fetches the feed at its absolute
// address on the desk `base` with the page's cookies and returns the JSON answer as text
// ({"status":<code>} for a failed fetch). The address enters only as a JSON string, never
// as bare script text. Only the desk itself may answer: the request is same-origin only
// and refuses redirects, and an answer that did not come from that very address (one a
// service worker made up, or fetched from elsewhere) fails the check. The fetch is aborted
// after `timeLimit` (the check's own limit), so a request on a silent connection never
// outlives the check that made it.
std::string feedScript(const boost::urls::url_view_base& base, std::optional<std::int64_t> cursor,
                       std::chrono::milliseconds timeLimit = std::chrono::seconds{60});

// A whole JSON number that fits a signed 64-bit integer; booleans, fractions (even 42.0),
// texts of digits and null are not integers.
std::optional<std::int64_t> jsonInteger(const nlohmann::json& value);

// The kinds of answer a check can bring back.
struct SignedOut {};  // "status" 401 or 419
struct FeedAnswer {
  std::string identity;  // "<account_id>:<user_id>"
  std::int64_t latest = 0;
  // The elements of "events" that are objects, in order; absent when "events" is missing or
  // not an array. An element of another type is passed over alone.
  std::optional<std::vector<nlohmann::json>> events;
};
struct Unusable {};
using PollAnswer = std::variant<Unusable, SignedOut, FeedAnswer>;

// Reads the text the feed script returned. A text over the size or nesting limits of
// answer_text.h is unusable; a lone surrogate escape in it reads as U+FFFD.
PollAnswer readPollAnswer(const std::string& text);

// The event's "id" as an integer, or nothing when it is missing or not one.
std::optional<std::int64_t> eventId(const nlohmann::json& event);

// Whether the event is a new chat ("kind" "new_chat"): not a ticket, not a reply.
bool isNewChat(const nlohmann::json& event);

// The kind of the event by its "kind" (a reply where it has none).
EventKind eventKind(const nlohmann::json& event);

// The notification for one feed event, or nothing when the event lacks a usable "id" or a
// conversation "path". Title and body are made by bannerText (banner_text.h): the business
// name, customer name and subject taken from the event are isolated runs, the fixed texts
// and the fallbacks for missing members stay outside the isolates. With
// `keepNewChatsOnScreen` a new chat's notification is critical; no other is.
std::optional<platform::NotificationRequest> eventNotification(const nlohmann::json& event,
                                                               const std::string& identity,
                                                               const std::string& origin,
                                                               bool keepNewChatsOnScreen = false);

// Whether `path` is a conversation page: "/app/conversations/" and one or more digits.
bool isConversationPath(const std::string& path);

}  // namespace ruvu
