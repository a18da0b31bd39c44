// What a burst of requests costs through SpacedCalls: the first at once, then one per
// spacing, the latest asked for last, and nothing kept but that one.

#include "linux/glib/spaced_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "run_until.h"

namespace ruvu::desktop {
namespace {

using namespace std::chrono_literals;
using testing::runUntil;

TEST(SpacedCalls, ABurstRunsTheFirstAtOnceAndTheLatestWhenTheSpacingIsUp) {
  SpacedCalls calls(100ms);
  std::vector<int> ran;
  const auto start = SpacedCalls::Clock::now();
  for (int n = 0; n < 10'000; ++n) calls.call([&ran, n] { ran.push_back(n); });
  EXPECT_EQ(ran, std::vector<int>{0}) << "the first at once, the rest kept as one";
  runUntil([&] { return ran.size() == 2; });
  EXPECT_EQ(ran, (std::vector<int>{0, 9'999})) << "the latest asked for, and only it";
  EXPECT_GE(SpacedCalls::Clock::now() - start, 100ms);

  // Nothing more comes of the burst.
  bool waited = false;
  const auto barrier = afterDelay(250ms, [&] { waited = true; });
  runUntil([&] { return waited; });
  EXPECT_EQ(ran.size(), 2u);

  // A request after a quiet spacing runs at once again.
  calls.call([&ran] { ran.push_back(-1); });
  EXPECT_EQ(ran.back(), -1);
}

TEST(SpacedCalls, ASteadyStreamRunsAboutOncePerSpacing) {
  SpacedCalls calls(50ms);
  int ran = 0;
  int asked = 0;
  const auto start = SpacedCalls::Clock::now();
  // A request every millisecond or so for half a second.
  const auto stream = everyInterval(1ms, [&] {
    ++asked;
    calls.call([&ran] { ++ran; });
  });
  runUntil([&] { return SpacedCalls::Clock::now() - start >= 500ms; });
  EXPECT_GT(asked, 50);
  EXPECT_GE(ran, 2);
  EXPECT_LE(ran, 12) << ran << " runs for " << asked << " requests";
}

}  // namespace
}  // namespace ruvu::desktop
