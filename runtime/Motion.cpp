/*
 * Turns an order to move into a short run of back-to-back phases, then answers position, speed and
 * arrival time by formula from them. moveTo and regulate read the state at `now` from the old
 * phases, clear the list, build a new one through append, and close it with finish or
 * appendForever. The queries look a time up in the phases and fall back on m_finalPosition outside
 * them. Phases have to stay contiguous, since append derives each start and position from the
 * phase before.
 */
#include "runtime/Motion.h"

#include <algorithm>
#include <cmath>

namespace qx::runtime {

namespace {

constexpr double kMicrosecondsPerSecond = 1e6;

double seconds(Microseconds span) { return static_cast<double>(span) / kMicrosecondsPerSecond; }

Microseconds microseconds(double seconds) {
  return static_cast<Microseconds>(std::llround(seconds * kMicrosecondsPerSecond));
}

double sign(double value) { return value < 0.0 ? -1.0 : 1.0; }

}  // namespace

void Motion::rest(double position) {
  m_count = 0;
  m_start = 0;
  // The lowest possible end makes atRest true for any time, even one before the clock's start.
  m_end = std::numeric_limits<Microseconds>::min();
  m_finalPosition = position;
}

void Motion::append(double speed, double acceleration, double span) {
  const Microseconds duration = microseconds(span);
  // A span that rounds to 0 µs adds nothing, so callers may pass empty ramps and cruises without
  // testing them.
  if (duration <= 0) return;
  Phase phase;
  if (m_count == 0) {
    phase.start = m_start;
    phase.position = m_finalPosition;
  } else {
    const Phase& last = m_phases[static_cast<std::size_t>(m_count - 1)];
    const double t = seconds(last.end - last.start);
    phase.start = last.end;
    // The position comes from the rounded duration, so neighbouring phases meet without a jump.
    phase.position = last.position + last.speed * t + 0.5 * last.acceleration * t * t;
  }
  phase.end = phase.start + duration;
  phase.speed = speed;
  phase.acceleration = acceleration;
  m_phases[static_cast<std::size_t>(m_count++)] = phase;
}

void Motion::appendForever(double speed) {
  append(speed, 0.0, 1.0);  // a placeholder length, made endless below
  m_phases[static_cast<std::size_t>(m_count - 1)].end = kNever;
  m_end = kNever;
}

void Motion::finish(double finalPosition) {
  // Without a phase the motion ends where it starts, so the axis is at rest from m_start on.
  m_end = m_count == 0 ? m_start : m_phases[static_cast<std::size_t>(m_count - 1)].end;
  m_finalPosition = finalPosition;
}

void Motion::moveTo(Microseconds now, double target, const MotionLimits& limits) {
  // Position and speed have to be read before m_count is cleared, because both look them up in the
  // old phases.
  double x = position(now);
  double v = speed(now);
  m_count = 0;
  m_start = now;
  m_finalPosition = x;
  const double a = limits.acceleration;
  const double maxSpeed = limits.maxSpeed;
  const double endSpeed = std::min(limits.minSpeed, maxSpeed);
  if (a <= 0.0) {
    // Without an acceleration the speed changes at once: a rectangle.
    append(sign(target - x) * maxSpeed, 0.0, std::fabs(target - x) / maxSpeed);
    finish(target);
    return;
  }
  // The speed measured towards the target: negative when the axis moves away from it.
  double toward = (target - x) * sign(v) >= 0.0 ? std::fabs(v) : -std::fabs(v);
  const double distance = std::fabs(target - x);
  // Moving away, or too fast to stop on the target: brake to a stand first.
  if (toward < 0.0 ||
      (toward > endSpeed && (toward * toward - endSpeed * endSpeed) / (2 * a) > distance)) {
    // At speed 20 with a = 10, stopping takes 2 s and 20 units. A target 15 ahead is overrun by 5,
    // and the phases below come back for it.
    const double brakeTime = std::fabs(v) / a;
    append(v, -sign(v) * a, brakeTime);
    x += v * brakeTime - sign(v) * 0.5 * a * brakeTime * brakeTime;
    toward = 0.0;
  }
  const double remaining = std::fabs(target - x);
  const double direction = sign(target - x);
  const double startSpeed = std::max(toward, endSpeed);
  if (startSpeed > maxSpeed && remaining > 0.0) {
    // Faster than a Vmax lowered since: down to Vmax at Amax first, then cruise and stop.
    // Able to stop on the target, the axis has room for both slopes.
    const double slowing = (startSpeed * startSpeed - maxSpeed * maxSpeed) / (2 * a);
    const double braking = (maxSpeed * maxSpeed - endSpeed * endSpeed) / (2 * a);
    const double cruising = std::max(0.0, remaining - slowing - braking);
    append(direction * startSpeed, -direction * a, (startSpeed - maxSpeed) / a);
    append(direction * maxSpeed, 0.0, cruising / maxSpeed);
    append(direction * maxSpeed, -direction * a, (maxSpeed - endSpeed) / a);
    finish(target);
    return;
  }
  // The peak at which speeding up and braking together use up the distance. From rest with a = 10
  // and 40 units it is 20; with a maxSpeed of 10 the ramps take 5 units each and 30 are cruised.
  double peak = std::sqrt(a * remaining + 0.5 * (startSpeed * startSpeed + endSpeed * endSpeed));
  peak = std::max(std::min(peak, maxSpeed), startSpeed);
  const double accelerating = (peak * peak - startSpeed * startSpeed) / (2 * a);
  const double braking = (peak * peak - endSpeed * endSpeed) / (2 * a);
  const double cruising = std::max(0.0, remaining - accelerating - braking);
  if (remaining > 0.0) {
    append(direction * startSpeed, direction * a, (peak - startSpeed) / a);
    append(direction * peak, 0.0, cruising / peak);
    append(direction * peak, -direction * a, (peak - endSpeed) / a);
  }
  // Resting on the target itself hides what rounding the phases to microseconds left over.
  finish(target);
}

void Motion::regulate(Microseconds now, double targetSpeed, double acceleration) {
  const double x = position(now);
  const double v = speed(now);
  m_count = 0;
  m_start = now;
  m_finalPosition = x;
  if (acceleration > 0.0 && v != targetSpeed) {
    append(v, sign(targetSpeed - v) * acceleration, std::fabs(targetSpeed - v) / acceleration);
  }
  // A speed other than 0 has no end, so finish is skipped and m_end stays kNever.
  if (targetSpeed != 0.0) {
    appendForever(targetSpeed);
    return;
  }
  double stopAt = x;
  if (m_count > 0) {
    // The ramp to a stand is the only phase here, and the axis rests where it ends.
    const Phase& last = m_phases[0];
    const double t = seconds(last.end - last.start);
    stopAt = last.position + last.speed * t + 0.5 * last.acceleration * t * t;
  }
  finish(stopAt);
}

const Motion::Phase* Motion::phaseAt(Microseconds time) const {
  for (int i = 0; i < m_count; ++i) {
    const Phase& phase = m_phases[static_cast<std::size_t>(i)];
    // The end is exclusive: at the instant two phases share, the later one applies.
    if (time < phase.end) return time >= phase.start ? &phase : nullptr;
  }
  return nullptr;
}

double Motion::position(Microseconds time) const {
  const Phase* phase = phaseAt(time);
  if (!phase) return time < m_start && m_count > 0 ? m_phases[0].position : m_finalPosition;
  const double t = seconds(time - phase->start);
  return phase->position + phase->speed * t + 0.5 * phase->acceleration * t * t;
}

double Motion::speed(Microseconds time) const {
  const Phase* phase = phaseAt(time);
  if (!phase) return 0.0;
  return phase->speed + phase->acceleration * seconds(time - phase->start);
}

Microseconds Motion::reaches(double level, Microseconds from) const {
  for (int i = 0; i < m_count; ++i) {
    const Phase& phase = m_phases[static_cast<std::size_t>(i)];
    if (phase.end <= from) continue;
    // Times in the equation count from the phase's start, and `low` cuts off the part before
    // `from`.
    const double low = seconds(std::max(from, phase.start) - phase.start);
    const double high = phase.end == kNever ? std::numeric_limits<double>::infinity()
                                            : seconds(phase.end - phase.start);
    // position + speed t + acceleration t²/2 = level, the earliest root in [low, high]
    const double p = phase.position - level;
    const double v = phase.speed;
    const double a = 0.5 * phase.acceleration;
    // -1 stands for no root, as `low` is never negative.
    double roots[2] = {-1.0, -1.0};
    if (a == 0.0) {
      if (v != 0.0)
        roots[0] = -p / v;
      else if (p == 0.0)
        roots[0] = low;
    } else {
      const double discriminant = v * v - 4 * a * p;
      if (discriminant >= 0.0) {
        const double root = std::sqrt(discriminant);
        roots[0] = (-v - root) / (2 * a);
        roots[1] = (-v + root) / (2 * a);
        // A negative acceleration yields the roots in falling order, and the loop below needs the
        // earlier one first.
        if (roots[0] > roots[1]) std::swap(roots[0], roots[1]);
      }
    }
    for (const double t : roots) {
      // The bound keeps the conversion in range: 1e12 s is 1e18 µs, which still fits 64 bits.
      if (t >= low && t <= high && t < 1e12) {
        // Rounding up keeps the answer from lying before the crossing: 1.2 µs becomes 2.
        return phase.start + static_cast<Microseconds>(std::ceil(t * kMicrosecondsPerSecond));
      }
    }
  }
  return kNever;
}

}  // namespace qx::runtime
