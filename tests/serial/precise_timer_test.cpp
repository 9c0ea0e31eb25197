// The quiet window's timer on the Qt loop: it fires once per start, a new start moves its end,
// a stopped timer stays silent, and it never ends before the time its last start asked for.

#include "serial/PreciseTimer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <vector>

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
  runUntil([&] { return fired > 0; }, kEventLimit);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer.isActive());

  // Moved twice before it ends: still one timeout.
  timer.start(microseconds(300));
  timer.start(microseconds(100));
  timer.start(microseconds(0));
  runUntil([&] { return fired > 1; }, kEventLimit);
  runUntil([] { return false; }, Milliseconds(20));
  EXPECT_EQ(fired, 2);

  timer.start(microseconds(100));
  timer.stop();
  EXPECT_FALSE(timer.isActive());
  runUntil([] { return false; }, Milliseconds(20));
  EXPECT_EQ(fired, 2);
}

// The timer wakes early and spins, and keeps an earlier wake-up when moved later or stopped: an
// end that came too soon would let a late repeat of an answer pass for the next frame's.
TEST(PreciseTimer, NeverEndsBeforeItsLastStartAsked) {
  using Clock = std::chrono::steady_clock;
  struct Step {
    std::optional<microseconds> start;  // nothing: stop
    microseconds pauseAfter{0};
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"one start", {{microseconds(3000)}}},
      {"moved later", {{microseconds(100)}, {microseconds(6000)}}},
      {"moved earlier", {{microseconds(20000)}, {microseconds(2000)}}},
      {"stopped, then started for longer",
       {{microseconds(50)}, {std::nullopt}, {microseconds(5000)}}},
      {"stopped until its wake-up passed, then started",
       {{microseconds(50)}, {std::nullopt, microseconds(2000)}, {microseconds(3000)}}},
  };
  for (const auto& c : cases) {
    std::vector<Clock::time_point> ends;
    PreciseTimer timer([&] { ends.push_back(Clock::now()); });
    Clock::time_point lastStart;
    microseconds asked{0};
    for (const Step& step : c.steps) {
      if (step.start) {
        lastStart = Clock::now();
        asked = *step.start;
        timer.start(asked);
      } else {
        timer.stop();
      }
      if (step.pauseAfter.count() > 0) {
        ::usleep(static_cast<useconds_t>(step.pauseAfter.count()));
        // The loop sees the first wake-up while the timer is still moving or stopped.
        runUntil([] { return false; }, Milliseconds(1));
      }
    }
    runUntil([&] { return !ends.empty(); }, kEventLimit);
    runUntil([] { return false; }, Milliseconds(10));
    ASSERT_EQ(ends.size(), 1u) << c.name;
    EXPECT_GE(ends.front() - lastStart, asked) << c.name;
  }
}

}  // namespace
}  // namespace qx::serial::testing
