#pragma once

// The motion of one axis as a few phases of constant acceleration, so that the position at any
// time and the time a position is reached are computed, never stepped through.

#include <array>
#include <cstdint>
#include <limits>

namespace qx::runtime {

using Microseconds = std::int64_t;
inline constexpr Microseconds kNever = std::numeric_limits<Microseconds>::max();

// What bounds a move: speeds in units/s, acceleration in units/s² (0: the speed changes at once).
struct MotionLimits {
  double minSpeed = 0.0;
  double maxSpeed = 0.0;
  double acceleration = 0.0;
};

class Motion {
 public:
  // At rest at `position`.
  void rest(double position);
  // From the state at `now` to `target`, stopping there; see the README's model.
  void moveTo(Microseconds now, double target, const MotionLimits& limits);
  // From the state at `now`, ramped at the acceleration to `speed`, then held (forever, or
  // until at rest when `speed` is 0).
  void regulate(Microseconds now, double speed, double acceleration);

  [[nodiscard]] double position(Microseconds time) const;
  [[nodiscard]] double speed(Microseconds time) const;
  // When the last phase ends (kNever while a speed is held); at rest the motion has ended.
  [[nodiscard]] Microseconds end() const { return m_end; }
  [[nodiscard]] bool atRest(Microseconds time) const { return time >= m_end; }
  // The first time at or after `from` when the position reaches `level`, or kNever.
  [[nodiscard]] Microseconds reaches(double level, Microseconds from) const;

 private:
  struct Phase {
    Microseconds start = 0;
    Microseconds end = 0;  // kNever for a speed held
    double position = 0.0;
    double speed = 0.0;
    double acceleration = 0.0;
  };
  static constexpr int kMaxPhases = 5;

  // Appends a phase of `seconds` (rounded to the microsecond) from the end of the last one.
  void append(double speed, double acceleration, double seconds);
  void appendForever(double speed);
  void finish(double finalPosition);
  [[nodiscard]] const Phase* phaseAt(Microseconds time) const;

  std::array<Phase, kMaxPhases> m_phases{};
  int m_count = 0;
  Microseconds m_start = 0;
  Microseconds m_end = 0;
  double m_finalPosition = 0.0;
};

}  // namespace qx::runtime
