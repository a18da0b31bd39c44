#include "ground/continuations.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ruvu {
namespace {

// A run loop that keeps what is posted until the test runs it.
struct QueueLoop {
  void post(std::function<void()> work) { queued.push_back(std::move(work)); }
  void drain() {
    auto work = std::move(queued);
    queued.clear();
    for (auto& item : work) item();
  }
  std::vector<std::function<void()>> queued;
};

// Writes its calls to a log that outlives it, so that a call after its end would show.
struct Receiver {
  explicit Receiver(std::vector<std::string>& log) : calls(log) {}
  void take(int bound, const std::string& text) { calls.push_back(std::to_string(bound) + text); }
  void plain() { calls.emplace_back("plain"); }
  std::vector<std::string>& calls;
};

TEST(Continuations, WeaklyCallsTheMemberWithBoundArgumentsFirstWhileTheObjectLives) {
  std::vector<std::string> calls;
  auto receiver = std::make_shared<Receiver>(calls);
  std::function<void(std::string)> done = weakly(std::weak_ptr(receiver), &Receiver::take, 7);
  done(":seven");
  weakly(std::weak_ptr(receiver), &Receiver::plain)();
  EXPECT_EQ(calls, (std::vector<std::string>{"7:seven", "plain"}));
}

TEST(Continuations, WeaklyDoesNothingOnceTheObjectIsGone) {
  std::vector<std::string> calls;
  auto receiver = std::make_shared<Receiver>(calls);
  const std::weak_ptr<Receiver> watch = receiver;
  auto done = weakly(std::weak_ptr(receiver), &Receiver::take, 1);
  receiver.reset();
  ASSERT_TRUE(watch.expired());
  done(std::string("late"));
  EXPECT_TRUE(calls.empty());
}

TEST(Continuations, OnMainRunsOnlyFromTheLoopWithCopiedArguments) {
  QueueLoop loop;
  std::vector<std::string> calls;
  auto receiver = std::make_shared<Receiver>(calls);
  std::function<void(const std::string&)> done =
      onMain(loop, std::weak_ptr(receiver), &Receiver::take, 3);
  std::string text = ":asked";
  done(text);
  text = ":changed";  // the posted call holds its own copy
  EXPECT_TRUE(calls.empty()) << "ran inside the caller's call";
  ASSERT_EQ(loop.queued.size(), 1U);
  loop.drain();
  EXPECT_EQ(calls, (std::vector<std::string>{"3:asked"}));
}

TEST(Continuations, OnMainLooksTheObjectUpWhenThePostedCallRuns) {
  QueueLoop loop;
  std::vector<std::string> calls;
  auto receiver = std::make_shared<Receiver>(calls);
  const std::weak_ptr<Receiver> watch = receiver;
  onMain(loop, std::weak_ptr(receiver), &Receiver::plain)();
  // The posted call does not keep the object alive.
  receiver.reset();
  EXPECT_TRUE(watch.expired());
  ASSERT_EQ(loop.queued.size(), 1U);
  loop.drain();
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace ruvu
