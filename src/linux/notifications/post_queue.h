#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/notification_center.h"

namespace ruvu::desktop {

// A one-shot timer armed for the queue; destroying it disarms it.
class ArmedTimer {
 public:
  ArmedTimer() = default;
  ArmedTimer(const ArmedTimer&) = delete;
  ArmedTimer& operator=(const ArmedTimer&) = delete;
  virtual ~ArmedTimer() = default;
};

// Arms a timer that calls `fire` once, `delay` from now, unless it is destroyed first.
using TimerStarter = std::function<std::unique_ptr<ArmedTimer>(std::chrono::milliseconds delay,
                                                               std::function<void()> fire)>;

// The order in which posts go to the notification server.
//
// Timed posts wait for their delay, one per identifier: a later post of the same identifier
// (timed or not) replaces a timed one still waiting, whose completion then reports success,
// since the later post stands in for it.
//
// Once due, at most one Notify per identifier is under way, so that the next one can
// replace what the server answered; later posts of that identifier wait behind it, in order.
class PostQueue {
 public:
  using Completion = std::function<void(std::optional<platform::NotificationError>)>;
  struct Post {
    platform::NotificationRequest request;
    Completion done;
  };
  using Due = std::function<void(Post)>;

  explicit PostQueue(TimerStarter startTimer);
  PostQueue(const PostQueue&) = delete;
  PostQueue& operator=(const PostQueue&) = delete;

  // Hands `post` to `due` now, or after its time interval when it has a positive, finite
  // one.
  void add(Post post, Due due);

  // A due post asks to go to the server: it comes back when it may go now (and its
  // identifier counts as under way from here), or waits behind the one under way.
  std::optional<Post> admit(Post post);

  // The Notify for `identifier` has ended: the next post waiting behind it, if any, which
  // is to be admitted again.
  std::optional<Post> finished(const std::string& identifier);

  // Whether a Notify for `identifier` is under way (admitted and not yet finished).
  bool isUnderWay(const std::string& identifier) const { return underWay_.contains(identifier); }

  // Drops every timed and waiting post without completing it.
  void clear();

 private:
  struct Timed {
    std::unique_ptr<ArmedTimer> timer;
    Post post;
    Due due;
  };
  void fire(const std::string& identifier);

  TimerStarter startTimer_;
  std::map<std::string, Timed> timed_;               // waiting for their time, by identifier
  std::set<std::string> underWay_;                   // identifiers with a Notify under way
  std::map<std::string, std::deque<Post>> waiting_;  // later posts of those identifiers
};

}  // namespace ruvu::desktop
