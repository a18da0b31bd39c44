#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>

namespace ruvu {

// Where the checks stand when one is started: the signed-in identity and feed position it
// asks after, on which desk. An answer counts only while these are unchanged; once another
// answer has moved them, the next check asks afresh.
struct FeedState {
  std::optional<std::string> identity;
  std::optional<std::int64_t> cursor;
  std::string desk;

  bool operator==(const FeedState&) const = default;
};

// The event ids notified lately for one owner (a desk and identity), so that an event the
// desk sends again is not posted twice. Holds at most `capacity` ids, forgetting the oldest
// first; a new owner starts with none.
class NotifiedEvents {
 public:
  static constexpr std::size_t kCapacity = 10'000;

  explicit NotifiedEvents(std::size_t capacity = kCapacity) : capacity_(capacity) {}

  // True, remembering `id`, when `owner` has not had `id` notified among the ids kept.
  bool remember(const std::string& owner, std::int64_t id);

 private:
  std::size_t capacity_;
  std::string owner_;
  std::unordered_set<std::int64_t> ids_;
  std::deque<std::int64_t> order_;  // oldest first
};

}  // namespace ruvu
