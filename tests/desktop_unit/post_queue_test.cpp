/*
 * Runs scripted posts, answers and timer firings through a queue with fake timers, then compares
 * the log of events and the timers that were armed. Each row gets its own timers and Center from
 * the harness, so nothing carries over between rows. No real time passes: a timer goes off when a
 * fire() step says so.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "queue_harness.h"

namespace ruvu::desktop {
namespace {

using namespace queue_harness;

// What a timer should look like at the end of a row: the delay it was armed with and whether it
// was called off. One that fired counts as not disarmed.
struct TimerSeen {
  milliseconds delay;
  bool disarmed;
};

struct QueueCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> log;  // "due:", "send:" and "done:" with the post's title
  // In the order they were armed, which is also the number fire() takes. A row that leaves this
  // out expects no timer at all, and one that leaves out the log expects no event.
  std::vector<TimerSeen> timers;
};

void run(const QueueCase& c) {
  SCOPED_TRACE(c.name);
  FakeTimers timers;
  Center center(timers);
  for (const Step& step : c.steps) center.run(step);
  EXPECT_EQ(center.log, c.log);
  EXPECT_EQ(timers.armed.size(), c.timers.size());
  // Stops at the shorter list, so a wrong count, already reported above, does not lead to reading
  // past the end.
  for (std::size_t i = 0; i < std::min(timers.armed.size(), c.timers.size()); ++i) {
    EXPECT_EQ(timers.armed[i]->delay, c.timers[i].delay) << "timer " << i;
    EXPECT_EQ(timers.armed[i]->disarmed, c.timers[i].disarmed) << "timer " << i;
  }
}

// A post is logged as due when its turn comes up, even if it must still wait to be sent. With
// "one" under way, "two" is due at once but sent only after the answer, and "done:one" comes
// before "send:two".
TEST(PostQueue, OneNotifyPerIdentifierAtATime) {
  const QueueCase cases[] = {
      {.name = "a post without delay is due and sent at once",
       .steps = {post("a", "one")},
       .log = {"due:one", "send:one"}},
      {.name = "a second post of the identifier waits behind the one under way",
       .steps = {post("a", "one"), post("a", "two")},
       .log = {"due:one", "send:one", "due:two"}},
      {.name = "the waiting post goes once the first is answered, after its completion",
       .steps = {post("a", "one"), post("a", "two"), answer("a")},
       .log = {"due:one", "send:one", "due:two", "done:one", "send:two"}},
      {.name = "several waiting posts go one by one, in order",
       .steps = {post("a", "1"), post("a", "2"), post("a", "3"), answer("a"), answer("a"),
                 answer("a")},
       .log = {"due:1", "send:1", "due:2", "due:3", "done:1", "send:2", "done:2", "send:3",
               "done:3"}},
      {.name = "other identifiers do not wait",
       .steps = {post("a", "one"), post("b", "two"), answer("b")},
       .log = {"due:one", "send:one", "due:two", "send:two", "done:two"}},
      {.name = "after an answer with nothing waiting the next post goes at once",
       .steps = {post("a", "one"), answer("a"), post("a", "two")},
       .log = {"due:one", "send:one", "done:one", "due:two", "send:two"}},
  };
  for (const auto& c : cases) run(c);
}

// A post still waiting for its timer is replaced by a later one of the same identifier: it is
// completed without being sent, hence "done:one" with no "send:one". One already sent is not
// replaced; the later post queues behind it. Delays are in seconds: 0.0011 is 1.1 ms and rounds up
// to 2, and 1e12 is held to the largest 32-bit count of milliseconds.
TEST(PostQueue, TimedPostsWaitAndAreReplacedByIdentifier) {
  const double infinity = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  const QueueCase cases[] = {
      {.name = "a timed post is due when its timer fires",
       .steps = {post("a", "one", 3.0), fire(0)},
       .log = {"due:one", "send:one"},
       .timers = {{milliseconds(3000), false}}},
      {.name = "a timed post is not due before its timer fires",
       .steps = {post("a", "one", 3.0)},
       .log = {},
       .timers = {{milliseconds(3000), false}}},
      {.name = "the delay is rounded up to whole milliseconds",
       .steps = {post("a", "one", 0.0011)},
       .timers = {{milliseconds(2), false}}},
      {.name = "a delay beyond a main-loop timer's range is bounded",
       .steps = {post("a", "one", 1e12)},
       .timers = {{milliseconds(std::numeric_limits<std::uint32_t>::max()), false}}},
      {.name = "zero, negative, infinite and undefined delays go at once",
       .steps = {post("a", "zero", 0.0), post("b", "negative", -1.0), post("c", "inf", infinity),
                 post("d", "nan", nan)},
       .log = {"due:zero", "send:zero", "due:negative", "send:negative", "due:inf", "send:inf",
               "due:nan", "send:nan"}},
      {.name = "a later timed post of the identifier replaces the waiting one",
       .steps = {post("a", "one", 3.0), post("a", "two", 5.0), fire(0), fire(1)},
       .log = {"done:one", "due:two", "send:two"},
       .timers = {{milliseconds(3000), true}, {milliseconds(5000), false}}},
      {.name = "a later untimed post of the identifier replaces the waiting one",
       .steps = {post("a", "one", 3.0), post("a", "two")},
       .log = {"done:one", "due:two", "send:two"},
       .timers = {{milliseconds(3000), true}}},
      {.name = "a timed post of another identifier stays",
       .steps = {post("a", "one", 3.0), post("b", "two", 1.0), fire(1), fire(0)},
       .log = {"due:two", "send:two", "due:one", "send:one"},
       .timers = {{milliseconds(3000), false}, {milliseconds(1000), false}}},
      {.name = "a fired timed post goes behind one of its identifier under way",
       .steps = {post("a", "one"), post("a", "two", 1.0), fire(0), answer("a")},
       .log = {"due:one", "send:one", "due:two", "done:one", "send:two"},
       .timers = {{milliseconds(1000), false}}},
  };
  for (const auto& c : cases) run(c);
}

// Unlike a replaced post, a cleared one logs no "done:". In the first row "two" is due but
// dropped, so the answer completes "one" and sends nothing more, and firing the disarmed timer has
// no effect. The post already under way still completes after the clearing.
TEST(PostQueue, CancellationDropsWithoutCompleting) {
  const QueueCase cases[] = {
      {.name = "clearing disarms timed posts and drops waiting ones",
       .steps = {post("a", "timed", 3.0), post("b", "one"), post("b", "two"), clear(), answer("b"),
                 fire(0)},
       .log = {"due:one", "send:one", "due:two", "done:one"},
       .timers = {{milliseconds(3000), true}}},
      {.name = "destroying the queue disarms its timers",
       .steps = {post("a", "one", 3.0), post("b", "two", 4.0), destroy()},
       .log = {},
       .timers = {{milliseconds(3000), true}, {milliseconds(4000), true}}},
      {.name = "a fired timer is not disarmed afterwards",
       .steps = {post("a", "one", 3.0), fire(0), destroy()},
       .log = {"due:one", "send:one"},
       .timers = {{milliseconds(3000), false}}},
  };
  for (const auto& c : cases) run(c);
}

}  // namespace
}  // namespace ruvu::desktop
