#pragma once

// What the runtime tells its caller: one plain event per thing a person follows in a run.

#include <cstdint>
#include <string>

#include "runtime/Instruction.h"
#include "runtime/Motion.h"

namespace qx::runtime {

enum class EventKind : std::uint8_t {
  ProgramStarted,
  ProgramPaused,
  ProgramStopped,
  ProgramEnded,    // End
  PastLastRecord,  // the program ran off its last record
  MessageSent,     // to every other module and the host
  MessageTaken,
  OutputSwitched,
  InputSwitched,
  WaitBegan,
  WaitEnded,
  MoveBegan,
  MoveEnded,
  Homed,
  InterruptEntered,
  InterruptReturned,
  Warning,
  Stalled,  // waits for what can no longer come
};

enum class WaitKind : std::uint8_t { Time, Input, Message };

enum class MoveKind : std::uint8_t { Position, Speed, Brake, Stop, Homing, Jog };

enum class WarningKind : std::uint8_t {
  MotorDisabled,       // a move with the motor disabled does not move
  NoSpeed,             // a move with no speed set does not move
  PastTravelLimit,     // a move whose target lies past a travel limit does not move
  TravelLimitReached,  // the axis ran onto a travel limit and stopped there
  ReturnOutsideInterrupt,
  BadRecord,             // a record no module could execute; the program ends there
  HomingAwayFromSwitch,  // the homing speed leads away from the switch: no move, the program ends
  HomeNotReached,        // a homing stopped on a travel limit: the program ends
};

struct Event {
  Microseconds time = 0;
  EventKind kind = EventKind::Warning;
  std::uint8_t module = 0;
  std::int32_t line = 0;     // source line of the command, 0 when none (an input, an operation)
  std::int32_t record = -1;  // record index of the command, -1 when none
  // What the event concerns, by kind:
  std::uint8_t number = 0;  // input or output; the interrupt's input
  std::uint8_t state = 0;   // 1 on, 2 off; the interrupt's edge
  WaitKind wait = WaitKind::Time;
  MoveKind move = MoveKind::Position;
  WarningKind warning = WarningKind::MotorDisabled;
  MessageText message;
  double position = 0.0;  // where the axis is
  double value = 0.0;     // a move's target or speed; a wait's milliseconds
};

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void onEvent(const Event& event) = 0;
};

// The event as a person reads it in a timeline, without time, module and line:
// "moves from 0.000 to 100.000", "waits for message GO".
std::string describeEvent(const Event& event);

// One line of a timeline: time in seconds, module, source line ("-" for none) and what
// happened, in columns under timelineHeading().
std::string timelineLine(const Event& event);
std::string timelineHeading();

// A number with a fixed count of decimals and "." as the point, whatever the locale.
std::string fixedText(double value, int decimals);

// The message's characters.
std::string messageText(const MessageText& message);

}  // namespace qx::runtime
