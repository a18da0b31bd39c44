#pragma once

// The post queue as the notification center drives it, with timers that fire only when a
// test says so: a small stage for table-driven tests of the queue.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/notifications/post_queue.h"

namespace ruvu::desktop::queue_harness {

using std::chrono::milliseconds;

// Timers that fire only when the test says so, remembering whether the queue disarmed them.
class FakeTimers {
 public:
  struct Armed {
    milliseconds delay;
    std::function<void()> fire;
    bool fired = false;
    bool disarmed = false;
  };

  TimerStarter starter() {
    return [this](milliseconds delay, std::function<void()> fire) {
      armed.push_back(std::make_shared<Armed>(Armed{delay, std::move(fire)}));
      return std::make_unique<Timer>(armed.back());
    };
  }

  // Fires the n-th timer armed, as the main loop would: never once disarmed.
  void fire(std::size_t n) {
    ASSERT_LT(n, armed.size());
    auto timer = armed[n];
    if (timer->disarmed || timer->fired) return;
    timer->fired = true;
    auto fire = timer->fire;
    fire();
  }

  std::vector<std::shared_ptr<Armed>> armed;

 private:
  class Timer final : public ArmedTimer {
   public:
    explicit Timer(std::shared_ptr<Armed> armed) : armed_(std::move(armed)) {}
    ~Timer() override {
      if (!armed_->fired) armed_->disarmed = true;
    }

   private:
    std::shared_ptr<Armed> armed_;
  };
};

// What the center does with the queue: a due post is admitted and, when it may go, sent;
// an answer from the server ends the Notify of its identifier and admits the next one.
struct Step {
  enum class Kind { Post, Fire, Answer, Clear, Destroy } kind;
  std::string identifier;
  std::string title;
  std::optional<double> delay;
  std::size_t timer = 0;
};
inline Step post(std::string identifier, std::string title, std::optional<double> delay = {}) {
  return {Step::Kind::Post, std::move(identifier), std::move(title), delay};
}
inline Step fire(std::size_t timer) {
  return {.kind = Step::Kind::Fire, .timer = timer};
}
inline Step answer(std::string identifier) {
  return {.kind = Step::Kind::Answer, .identifier = std::move(identifier)};
}
inline Step clear() {
  return {.kind = Step::Kind::Clear};
}
inline Step destroy() {
  return {.kind = Step::Kind::Destroy};
}

class Center {
 public:
  explicit Center(FakeTimers& timers) : timers_(timers), queue_(std::in_place, timers.starter()) {}

  void run(const Step& step) {
    switch (step.kind) {
      case Step::Kind::Post: {
        platform::NotificationRequest request{.identifier = step.identifier,
                                              .content = {.title = step.title},
                                              .timeIntervalSeconds = step.delay};
        auto done = [this, title = step.title](auto error) {
          log.push_back((error ? "failed:" : "done:") + title);
        };
        queue_->add({request, done}, [this](PostQueue::Post due) {
          log.push_back("due:" + due.request.content.title);
          admit(std::move(due));
        });
        break;
      }
      case Step::Kind::Fire:
        timers_.fire(step.timer);
        break;
      case Step::Kind::Answer: {
        auto sent = std::move(underWay_.at(step.identifier));
        underWay_.erase(step.identifier);
        auto next = queue_->finished(step.identifier);
        sent.done(std::nullopt);
        if (next) admit(std::move(*next));
        break;
      }
      case Step::Kind::Clear:
        queue_->clear();
        break;
      case Step::Kind::Destroy:
        queue_.reset();
        break;
    }
  }

  std::vector<std::string> log;

 private:
  void admit(PostQueue::Post due) {
    auto admitted = queue_->admit(std::move(due));
    if (!admitted) return;
    log.push_back("send:" + admitted->request.content.title);
    underWay_.insert_or_assign(admitted->request.identifier, std::move(*admitted));
  }

  FakeTimers& timers_;
  std::optional<PostQueue> queue_;
  std::map<std::string, PostQueue::Post> underWay_;
};

}  // namespace ruvu::desktop::queue_harness
