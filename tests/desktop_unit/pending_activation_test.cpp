// The activation token waiting for the window: handed over once, and only while fresh.
#include "linux/activation/pending_activation.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ruvu::desktop {
namespace {

using namespace std::chrono_literals;

TEST(PendingActivation, ATokenIsTakenOnceAndOnlyWhileFresh) {
  const PendingActivation::Clock::time_point start{};
  struct Case {
    const char* name;
    std::chrono::milliseconds waited;
    bool taken;
  };
  // The limit is inclusive: a wait of exactly kFresh still yields the token, one millisecond more
  // does not.
  const Case cases[] = {
      {"taken at once", 0ms, true},
      {"taken at the end of its moment", PendingActivation::kFresh, true},
      {"left waiting past it: dropped", PendingActivation::kFresh + 1ms, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each row, since take leaves nothing behind for the next one.
    PendingActivation pending;
    pending.set("token-1", start);
    const auto token = pending.take(start + c.waited);
    EXPECT_EQ(token.has_value(), c.taken);
    if (c.taken) {
      EXPECT_EQ(*token, "token-1");
    }
    // Holds for the stale row too: asking again does not bring a dropped token back.
    EXPECT_FALSE(pending.take(start + c.waited).has_value()) << "a token is used once";
  }
}

TEST(PendingActivation, ANewerTokenReplacesTheOldOneAndItsTime) {
  const PendingActivation::Clock::time_point start{};
  PendingActivation pending;
  pending.set("old", start);
  pending.set("new", start + 20s);
  // The new token has waited 5 s here, the old one 25 s; the wait is counted from the latest set.
  const auto token = pending.take(start + 25s);
  // ASSERT ends the test here, as reading an empty optional below would be undefined.
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(*token, "new");
}

}  // namespace
}  // namespace ruvu::desktop
