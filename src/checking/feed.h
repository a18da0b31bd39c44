#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/notification_center.h"

namespace ruvu {

// The feed path for a position: "/app/notifications", with "?after=<cursor>" once known.
std::string feedRequestPath(std::optional<std::int64_t> cursor);

// The body of the async function run in the desk page: it fetches the feed with the
// page's cookies and returns the JSON answer as text ({"status":<code>} for a failed
// fetch). The path enters only as a JSON string, never as bare script text.
std::string feedScript(std::optional<std::int64_t> cursor);

// A whole JSON number that fits a signed 64-bit integer; booleans, fractions (even 42.0),
// texts of digits and null are not integers.
std::optional<std::int64_t> jsonInteger(const nlohmann::json& value);

// The kinds of answer a check can bring back.
struct SignedOut {};  // "status" 401 or 419
struct FeedAnswer {
  std::string identity;  // "<account_id>:<user_id>"
  std::int64_t latest = 0;
  std::optional<std::vector<nlohmann::json>> events;  // absent when not an array of objects
};
struct Unusable {};
using PollAnswer = std::variant<Unusable, SignedOut, FeedAnswer>;

// Reads the text the feed script returned.
PollAnswer readPollAnswer(const std::string& text);

// The notification for one feed event, or nothing when the event lacks a usable "id" or a
// conversation "path".
std::optional<platform::NotificationRequest> eventNotification(const nlohmann::json& event,
                                                               const std::string& identity,
                                                               const std::string& origin);

// Whether `path` is a conversation page: "/app/conversations/" and one or more digits.
bool isConversationPath(const std::string& path);

}  // namespace ruvu
