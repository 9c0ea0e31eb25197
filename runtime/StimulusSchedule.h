#pragma once

// The input changes of a run in the order they fall due: those that happen once, in time order
// and then as written, and those that come again every period.

#include <cstddef>
#include <optional>
#include <vector>

#include "runtime/Stimuli.h"

namespace qx::runtime {

class StimulusSchedule {
 public:
  void set(const std::vector<InputChange>& changes);

  // When the next change falls due; kNever when none will.
  [[nodiscard]] Microseconds next() const;
  // The first change due at `now`, taken off the schedule (one that repeats comes again a
  // period later); none when nothing is due then.
  [[nodiscard]] std::optional<InputChange> takeDue(Microseconds now);

  // What the changes still to come do to an input.
  struct Pending {
    bool setsOn = false;
    bool setsOff = false;
  };
  [[nodiscard]] Pending pending(int module, int input) const;

 private:
  std::vector<InputChange> m_once;  // sorted by time, then as written
  std::size_t m_nextOnce = 0;
  std::vector<InputChange> m_repeating;  // .time: the next occurrence
};

}  // namespace qx::runtime
