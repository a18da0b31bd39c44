/*
 * Lets posts through in two stages that share only the identifier as their key. A post enters
 * through add, which passes it to its due callback at once or when its timer fires. From there
 * admit lets one post per identifier go and queues the rest, and each call to finished frees the
 * identifier and hands back the next in line.
 */
#include "linux/notifications/post_queue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace ruvu::desktop {

namespace {

// The delay in whole milliseconds, rounded up and bounded by what a main-loop timer takes.
std::chrono::milliseconds millisecondsOf(double seconds) {
  // Rounding up keeps a short delay from becoming zero: 0.0004 s is 0.4 ms and gives 1 ms. The
  // bound is applied while the value is still a double, since a huge one would not fit the integer
  // cast.
  const double limit = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
  return std::chrono::milliseconds(
      static_cast<std::int64_t>(std::min(std::ceil(seconds * 1000.0), limit)));
}

}  // namespace

PostQueue::PostQueue(TimerStarter startTimer) : startTimer_(std::move(startTimer)) {}

void PostQueue::add(Post post, Due due) {
  if (auto pending = timed_.find(post.request.identifier); pending != timed_.end()) {
    // The entry is erased, and its timer with it, before the completion runs, so a completion that
    // calls back into the queue does not find the replaced post.
    Completion replaced = std::move(pending->second.post.done);
    timed_.erase(pending);
    if (replaced) replaced(std::nullopt);
  }
  const auto& delay = post.request.timeIntervalSeconds;
  if (!delay || !std::isfinite(*delay) || *delay <= 0) {
    due(std::move(post));
    return;
  }
  std::string identifier = post.request.identifier;
  auto timer = startTimer_(millisecondsOf(*delay), [this, identifier] { fire(identifier); });
  timed_.insert_or_assign(std::move(identifier),
                          Timed{std::move(timer), std::move(post), std::move(due)});
}

void PostQueue::fire(const std::string& identifier) {
  auto it = timed_.find(identifier);
  if (it == timed_.end()) return;
  // Moved out and erased first, so that the callback may add the same identifier again; the timer
  // lives in the local until the callback returns.
  Timed fired = std::move(it->second);
  timed_.erase(it);
  fired.due(std::move(fired.post));
}

std::optional<PostQueue::Post> PostQueue::admit(Post post) {
  const std::string& identifier = post.request.identifier;
  if (underWay_.contains(identifier)) {
    waiting_[identifier].push_back(std::move(post));
    return std::nullopt;
  }
  underWay_.insert(identifier);
  return post;
}

std::optional<PostQueue::Post> PostQueue::finished(const std::string& identifier) {
  // Freed before the next post is handed back, because admit would otherwise queue that post
  // again.
  underWay_.erase(identifier);
  auto queued = waiting_.find(identifier);
  if (queued == waiting_.end()) return std::nullopt;
  Post next = std::move(queued->second.front());
  queued->second.pop_front();
  // A queue left in the map is never empty, which the front() above relies on.
  if (queued->second.empty()) waiting_.erase(queued);
  return next;
}

void PostQueue::clear() {
  // Destroying the entries disarms their timers. underWay_ stays, since those calls still end
  // through finished.
  timed_.clear();
  waiting_.clear();
}

}  // namespace ruvu::desktop
