#include "linux/services/hand_off_limit.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using ruvu::desktop::HandOffLimit;
using namespace std::chrono_literals;

TEST(HandOffLimit, OneHandOffThenNoneForTheSpacing) {
  HandOffLimit limit;
  const auto start = HandOffLimit::Clock::time_point{} + 100s;
  struct Step {
    std::chrono::milliseconds at;
    bool admitted;
  };
  const Step steps[] = {
      {0ms, true},    {0ms, false},                    // a burst in one turn of the loop
      {1ms, false},   {499ms, false},  {500ms, true},  // counted from the last one let through
      {700ms, false}, {999ms, false},  {1000ms, true},
      {5000ms, true}, {4000ms, false},  // a clock that went back
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at.count());
    EXPECT_EQ(limit.admit(start + step.at), step.admitted);
  }
}

TEST(HandOffLimit, AThousandScriptedHandOffsInASecondLetTwoThrough) {
  HandOffLimit limit;
  const auto start = HandOffLimit::Clock::time_point{} + 100s;
  int admitted = 0;
  for (int i = 0; i < 1000; ++i) admitted += limit.admit(start + i * 1ms) ? 1 : 0;
  EXPECT_EQ(admitted, 2);
}

}  // namespace
