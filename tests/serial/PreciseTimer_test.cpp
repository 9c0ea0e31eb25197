// The quiet window's timer on the Qt loop: it fires once per start, a new start moves its end,
// and a stopped timer stays silent.

#include "serial/PreciseTimer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "Simulation.h"

namespace qx::serial::testing {
namespace {

using std::chrono::microseconds;

TEST(PreciseTimer, FiresOncePerStartAndNotAfterStop) {
  int fired = 0;
  PreciseTimer timer([&] { ++fired; });
  EXPECT_FALSE(timer.isActive());

  timer.start(microseconds(200));
  EXPECT_TRUE(timer.isActive());
  runUntil([&] { return fired > 0; }, Milliseconds(1000));
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer.isActive());

  // Moved twice before it ends: still one timeout.
  timer.start(microseconds(300));
  timer.start(microseconds(100));
  timer.start(microseconds(0));
  runUntil([&] { return fired > 1; }, Milliseconds(1000));
  runUntil([] { return false; }, Milliseconds(20));
  EXPECT_EQ(fired, 2);

  timer.start(microseconds(100));
  timer.stop();
  EXPECT_FALSE(timer.isActive());
  runUntil([] { return false; }, Milliseconds(20));
  EXPECT_EQ(fired, 2);
}

}  // namespace
}  // namespace qx::serial::testing
