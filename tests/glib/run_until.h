#pragma once

// Running the default main context until something has happened, for the tests of the
// GLib helpers and adapters.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "linux/glib/sources.h"

namespace ruvu::desktop::testing {

// Runs the default main context until `done` holds, and fails the test when `limit`
// passes first. Each iteration blocks until a source is ready (nothing spins); a timeout
// source on the same context wakes the loop at the limit, and is gone again on return.
inline void runUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  bool late = false;
  const auto deadline = afterDelay(limit, [&late] { late = true; });
  while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
  ASSERT_TRUE(done()) << "not done within " << limit.count() << " ms";
}

}  // namespace ruvu::desktop::testing
