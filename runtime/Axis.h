#pragma once

// One module's axis as the runtime keeps it: the motion in the axis's own coordinates, where the
// program's zero lies, the switch and limits it meets, what the program set it doing, and the
// next thing it will meet on its way (the end of a move, the home switch, a travel limit).

#include <cstdint>

#include "runtime/Motion.h"
#include "runtime/Stimuli.h"

namespace qx::runtime {

// What the program last set the axis doing, while the axis still does it: a pause gives it
// back, a Return finishes what the program waited for.
enum class AxisTask : std::uint8_t { None, Speed, Move, Home, Brake };

enum class AxisEvent : std::uint8_t { None, MoveEnd, HomeReached, LimitReached };

struct Axis {
  Motion motion;        // in the axis's own coordinates
  double origin = 0.0;  // where the program's zero lies in them
  AxisSetup setup;
  MotionLimits limits;
  bool motorEnabled = false;
  std::uint32_t motionId = 0;  // changes whenever something else sets the axis going or stops it
  std::int32_t motionRecord = -1;  // the command that set the axis going, -1 an operation
  AxisTask task = AxisTask::None;
  double taskValue = 0.0;  // a move's target in the axis's own coordinates; a speed
  bool homing = false;
  double homingSpeed = 0.0;
  AxisEvent event = AxisEvent::None;  // the next thing the motion meets, and when
  Microseconds eventAt = kNever;

  // Where the axis stands in the program's coordinates.
  [[nodiscard]] double position(Microseconds now) const { return motion.position(now) - origin; }
  void clearEvent() {
    event = AxisEvent::None;
    eventAt = kNever;
  }
  // A new run's axis: at rest on its start, the program's zero its own, nothing to meet.
  void place(const AxisSetup& placed) {
    setup = placed;
    motion.rest(setup.start);
    origin = 0.0;
    clearEvent();
  }
  // Finds what the motion meets first: its end, the home switch while homing, a travel limit.
  void schedule(Microseconds now);
  // Stops where it stands, with nothing left to do; whether it was moving.
  bool stop(Microseconds now);
};

}  // namespace qx::runtime
