#pragma once

// The module runtime: the device records of up to sixteen modules executed on one virtual
// clock, with motion, inputs and outputs, memory variables, messages and interrupts. It never
// sleeps or reads a clock: the caller advances it, and what happens leaves through an event
// sink. The same records, stimuli and settings give the same run, event for event.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "compiler/Model.h"
#include "runtime/Axis.h"
#include "runtime/Events.h"
#include "runtime/Instruction.h"
#include "runtime/Motion.h"
#include "runtime/Stimuli.h"
#include "runtime/StimulusSchedule.h"

namespace qx::runtime {

struct RuntimeSettings {
  // What each executed command costs, so that a loop without a wait still advances the clock.
  Microseconds commandTime = 1000;
  // How jog and home move the axis while the program has not enabled the motor with a speed
  // set, so that a module on a bus answers them before any program has run; with no speed
  // they are refused as the program's moves would be.
  MotionLimits operationLimits{};
};

// A step() that sees this many events and no command gives up: the programs only wait (for a
// move that never ends, say, while inputs keep changing).
inline constexpr int kEventsPerStep = 10000;

enum class ProgramState : std::uint8_t { Empty, Stopped, Running, Paused, Ended };

// What the program of a module is doing.
enum class Activity : std::uint8_t { Ready, WaitTime, WaitMove, WaitInput, WaitMessage };

enum class AdvanceResult : std::uint8_t {
  Reached,  // the clock stands at the time asked for
  Stalled,  // every running module waits for what can no longer come; the clock stands there
};

enum class InputState : std::uint8_t { On = 1, Off = 2 };

// What a program waits for: an input in a state, or a message.
struct Wait {
  std::uint8_t input = 0;  // 1 or 2
  std::uint8_t state = 0;  // 1 on, 2 off
  std::uint64_t messageKey = 0;
  MessageText message;
};

struct ModuleStatus {
  ProgramState state = ProgramState::Empty;
  Activity activity = Activity::Ready;
  std::int32_t record = -1;  // the command running or waited in, -1 before the first
  std::int32_t line = 0;
  double position = 0.0;
  double speed = 0.0;
  Wait wait;
  std::array<std::uint8_t, 2> outputs{2, 2};
  std::array<std::uint8_t, 2> inputs{2, 2};
  std::array<std::int32_t, 10> memory{};
};

class Runtime {
 public:
  explicit Runtime(RuntimeSettings settings = {});

  void setEventSink(EventSink* sink) { m_sink = sink; }

  // Loads the records a module executes (those of its last download) with their source lines
  // (empty: none known); the program stands stopped at its first record.
  void loadModule(int module, std::span<const DeviceRecord> records,
                  std::span<const std::int32_t> lines = {});
  // Loads every module with records from a compile.
  void loadProgram(const CompiledProgram& program);
  // Input changes to come, and where each axis starts, homes and is limited; the axes are set
  // to their start positions.
  void setStimuli(Stimuli stimuli);

  // The operations of the bus: run starts (or resumes a paused program), pause holds the
  // program and brakes the axis, stop stops both and rewinds to the first record.
  void run(int module);
  void pause(int module);
  void stop(int module);
  // Moves the axis by `step` (negative: left) or sends it home, outside the program.
  void jog(int module, double step);
  void home(int module);
  void setInput(int module, int input, InputState state);

  // Runs every event up to `time`; stops early, at the time it begins, when the modules stall.
  AdvanceResult advanceTo(Microseconds time);
  // Executes one command of the module whose turn is first, with what falls due before it;
  // false when no program runs, the modules stall, or 10 000 events pass without a command.
  bool step();

  [[nodiscard]] Microseconds now() const { return m_now; }
  // When advanceTo() next has something to do (a command, an axis event, an input change);
  // kNever while nothing can happen without an operation.
  [[nodiscard]] Microseconds nextEvent() const;
  // The axis has not yet come to rest.
  [[nodiscard]] bool moving(int module) const;
  [[nodiscard]] ModuleStatus status(int module) const;
  [[nodiscard]] double position(int module) const;
  [[nodiscard]] double speed(int module) const;
  [[nodiscard]] std::uint64_t executedCommands() const { return m_executed; }

 private:
  struct Interrupt {
    std::int32_t target = -1;  // -1: none set
    std::uint8_t edge = 0;
    bool enabled = false;
  };
  // What a module left when an interrupt or a pause took it away, to go on with afterwards.
  struct Context {
    std::int32_t pc = 0;
    std::int32_t current = -1;
    Activity activity = Activity::Ready;
    Microseconds remaining = 0;  // of a WaitTime
    AxisTask task = AxisTask::None;
    double taskValue = 0.0;  // a move's target in the axis's own coordinates; a speed
    std::int32_t taskRecord = -1;
    std::uint32_t motionId = 0;  // the axis's then: another means something else set it going
    Wait wait;
  };

  struct Module {
    std::vector<Instruction> program;
    std::vector<std::int32_t> lines;
    std::vector<std::uint64_t> messageKeys;  // the messages this module waits or jumps on
    std::vector<std::uint32_t> messageCounts;
    ProgramState state = ProgramState::Empty;
    Activity activity = Activity::Ready;
    std::int32_t pc = 0;
    std::int32_t current = -1;
    Microseconds readyAt = kNever;  // the next command, or the end of a WaitTime
    Microseconds commandDone = 0;   // the last command's own time is over
    Wait wait;
    Axis axis;
    std::array<std::int32_t, 10> memory{};
    std::array<std::uint8_t, 2> outputs{2, 2};
    std::array<std::uint8_t, 2> inputs{2, 2};
    std::array<Interrupt, 2> interrupts{};
    bool serving = false;
    Context interrupted;
    Context paused;
  };

  [[nodiscard]] Microseconds programTime(const Module& m) const;
  void applyStimulus();
  void handleAxisEvent(int index);
  void execute(int index);
  void notify(Event event) const;
  [[nodiscard]] Event eventOf(const Module& m, int index, EventKind kind) const;

  // Who sets the axis going: the program's command, or an operation of the bus (no line).
  enum class MoveSource : std::uint8_t { Program, Operation };
  // Each says whether the axis was set going (a move refused or a homing done at once: not).
  bool startMove(int index, double target, MoveKind kind, MoveSource source);
  enum class Homing : std::uint8_t { Started, Home, Refused };
  Homing startHoming(int index, double speed, MoveSource source);
  void startRegulation(int index, double speed, MoveKind kind, MoveSource source);
  // Sets the axis doing the context's task again; whether the program waits for it.
  bool takeUpTask(int index, const Context& context);
  void stopAxis(int index);
  [[nodiscard]] bool moveAllowed(int index, MoveKind kind, MoveSource source);
  [[nodiscard]] bool usesOperationLimits(const Module& m) const;
  [[nodiscard]] Event axisEventOf(const Module& m, int index, EventKind kind,
                                  MoveSource source) const;
  void wake(int index);
  void endProgram(int index, EventKind kind);
  void jumpTo(int index, std::int32_t target);
  void deliver(int sender, const MessageText& message);
  [[nodiscard]] bool takeMessage(Module& m, std::uint64_t key);
  void switchInput(int module, int input, std::uint8_t state);
  [[nodiscard]] Context save(const Module& m) const;
  // Takes up the context again; `restoreAxis` (after a pause) also gives the axis back what the
  // program had set it doing.
  void resume(int index, const Context& context, bool restoreAxis);
  [[nodiscard]] bool stalled() const;
  void reportStall();

  RuntimeSettings m_settings;
  EventSink* m_sink = nullptr;
  Microseconds m_now = 0;
  std::array<Module, kModuleCount> m_modules;
  StimulusSchedule m_stimuli;
  bool m_stallReported = false;
  std::uint64_t m_executed = 0;
};

}  // namespace qx::runtime
