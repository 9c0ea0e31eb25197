/*
 * Picks the one event an axis meets next by letting each earlier candidate replace the one held,
 * and halts an axis while dropping its pending work.
 */
#include "runtime/Axis.h"

#include <algorithm>
#include <cmath>

namespace qx::runtime {

void Axis::schedule(Microseconds now) {
  clearEvent();
  if (motion.end() != kNever) {
    event = AxisEvent::MoveEnd;
    eventAt = std::max(now, motion.end());
  }
  if (homing) {
    const Microseconds at = motion.reaches(setup.home, now);
    if (at < eventAt) {
      event = AxisEvent::HomeReached;
      eventAt = at;
    }
  }
  // A travel limit stops whatever runs onto it, but not a move ending on it.
  for (const double limit : {setup.lowLimit, setup.highLimit}) {
    if (!std::isfinite(limit)) continue;
    // Already on the limit, the search starts a microsecond later, so that leaving it is not a
    // stop.
    const Microseconds from = motion.position(now) == limit ? now + 1 : now;
    const Microseconds at = motion.reaches(limit, from);
    // With a move ending at 1000, a limit met at 999 still counts as the end, one at 998 does not.
    if (at < eventAt - 1) {
      event = AxisEvent::LimitReached;
      eventAt = at;
    }
  }
}

bool Axis::stop(Microseconds now) {
  homing = false;
  task = AxisTask::None;
  clearEvent();
  if (motion.atRest(now)) return false;
  motion.rest(motion.position(now));
  ++motionId;
  return true;
}

}  // namespace qx::runtime
