/*
 * Formats a module's status and its samples as plain text. summaryLine joins stateText and
 * activityText with the numbers, and the two CSV functions have to agree on their columns. Nothing
 * here keeps state, so the calls need no order.
 */
#include "runtime/RunText.h"

namespace qx::runtime {

std::string stateText(ProgramState state) {
  switch (state) {
    case ProgramState::Empty:
      return "no program";
    case ProgramState::Stopped:
      return "stopped";
    case ProgramState::Running:
      return "running";
    case ProgramState::Paused:
      return "paused";
    case ProgramState::Ended:
      return "ended";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

std::string activityText(const ModuleStatus& status) {
  const std::string at = status.line > 0 ? " at line " + std::to_string(status.line) : "";
  if (status.state != ProgramState::Running) return status.line > 0 ? "last" + at : "";
  switch (status.activity) {
    case Activity::Ready:
      return "executes" + at;
    case Activity::WaitTime:
      return "waits for time" + at;
    case Activity::WaitMove:
      return "waits for the axis" + at;
    case Activity::WaitInput:
      return "waits for input " + std::to_string(status.wait.input) +
             (status.wait.state == 1 ? " on" : " off") + at;
    case Activity::WaitMessage:
      return "waits for message " + messageText(status.wait.message) + at;
  }
  // Likewise only for an activity outside the enumerators.
  return at;
}

std::string summaryLine(int module, const ModuleStatus& status) {
  std::string line = "  module " + std::to_string(module) + ": " + stateText(status.state);
  // A module without a program has no activity or values worth listing, so its line ends here.
  if (status.state == ProgramState::Empty) return line;
  const std::string activity = activityText(status);
  if (!activity.empty()) line += ", " + activity;
  line += "; position " + fixedText(status.position, 3) + ", speed " + fixedText(status.speed, 3);
  // Outputs are stored from 0 but named from 1: outputs[0] on reads "output 1 on". Those that are
  // off are left out.
  for (int i = 0; i < 2; ++i) {
    if (status.outputs[static_cast<std::size_t>(i)] == 1) {
      line += ", output " + std::to_string(i + 1) + " on";
    }
  }
  for (int i = 0; i < 10; ++i) {
    const std::int32_t value = status.memory[static_cast<std::size_t>(i)];
    // Cells holding 0 are skipped, so a memory cell missing from the line is 0.
    if (value != 0) line += ", mem_" + std::to_string(i) + " = " + std::to_string(value);
  }
  return line;
}

std::string csvHeading() { return "time,module,position,speed"; }

std::string csvLine(Microseconds time, int module, double position, double speed) {
  // Microseconds become seconds: 1500000 is written as 1.500.
  return fixedText(static_cast<double>(time) / 1e6, 3) + "," + std::to_string(module) + "," +
         fixedText(position, 3) + "," + fixedText(speed, 3);
}

}  // namespace qx::runtime
