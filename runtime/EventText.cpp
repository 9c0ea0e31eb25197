/*
 * Turns runtime events into the English lines of a timeline. A line is made of right-aligned
 * columns for time, module and source line, followed by a description chosen by the event's kind.
 * Waits and warnings have their own wording, and times, positions and speeds pass through one
 * formatter, which keeps the text independent of the locale. Which fields of an event are read
 * depends on its kind, so the same field can be a speed, a target, a duration or a line number.
 */
#include <charconv>
#include <cmath>

#include "runtime/Events.h"

namespace qx::runtime {

namespace {

// Only 1 reads as on; any other state reads as off.
std::string stateText(std::uint8_t state) { return state == 1 ? "on" : "off"; }

std::string edgeText(std::uint8_t edge) { return edge == 1 ? "falling" : "rising"; }

std::string warningText(const Event& event) {
  switch (event.warning) {
    case WarningKind::MotorDisabled:
      return "warning: the motor is disabled, the axis does not move";
    case WarningKind::NoSpeed:
      return "warning: no speed set, the axis does not move";
    case WarningKind::PastTravelLimit:
      // The target comes from `value`; a limit that was run onto is reported from `position`
      // instead.
      return "warning: target " + fixedText(event.value, 3) +
             " lies past a travel limit, the axis does not move";
    case WarningKind::TravelLimitReached:
      return "warning: travel limit reached at " + fixedText(event.position, 3);
    case WarningKind::ReturnOutsideInterrupt:
      return "warning: Return outside an interrupt, ignored";
    case WarningKind::BadRecord:
      return "warning: a record no module can execute";
    case WarningKind::HomingAwayFromSwitch:
      return "warning: homing at " + fixedText(event.value, 3) +
             "/s runs away from the home switch, the axis does not move";
    case WarningKind::HomeNotReached:
      return "warning: the home switch was not reached";
  }
  return "warning";
}

std::string waitText(const Event& event) {
  switch (event.wait) {
    case WaitKind::Time:
      return fixedText(event.value, 0) + " ms";
    case WaitKind::Input:
      return "input " + std::to_string(event.number) + " " + stateText(event.state);
    case WaitKind::Message:
      return "message " + messageText(event.message);
  }
  return {};
}

// Text wider than its column is kept whole and pushes the rest of the line to the right.
std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

std::string timelineHeading() { return "  time [s]  module  line  event"; }

std::string timelineLine(const Event& event) {
  // Widths 10, 8 and 6 match the heading's columns; a time of 1500000 microseconds becomes "1.500"
  // behind five spaces.
  return padded(fixedText(static_cast<double>(event.time) / 1e6, 3), 10) +
         padded(std::to_string(event.module), 8) +
         padded(event.line > 0 ? std::to_string(event.line) : "-", 6) + "  " + describeEvent(event);
}

std::string fixedText(double value, int decimals) {
  // NaN fails both comparisons and so ends as "nan".
  if (!std::isfinite(value)) return value > 0 ? "inf" : value < 0 ? "-inf" : "nan";
  // Rounding to the shown decimals first keeps "-0.000" out of the texts.
  const double scale = std::pow(10.0, decimals);
  double rounded = std::round(value * scale) / scale;
  // -0.0004 at three decimals rounds to negative zero, which equals 0.0, so this assignment
  // replaces it with a plain zero.
  if (rounded == 0.0) rounded = 0.0;
  char text[64];
  const auto result =
      std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, decimals);
  return std::string(text, result.ptr);
}

std::string messageText(const MessageText& message) {
  std::string text;
  // The second bound keeps a length above 4 from reading past the array.
  for (int i = 0; i < message.length && i < 4; ++i) text += static_cast<char>(message.text[i]);
  return text;
}

std::string describeEvent(const Event& event) {
  const std::string at = fixedText(event.position, 3);
  switch (event.kind) {
    case EventKind::ProgramStarted:
      return "program runs";
    case EventKind::ProgramPaused:
      return "program paused";
    case EventKind::ProgramStopped:
      return "program stopped";
    case EventKind::ProgramEnded:
      return "program ends";
    case EventKind::PastLastRecord:
      return "program ends after its last record";
    case EventKind::MessageSent:
      return "sends message " + messageText(event.message);
    case EventKind::MessageTaken:
      return "takes message " + messageText(event.message);
    case EventKind::OutputSwitched:
      return "output " + std::to_string(event.number) + " " + stateText(event.state);
    case EventKind::InputSwitched:
      return "input " + std::to_string(event.number) + " " + stateText(event.state);
    case EventKind::WaitBegan:
      return "waits for " + waitText(event);
    case EventKind::WaitEnded:
      return "wait for " + waitText(event) + " ended";
    case EventKind::MoveBegan:
      switch (event.move) {
        case MoveKind::Position:
          return "moves from " + at + " to " + fixedText(event.value, 3);
        case MoveKind::Jog:
          return "jogs from " + at + " to " + fixedText(event.value, 3);
        case MoveKind::Speed:
          return "runs at " + fixedText(event.value, 3) + "/s from " + at;
        case MoveKind::Brake:
          return "brakes from " + fixedText(event.value, 3) + "/s at " + at;
        case MoveKind::Homing:
          return "homes at " + fixedText(event.value, 3) + "/s from " + at;
        case MoveKind::Stop:
          break;
      }
      // A Stop arrives here from its `break`; without this return it would run on into MoveEnded.
      return "moves from " + at;
    case EventKind::MoveEnded:
      return event.move == MoveKind::Stop ? "stopped at once at " + at : "stands at " + at;
    case EventKind::Homed:
      return "home switch reached, position 0";
    case EventKind::InterruptEntered:
      // Here `state` is the edge and `value` the source line jumped to, printed without decimals.
      return "interrupt on input " + std::to_string(event.number) + " (" + edgeText(event.state) +
             "), to line " + fixedText(event.value, 0);
    case EventKind::InterruptReturned:
      return "returns from the interrupt";
    case EventKind::Warning:
      return warningText(event);
    case EventKind::Stalled:
      // Reuses the wait's wording, so a stalled event must carry the wait fields just as the
      // beginning of a wait does.
      return "stalled: waits for " + waitText(event) + ", which can no longer come";
  }
  return {};
}

}  // namespace qx::runtime
