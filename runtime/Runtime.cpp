/*
 * Simulates the modules, each with a program and an axis, as discrete events on one microsecond
 * clock. advanceTo picks the earliest of input stimuli, axis events and commands due, handles that
 * one and searches again; execute runs a single command, and handleAxisEvent closes a motion and
 * wakes the program waiting for it. Axis orders pass through startMove, startRegulation or
 * startHoming, which replace the motion, raise motionId and note the task. Interrupts and pauses
 * save a Context, and resume compares its motionId with the axis to see whether the motion was
 * changed meanwhile. Changes are reported to the sink as they happen.
 */
#include "runtime/Runtime.h"

#include <algorithm>
#include <cmath>

namespace qx::runtime {

namespace {

// Inputs are numbered from 1 in commands and calls but stored from 0, hence the - 1 at each
// access.
constexpr int kInputs = 2;
constexpr std::int32_t kLargestValue = 999999;
constexpr std::uint8_t kOn = 1;
// The edges are bits: falling 1 and rising 2 make 3 for both, which lets stalled test them with a
// mask.
constexpr std::uint8_t kFallingEdge = 1;
constexpr std::uint8_t kRisingEdge = 2;
constexpr std::uint8_t kBothEdges = 3;

bool validModule(int module) { return module >= 0 && module < kModuleCount; }

}  // namespace

Runtime::Runtime(RuntimeSettings settings) : m_settings(settings) {
  // A command has to take at least 1 µs. With 0, a program looping on a jump would stay due at the
  // same instant and advanceTo would not return.
  m_settings.commandTime = std::max<Microseconds>(1, m_settings.commandTime);
}

void Runtime::loadModule(int module, std::span<const DeviceRecord> records,
                         std::span<const std::int32_t> lines) {
  if (!validModule(module)) return;
  Module& m = m_modules[static_cast<std::size_t>(module)];
  const int count = static_cast<int>(std::min<std::size_t>(records.size(), kRecordsPerModule));
  m.program.clear();
  m.lines.assign(static_cast<std::size_t>(count), 0);
  m.messageKeys.clear();
  for (int i = 0; i < count; ++i) {
    const Instruction instruction = decodeRecord(records[static_cast<std::size_t>(i)], count);
    m.program.push_back(instruction);
    if (static_cast<std::size_t>(i) < lines.size())
      m.lines[static_cast<std::size_t>(i)] = lines[static_cast<std::size_t>(i)];
    // Only messages that the program reads get a counter, one per distinct key; deliver passes
    // over the others.
    if (instruction.opcode == Opcode::WaitMsg || instruction.opcode == Opcode::JumpMsg) {
      const std::uint64_t key = instruction.message.key();
      if (std::find(m.messageKeys.begin(), m.messageKeys.end(), key) == m.messageKeys.end()) {
        m.messageKeys.push_back(key);
      }
    }
  }
  // Counters lie parallel to messageKeys, so both have to be rebuilt together.
  m.messageCounts.assign(m.messageKeys.size(), 0);
  m.state = count > 0 ? ProgramState::Stopped : ProgramState::Empty;
  // Loading resets the program's place and its interrupts; memory, inputs, outputs and the axis
  // are left as they are.
  m.pc = 0;
  m.current = -1;
  m.activity = Activity::Ready;
  m.serving = false;
  m.interrupts = {};
}

void Runtime::loadProgram(const CompiledProgram& program) {
  for (int module = 0; module < kModuleCount; ++module) {
    const auto count = std::min<std::uint32_t>(
        program.moduleRecordCount[static_cast<std::size_t>(module)], kRecordsPerModule);
    // A module without records is skipped rather than emptied, so it keeps whatever was loaded
    // before.
    if (count == 0) continue;
    // Each module owns a fixed block of kRecordsPerModule records, and the source lines use the
    // same offsets: module 2 begins at 2 * kRecordsPerModule in both.
    const std::size_t first = static_cast<std::size_t>(module) * kRecordsPerModule;
    loadModule(module, std::span(program.deviceImage).subspan(first, count),
               std::span(program.recordLine).subspan(first, count));
  }
}

void Runtime::setStimuli(Stimuli stimuli) {
  m_stimuli.set(stimuli.changes);
  for (std::size_t module = 0; module < kModuleCount; ++module) {
    m_modules[module].axis.place(stimuli.axes[module]);
  }
}

// --- the clock --------------------------------------------------------------------------------

Microseconds Runtime::programTime(const Module& m) const {
  // kNever means that the program cannot go on by itself: it does not run, or it waits for a move,
  // an input or a message and needs wake.
  if (m.state != ProgramState::Running) return kNever;
  return m.activity == Activity::Ready || m.activity == Activity::WaitTime ? m.readyAt : kNever;
}

void Runtime::applyStimulus() {
  // Takes one change at a time; advanceTo comes back for others due at the same instant.
  if (const auto change = m_stimuli.takeDue(m_now)) {
    switchInput(change->module, change->input, change->state);
  }
}

// Handles everything due up to and including `time`. One event is taken per round, because
// handling it can make others due earlier, later or not at all.
AdvanceResult Runtime::advanceTo(Microseconds time) {
  while (true) {
    Microseconds best = kNever;
    Microseconds programBest = kNever;
    int who = -1;
    bool axis = false;
    for (int i = 0; i < kModuleCount; ++i) {
      const Module& m = m_modules[static_cast<std::size_t>(i)];
      // The strict comparisons settle ties: the lower module goes first, and within a module the
      // axis goes before the program, so a move that ends is closed before the next command runs.
      if (m.axis.eventAt < best) {
        best = m.axis.eventAt;
        who = i;
        axis = true;
      }
      const Microseconds program = programTime(m);
      programBest = std::min(programBest, program);
      if (program < best) {
        best = program;
        who = i;
        axis = false;
      }
    }
    const Microseconds stimulus = m_stimuli.next();
    // Looked for only when no program has a time of its own. Once reported, the stall no longer
    // holds up the clock, and further calls advance it until something clears m_stallReported.
    if (programBest == kNever && !m_stallReported && stalled()) {
      reportStall();
      // The clock stays at the last event handled rather than moving on to `time`.
      return AdvanceResult::Stalled;
    }
    // An input that changes at the same time as a command is seen by it.
    if (stimulus <= best && stimulus <= time) {
      // The maximum keeps the clock from running backwards when a change was due before now.
      m_now = std::max(m_now, stimulus);
      applyStimulus();
      continue;
    }
    if (who < 0 || best > time) break;
    m_now = std::max(m_now, best);
    if (axis)
      handleAxisEvent(who);
    else
      execute(who);
  }
  // Nothing more is due, so the clock moves through the idle rest; a `time` in the past leaves it
  // alone.
  m_now = std::max(m_now, time);
  return AdvanceResult::Reached;
}

Microseconds Runtime::nextEvent() const {
  Microseconds best = m_stimuli.next();
  // Takes in the same three sources as advanceTo, so advancing to the result handles at least one
  // event unless a stall is reported first.
  for (const Module& m : m_modules) best = std::min({best, m.axis.eventAt, programTime(m)});
  return best;
}

bool Runtime::step() {
  const bool anyRunning = std::any_of(m_modules.begin(), m_modules.end(), [](const Module& m) {
    return m.state == ProgramState::Running;
  });
  if (!anyRunning) return false;
  const std::uint64_t before = m_executed;
  // Axis events and stimuli pass without executing a command, as does the end of a timed wait, so
  // one step may need several events. The bound ends a search that finds no command.
  for (int events = 0; events < kEventsPerStep && m_executed == before; ++events) {
    const Microseconds best = nextEvent();
    if (best == kNever) return false;
    if (advanceTo(best) == AdvanceResult::Stalled) return false;
    // advanceTo runs everything due at `best`; a module whose command is due then ran it.
  }
  return m_executed != before;
}

// --- operations -------------------------------------------------------------------------------

void Runtime::run(int module) {
  if (!validModule(module)) return;
  Module& m = m_modules[static_cast<std::size_t>(module)];
  // A running module is left alone: starting it again takes a stop or a pause first.
  if (m.state == ProgramState::Empty || m.state == ProgramState::Running) return;
  m_stallReported = false;
  // Has to be read before the state changes, since it decides between going on from the saved
  // place and starting at record 0.
  const bool resuming = m.state == ProgramState::Paused;
  m.state = ProgramState::Running;
  notify(eventOf(m, module, EventKind::ProgramStarted));
  if (resuming) {
    resume(module, m.paused, true);
    return;
  }
  // A fresh start forgets interrupts and the place in the program. Memory and messages counted
  // earlier stay, so a WaitMsg may be met at once.
  m.pc = 0;
  m.current = -1;
  m.activity = Activity::Ready;
  m.readyAt = m_now;
  m.commandDone = m_now;
  m.serving = false;
  m.interrupts = {};
}

void Runtime::pause(int module) {
  if (!validModule(module)) return;
  Module& m = m_modules[static_cast<std::size_t>(module)];
  if (m.state != ProgramState::Running) return;
  m_stallReported = false;
  // Saved before the brake below, which raises motionId and clears the task; afterwards the
  // context could no longer tell what the axis had been doing.
  m.paused = save(m);
  m.state = ProgramState::Paused;
  notify(eventOf(m, module, EventKind::ProgramPaused));
  // Braking as an operation leaves the task at None, so this brake is not itself taken for the
  // program's work.
  if (!m.axis.motion.atRest(m_now))
    startRegulation(module, 0.0, MoveKind::Brake, MoveSource::Operation);
}

void Runtime::stop(int module) {
  if (!validModule(module)) return;
  Module& m = m_modules[static_cast<std::size_t>(module)];
  if (m.state == ProgramState::Empty) return;
  m_stallReported = false;
  // The axis is stopped, and both events are built, while m.current still names the last command;
  // it is cleared only afterwards.
  stopAxis(module);
  m.state = ProgramState::Stopped;
  notify(eventOf(m, module, EventKind::ProgramStopped));
  m.pc = 0;
  m.current = -1;
  m.activity = Activity::Ready;
  m.serving = false;
  m.interrupts = {};
}

bool Runtime::usesOperationLimits(const Module& m) const {
  // The operation limits stand in when they are configured and the program has not enabled the
  // motor or has set no speed.
  return m_settings.operationLimits.maxSpeed > 0.0 &&
         (!m.axis.motorEnabled || m.axis.limits.maxSpeed <= 0.0);
}

void Runtime::jog(int module, double step) {
  // NaN has to be refused here: both limit comparisons in startMove would be false for it and let
  // it through.
  if (!validModule(module) || !std::isfinite(step)) return;
  Module& m = m_modules[static_cast<std::size_t>(module)];
  // Measured from where the axis is now, also during a move: at 12 on the way to 40, a step of 5
  // aims at 17.
  const double target = m.axis.motion.position(m_now) + step;
  // This path skips moveAllowed, whose tests for motor and speed would refuse just the cases these
  // limits are meant for.
  if (usesOperationLimits(m)) {
    // The move is laid out with the limits once; the program's own stay as they were.
    const MotionLimits own = m.axis.limits;
    m.axis.limits = m_settings.operationLimits;
    startMove(module, target, MoveKind::Jog, MoveSource::Operation);
    m.axis.limits = own;
    return;
  }
  if (!moveAllowed(module, MoveKind::Jog, MoveSource::Operation)) return;
  startMove(module, target, MoveKind::Jog, MoveSource::Operation);
}

void Runtime::home(int module) {
  if (!validModule(module)) return;
  Module& m = m_modules[static_cast<std::size_t>(module)];
  if (usesOperationLimits(m)) {
    const MotionLimits own = m.axis.limits;
    m.axis.limits = m_settings.operationLimits;
    // The limits are exchanged first, so that the default speed derives from the operation's
    // maxSpeed. It is negative because the switch lies at the low side.
    startHoming(module, m.axis.homingSpeed != 0.0 ? m.axis.homingSpeed : -m.axis.limits.maxSpeed,
                MoveSource::Operation);
    m.axis.limits = own;
    return;
  }
  const double speed = m.axis.homingSpeed != 0.0 ? m.axis.homingSpeed : -m.axis.limits.maxSpeed;
  // Stored before the check, because moveAllowed tests m.axis.homingSpeed and not an argument.
  m.axis.homingSpeed = speed;
  if (!moveAllowed(module, MoveKind::Homing, MoveSource::Operation)) return;
  startHoming(module, speed, MoveSource::Operation);
}

void Runtime::setInput(int module, int input, InputState state) {
  if (!validModule(module) || input < 1 || input > kInputs) return;
  // Cleared even if the input keeps its state, so the next advanceTo may report a standing stall
  // once more.
  m_stallReported = false;
  switchInput(module, input, static_cast<std::uint8_t>(state));
}

// --- status -----------------------------------------------------------------------------------

double Runtime::position(int module) const {
  const Module& m = m_modules[static_cast<std::size_t>(module)];
  return m.axis.position(m_now);
}

bool Runtime::moving(int module) const {
  return !m_modules[static_cast<std::size_t>(module)].axis.motion.atRest(m_now);
}

double Runtime::speed(int module) const {
  return m_modules[static_cast<std::size_t>(module)].axis.motion.speed(m_now);
}

ModuleStatus Runtime::status(int module) const {
  const Module& m = m_modules[static_cast<std::size_t>(module)];
  ModuleStatus status;
  status.state = m.state;
  status.activity = m.activity;
  status.record = m.current;
  status.line = m.current >= 0 ? m.lines[static_cast<std::size_t>(m.current)] : 0;
  status.position = position(module);
  status.speed = speed(module);
  status.wait = m.wait;
  status.outputs = m.outputs;
  status.inputs = m.inputs;
  status.memory = m.memory;
  return status;
}

// --- events -----------------------------------------------------------------------------------

void Runtime::notify(Event event) const {
  if (m_sink) m_sink->onEvent(event);
}

// The event is a snapshot of clock, record and position at this call, so callers build it before
// they change what it should show.
Event Runtime::eventOf(const Module& m, int index, EventKind kind) const {
  Event event;
  event.time = m_now;
  event.kind = kind;
  event.module = static_cast<std::uint8_t>(index);
  event.record = m.current;
  event.line = m.current >= 0 ? m.lines[static_cast<std::size_t>(m.current)] : 0;
  event.position = m.axis.position(m_now);
  return event;
}

// --- the program ------------------------------------------------------------------------------

void Runtime::wake(int index) {
  Module& m = m_modules[static_cast<std::size_t>(index)];
  m.activity = Activity::Ready;
  // A wait that ends early does not shorten the command. With a commandTime of 1000, one begun at
  // 5000 and woken at 5200 is followed by the next at 6000.
  m.readyAt = std::max(m_now, m.commandDone);
  m_stallReported = false;
}

void Runtime::endProgram(int index, EventKind kind) {
  Module& m = m_modules[static_cast<std::size_t>(index)];
  // Only the program ends: a motion under way goes on, and m.current stays so that the status can
  // still name the last line.
  m.state = ProgramState::Ended;
  m.activity = Activity::Ready;
  notify(eventOf(m, index, kind));
}

void Runtime::jumpTo(int index, std::int32_t target) {
  // Replaces the successor that execute has already put into pc.
  m_modules[static_cast<std::size_t>(index)].pc = target;
}

bool Runtime::takeMessage(Module& m, std::uint64_t key) {
  for (std::size_t i = 0; i < m.messageKeys.size(); ++i) {
    if (m.messageKeys[i] != key) continue;
    // Messages are counted, not just flagged: two sent before the first wait satisfy two waits.
    if (m.messageCounts[i] == 0) return false;
    --m.messageCounts[i];
    return true;
  }
  return false;
}

void Runtime::deliver(int sender, const MessageText& message) {
  const std::uint64_t key = message.key();
  for (int i = 0; i < kModuleCount; ++i) {
    Module& m = m_modules[static_cast<std::size_t>(i)];
    // Stopped, paused and ended modules collect messages as well; only the sender and empty
    // modules are passed over.
    if (i == sender || m.state == ProgramState::Empty) continue;
    const auto found = std::find(m.messageKeys.begin(), m.messageKeys.end(), key);
    if (found == m.messageKeys.end()) continue;  // nothing in its program reads it
    // Counted first and taken back right away if the module waits for it, so the count goes 0, 1,
    // 0. A module serving an interrupt keeps the count, and resume finds it there.
    ++m.messageCounts[static_cast<std::size_t>(found - m.messageKeys.begin())];
    if (m.state == ProgramState::Running && m.activity == Activity::WaitMessage &&
        m.wait.messageKey == key && takeMessage(m, key)) {
      Event event = eventOf(m, i, EventKind::MessageTaken);
      event.message = message;
      notify(event);
      wake(i);
    }
  }
}

void Runtime::execute(int index) {
  Module& m = m_modules[static_cast<std::size_t>(index)];
  // Being due while waiting for time means that the wait is over. No command runs in this call;
  // the module becomes ready, and advanceTo finds it again.
  if (m.activity == Activity::WaitTime) {
    Event event = eventOf(m, index, EventKind::WaitEnded);
    event.wait = WaitKind::Time;
    if (m.current >= 0) event.value = m.program[static_cast<std::size_t>(m.current)].count;
    notify(event);
    m.activity = Activity::Ready;
    m.readyAt = std::max(m_now, m.commandDone);
    return;
  }
  if (m.pc < 0 || m.pc >= static_cast<std::int32_t>(m.program.size())) {
    endProgram(index, EventKind::PastLastRecord);
    return;
  }
  const Instruction& instruction = m.program[static_cast<std::size_t>(m.pc)];
  // pc moves on before the command acts, so a jump can overwrite it and a saved context points at
  // the next command.
  m.current = m.pc++;
  ++m_executed;
  m.commandDone = m_now + m_settings.commandTime;
  // By default the next command follows after the command time. Cases that wait change the
  // activity, which hides readyAt from programTime until wake sets it anew, or set a later
  // readyAt.
  m.readyAt = m.commandDone;
  switch (instruction.opcode) {
    case Opcode::CfgDriver:
    case Opcode::CfgPower:
    case Opcode::Label:
      break;
    // The limit commands affect motions started later; the phases already laid out keep their
    // shape.
    case Opcode::SetVmin:
      m.axis.limits.minSpeed = instruction.value;
      break;
    case Opcode::SetVmax:
      m.axis.limits.maxSpeed = instruction.value;
      break;
    case Opcode::SetAmax:
      m.axis.limits.acceleration = instruction.value;
      break;
    case Opcode::MotorEnable:
      m.axis.motorEnabled = true;
      break;
    case Opcode::MotorDisable:
      m.axis.motorEnabled = false;
      stopAxis(index);
      break;
    case Opcode::SetVdest:
      if (moveAllowed(index, MoveKind::Speed, MoveSource::Program)) {
        double speed = instruction.value;
        // Clamped in both directions: -80 under a Vmax of 50 becomes -50. With no Vmax set the
        // speed is taken as given.
        if (m.axis.limits.maxSpeed > 0.0)
          speed = std::clamp(speed, -m.axis.limits.maxSpeed, m.axis.limits.maxSpeed);
        // No wait follows: the program goes on while the axis runs at the speed.
        startRegulation(index, speed, MoveKind::Speed, MoveSource::Program);
      }
      break;
    case Opcode::SetXdest:
    case Opcode::SetXmove: {
      if (!moveAllowed(index, MoveKind::Position, MoveSource::Program)) break;
      // SetXdest counts from the origin, SetXmove from where the axis is now. With origin 5, the
      // axis at 12 and a value of 10, the targets are 15 and 22.
      const double target = instruction.opcode == Opcode::SetXdest
                                ? instruction.value + m.axis.origin
                                : m.axis.motion.position(m_now) + instruction.value;
      // A refused move leaves the axis as it was: nothing to wait for.
      if (startMove(index, target, MoveKind::Position, MoveSource::Program)) {
        m.activity = Activity::WaitMove;
      }
      break;
    }
    case Opcode::GoHome:
      // Has to come before moveAllowed, which refuses a homing speed of 0.
      m.axis.homingSpeed = instruction.value;
      if (!moveAllowed(index, MoveKind::Homing, MoveSource::Program)) break;
      switch (startHoming(index, instruction.value, MoveSource::Program)) {
        case Homing::Started:
          m.activity = Activity::WaitMove;
          break;
        case Homing::Home:
          // Already home: nothing moves, so the program goes on after the command time.
          break;
        case Homing::Refused:
          endProgram(index, EventKind::ProgramEnded);
          break;
      }
      break;
    case Opcode::Brake:
      if (m.axis.motion.atRest(m_now)) break;
      startRegulation(index, 0.0, MoveKind::Brake, MoveSource::Program);
      // Without an acceleration the axis stands at once, and the program then has no motion to
      // wait for.
      if (!m.axis.motion.atRest(m_now)) m.activity = Activity::WaitMove;
      break;
    case Opcode::Stop:
      stopAxis(index);
      break;
    case Opcode::SetOut: {
      m.outputs[instruction.number - 1u] = instruction.state;
      Event event = eventOf(m, index, EventKind::OutputSwitched);
      event.number = instruction.number;
      event.state = instruction.state;
      notify(event);
      break;
    }
    case Opcode::SetVal:
      m.memory[instruction.number] = instruction.count;
      break;
    case Opcode::IncVal:
      // Counting saturates at 999999 here and at 0 below, so neither command wraps around.
      m.memory[instruction.number] = std::min(m.memory[instruction.number] + 1, kLargestValue);
      break;
    case Opcode::DecVal:
      m.memory[instruction.number] = std::max(m.memory[instruction.number] - 1, 0);
      break;
    case Opcode::Jump:
      jumpTo(index, instruction.target);
      break;
    case Opcode::JumpInput:
      if (m.inputs[instruction.number - 1u] == instruction.state) jumpTo(index, instruction.target);
      break;
    case Opcode::JumpVal:
      if (m.memory[instruction.number] == instruction.count) jumpTo(index, instruction.target);
      break;
    case Opcode::JumpNotVal:
      if (m.memory[instruction.number] != instruction.count) jumpTo(index, instruction.target);
      break;
    case Opcode::WaitTime: {
      m.activity = Activity::WaitTime;
      // The count is in milliseconds and widened to 64 bits before the multiplication. A wait
      // shorter than the command time lasts the command time: 0 ms ends at commandDone.
      m.readyAt = std::max(m.commandDone, m_now + Microseconds{instruction.count} * 1000);
      Event event = eventOf(m, index, EventKind::WaitBegan);
      event.wait = WaitKind::Time;
      event.value = instruction.count;
      notify(event);
      break;
    }
    case Opcode::WaitMsg: {
      const std::uint64_t key = instruction.message.key();
      // Prepared as a taken message and turned into WaitBegan below if none has been counted yet.
      Event event = eventOf(m, index, EventKind::MessageTaken);
      event.message = instruction.message;
      if (takeMessage(m, key)) {
        notify(event);
        break;
      }
      m.activity = Activity::WaitMessage;
      m.wait.messageKey = key;
      m.wait.message = instruction.message;
      event.kind = EventKind::WaitBegan;
      event.wait = WaitKind::Message;
      notify(event);
      break;
    }
    case Opcode::WaitInput: {
      // The level counts, not the edge: an input that already has the state lets the program pass
      // without any wait event.
      if (m.inputs[instruction.number - 1u] == instruction.state) break;
      m.activity = Activity::WaitInput;
      m.wait.input = instruction.number;
      m.wait.state = instruction.state;
      Event event = eventOf(m, index, EventKind::WaitBegan);
      event.wait = WaitKind::Input;
      event.number = instruction.number;
      event.state = instruction.state;
      notify(event);
      break;
    }
    case Opcode::SendMsg: {
      Event event = eventOf(m, index, EventKind::MessageSent);
      event.message = instruction.message;
      // Announced before delivery, so that the sink hears of the sending before any MessageTaken
      // it causes.
      notify(event);
      deliver(index, instruction.message);
      break;
    }
    case Opcode::Interrupt:
      // Defining an interrupt replaces the former one for that input and enables it at once; here
      // the instruction's state holds the edge.
      m.interrupts[instruction.number - 1u] = {instruction.target, instruction.state, true};
      break;
    case Opcode::IntEnable:
    case Opcode::IntDisable:
      m.interrupts[instruction.number - 1u].enabled = instruction.opcode == Opcode::IntEnable;
      break;
    case Opcode::End:
      endProgram(index, EventKind::ProgramEnded);
      break;
    case Opcode::JumpMsg:
      if (takeMessage(m, instruction.message.key())) {
        Event event = eventOf(m, index, EventKind::MessageTaken);
        event.message = instruction.message;
        notify(event);
        jumpTo(index, instruction.target);
      }
      break;
    case Opcode::Return: {
      if (!m.serving) {
        Event event = eventOf(m, index, EventKind::Warning);
        event.warning = WarningKind::ReturnOutsideInterrupt;
        notify(event);
        // The program goes on with the record after the stray Return.
        break;
      }
      m.serving = false;
      notify(eventOf(m, index, EventKind::InterruptReturned));
      // resume overwrites pc and current with the interrupted place, so the event above had to be
      // built first to name the Return.
      resume(index, m.interrupted, false);
      break;
    }
    case Opcode::Invalid: {
      Event event = eventOf(m, index, EventKind::Warning);
      event.warning = WarningKind::BadRecord;
      notify(event);
      endProgram(index, EventKind::ProgramEnded);
      break;
    }
  }
}

// --- interrupts and pauses --------------------------------------------------------------------

Runtime::Context Runtime::save(const Module& m) const {
  Context context;
  context.pc = m.pc;
  context.current = m.current;
  context.activity = m.activity;
  // What is left of the wait is saved, not its deadline: ready at 900000 and interrupted at 650000
  // leaves 250000, however long the interruption lasts.
  context.remaining =
      m.activity == Activity::WaitTime ? std::max<Microseconds>(0, m.readyAt - m_now) : 0;
  context.task = m.axis.task;
  context.taskValue = m.axis.taskValue;
  context.taskRecord = m.axis.motionRecord;
  // A later comparison with this id tells whether the axis has been given another motion since.
  context.motionId = m.axis.motionId;
  context.wait = m.wait;
  return context;
}

// Gives the axis its saved task again under the limits now in force. The result says whether the
// program has to wait for it, so a speed task yields false even when it starts.
bool Runtime::takeUpTask(int index, const Context& context) {
  Module& m = m_modules[static_cast<std::size_t>(index)];
  // The axis's events name the command that set the task.
  const std::int32_t current = m.current;
  m.current = context.taskRecord;
  bool goes = false;
  switch (context.task) {
    case AxisTask::None:
      break;
    case AxisTask::Speed:
      if (moveAllowed(index, MoveKind::Speed, MoveSource::Program)) {
        startRegulation(index, context.taskValue, MoveKind::Speed, MoveSource::Program);
      }
      break;
    case AxisTask::Move:
      // taskValue is the target startMove worked out, not the command's argument, so a relative
      // move heads for its first target and does not add its distance again.
      goes = moveAllowed(index, MoveKind::Position, MoveSource::Program) &&
             startMove(index, context.taskValue, MoveKind::Position, MoveSource::Program);
      break;
    case AxisTask::Home:
      m.axis.homingSpeed = context.taskValue;
      if (!moveAllowed(index, MoveKind::Homing, MoveSource::Program)) break;
      switch (startHoming(index, context.taskValue, MoveSource::Program)) {
        case Homing::Started:
          goes = true;
          break;
        case Homing::Home:
          break;
        case Homing::Refused:
          // Put back before the end is reported, so that event names the program's own place and
          // not the command that set the task.
          m.current = current;
          endProgram(index, EventKind::ProgramEnded);
          return false;
      }
      break;
    case AxisTask::Brake:
      // A brake's target is a standing axis: only an axis set going meanwhile brakes again.
      if (!m.axis.motion.atRest(m_now)) {
        // The axis may stand at once here too, hence the second look before deciding to wait.
        startRegulation(index, 0.0, MoveKind::Brake, MoveSource::Program);
        goes = !m.axis.motion.atRest(m_now);
      }
      break;
  }
  m.current = current;
  return goes;
}

void Runtime::resume(int index, const Context& context, bool restoreAxis) {
  Module& m = m_modules[static_cast<std::size_t>(index)];
  m.pc = context.pc;
  m.current = context.current;
  m.wait = context.wait;
  // Makes the module ready first; the cases below put the old wait back only if what it waited for
  // has not come about meanwhile.
  wake(index);
  const bool axisUntouched = m.axis.motionId == context.motionId;
  switch (context.activity) {
    case Activity::Ready:
      break;
    case Activity::WaitTime:
      m.activity = Activity::WaitTime;
      // The rest of the wait starts now: 250000 left and resumed at 2000000 ends at 2250000.
      m.readyAt = std::max(m.commandDone, m_now + context.remaining);
      break;
    case Activity::WaitMove:
      // The same motion goes on or has ended; one that something else changed meanwhile
      // is taken up again (a move towards its target, a homing, a brake of a moving axis).
      if (axisUntouched ? !m.axis.motion.atRest(m_now) : takeUpTask(index, context)) {
        m.activity = Activity::WaitMove;
      }
      break;
    case Activity::WaitInput:
      // The input may have switched while the program was away, so its present level is compared;
      // a change there and back goes unnoticed.
      if (m.inputs[m.wait.input - 1u] != m.wait.state) {
        m.activity = Activity::WaitInput;
      } else {
        Event event = eventOf(m, index, EventKind::WaitEnded);
        event.wait = WaitKind::Input;
        event.number = m.wait.input;
        event.state = m.wait.state;
        notify(event);
      }
      break;
    case Activity::WaitMessage:
      // A message counted during the interruption ends the wait at once.
      if (takeMessage(m, m.wait.messageKey)) {
        Event event = eventOf(m, index, EventKind::MessageTaken);
        event.message = m.wait.message;
        notify(event);
      } else {
        m.activity = Activity::WaitMessage;
      }
      break;
  }
  // A pause braked the program's speed regulation; run gives it back.
  if (restoreAxis && !axisUntouched && context.task == AxisTask::Speed &&
      m.state == ProgramState::Running) {
    // After an interrupt restoreAxis is false, so a speed that the handler set stays in force.
    takeUpTask(index, context);
  }
}

void Runtime::switchInput(int module, int input, std::uint8_t state) {
  Module& m = m_modules[static_cast<std::size_t>(module)];
  std::uint8_t& current = m.inputs[static_cast<std::size_t>(input - 1)];
  // Setting the state an input already has makes no edge, so it raises neither event nor
  // interrupt.
  if (current == state) return;
  current = state;
  Event change;
  change.time = m_now;
  change.kind = EventKind::InputSwitched;
  change.module = static_cast<std::uint8_t>(module);
  change.number = static_cast<std::uint8_t>(input);
  change.state = state;
  change.position = m.axis.position(m_now);
  notify(change);
  // The level is recorded for a module that does not run as well; resume and later commands read
  // it.
  if (m.state != ProgramState::Running) return;
  const Interrupt& interrupt = m.interrupts[static_cast<std::size_t>(input - 1)];
  const std::uint8_t edge = state == kOn ? kRisingEdge : kFallingEdge;
  // An edge that comes while an interrupt is being served starts no other one and is not
  // remembered for later.
  if (interrupt.target >= 0 && interrupt.enabled && !m.serving &&
      (interrupt.edge == kBothEdges || interrupt.edge == edge)) {
    // Saved while activity and readyAt still describe the interrupted wait; the lines below
    // overwrite both.
    m.interrupted = save(m);
    m.serving = true;
    m.activity = Activity::Ready;
    // The handler is due at once, even if the interrupted command's time has not run out.
    m.readyAt = m_now;
    m.pc = interrupt.target;
    m_stallReported = false;
    Event event = eventOf(m, module, EventKind::InterruptEntered);
    event.number = static_cast<std::uint8_t>(input);
    event.state = edge;
    event.value = m.lines[static_cast<std::size_t>(interrupt.target)];
    notify(event);
    // A wait for this same input is not ended here; resume compares the level when the handler
    // returns.
    return;
  }
  if (m.activity == Activity::WaitInput && m.wait.input == input && m.wait.state == state) {
    Event event = eventOf(m, module, EventKind::WaitEnded);
    event.wait = WaitKind::Input;
    event.number = static_cast<std::uint8_t>(input);
    event.state = state;
    notify(event);
    wake(module);
  }
}

// --- the axis ---------------------------------------------------------------------------------

Event Runtime::axisEventOf(const Module& m, int index, EventKind kind, MoveSource source) const {
  Event event = eventOf(m, index, kind);
  // Record -1 marks a motion the program did not order. Run::onEvent relies on it to tell program
  // moves from operations.
  if (source == MoveSource::Operation) {
    event.record = -1;
    event.line = 0;
  }
  return event;
}

// Refuses with a single warning, the disabled motor coming first. A speed regulation needs only
// the motor, a position move or jog also a Vmax, and a homing its own speed.
bool Runtime::moveAllowed(int index, MoveKind kind, MoveSource source) {
  Module& m = m_modules[static_cast<std::size_t>(index)];
  Event event = axisEventOf(m, index, EventKind::Warning, source);
  if (!m.axis.motorEnabled) {
    event.warning = WarningKind::MotorDisabled;
  } else if ((kind == MoveKind::Position || kind == MoveKind::Jog) &&
             m.axis.limits.maxSpeed <= 0.0) {
    event.warning = WarningKind::NoSpeed;
  } else if (kind == MoveKind::Homing && m.axis.homingSpeed == 0.0) {
    event.warning = WarningKind::NoSpeed;
  } else {
    return true;
  }
  notify(event);
  return false;
}

// Returns true only if the axis is in motion afterwards, which callers take as a reason to wait.
bool Runtime::startMove(int index, double target, MoveKind kind, MoveSource source) {
  Module& m = m_modules[static_cast<std::size_t>(index)];
  // Limits and target are in the axis's own coordinates, while the values in events count from the
  // origin: target 15 with origin 5 is reported as 10.
  if (target < m.axis.setup.lowLimit || target > m.axis.setup.highLimit) {
    Event event = axisEventOf(m, index, EventKind::Warning, source);
    event.warning = WarningKind::PastTravelLimit;
    event.value = target - m.axis.origin;
    notify(event);
    return false;
  }
  // Only an accepted target calls off a homing; a refused one leaves it running.
  m.axis.homing = false;
  if (m.axis.motion.atRest(m_now) && m.axis.motion.position(m_now) == target) return false;
  Event event = axisEventOf(m, index, EventKind::MoveBegan, source);
  event.move = kind;
  event.value = target - m.axis.origin;
  notify(event);
  m.axis.motion.moveTo(m_now, target, m.axis.limits);
  ++m.axis.motionId;
  m.axis.motionRecord = event.record;
  // A move by operation leaves no task, so a resumed program does not take it up as its own.
  m.axis.task = source == MoveSource::Program ? AxisTask::Move : AxisTask::None;
  m.axis.taskValue = target;
  // Called last, once the motion and the homing flag describe the new move, as in the other two
  // starters.
  m.axis.schedule(m_now);
  // False as well when the distance is so short that its phases round to nothing.
  return !m.axis.motion.atRest(m_now);
}

void Runtime::startRegulation(int index, double speed, MoveKind kind, MoveSource source) {
  Module& m = m_modules[static_cast<std::size_t>(index)];
  Event event = axisEventOf(m, index, EventKind::MoveBegan, source);
  event.move = kind;
  // A brake reports the speed it starts from, which has to be read before regulate replaces the
  // motion.
  event.value = kind == MoveKind::Brake ? m.axis.motion.speed(m_now) : speed;
  notify(event);
  m.axis.homing = false;
  m.axis.motion.regulate(m_now, speed, m.axis.limits.acceleration);
  ++m.axis.motionId;
  m.axis.motionRecord = event.record;
  // The task keeps what resume needs to repeat the order; an operation's order is not repeated.
  m.axis.task = source != MoveSource::Program ? AxisTask::None
                : kind == MoveKind::Brake     ? AxisTask::Brake
                                              : AxisTask::Speed;
  m.axis.taskValue = speed;
  m.axis.schedule(m_now);
}

Runtime::Homing Runtime::startHoming(int index, double speed, MoveSource source) {
  Module& m = m_modules[static_cast<std::size_t>(index)];
  const double here = m.axis.motion.position(m_now);
  if (here <= m.axis.setup.home) {
    // Already on the switch, moving or not: this is home, and the axis stands there.
    if (!m.axis.motion.atRest(m_now)) {
      m.axis.motion.rest(here);
      // Raised only if a motion was cut short; an axis already standing keeps its id.
      ++m.axis.motionId;
    }
    m.axis.clearEvent();
    // The origin is set to where the axis stands, which may lie below the switch position.
    m.axis.origin = here;
    m.axis.homing = false;
    m.axis.task = AxisTask::None;
    notify(axisEventOf(m, index, EventKind::Homed, source));
    return Homing::Home;
  }
  if (speed > 0.0) {
    // The switch is active at and below its position: this homing would never reach it.
    Event warning = axisEventOf(m, index, EventKind::Warning, source);
    warning.warning = WarningKind::HomingAwayFromSwitch;
    warning.value = speed;
    notify(warning);
    return Homing::Refused;
  }
  Event event = axisEventOf(m, index, EventKind::MoveBegan, source);
  event.move = MoveKind::Homing;
  event.value = speed;
  notify(event);
  m.axis.motion.regulate(m_now, speed, m.axis.limits.acceleration);
  ++m.axis.motionId;
  m.axis.motionRecord = event.record;
  // Lets handleAxisEvent tell a homing that runs into a travel limit from other motions.
  m.axis.homing = true;
  m.axis.homingSpeed = speed;
  m.axis.task = source == MoveSource::Program ? AxisTask::Home : AxisTask::None;
  m.axis.taskValue = speed;
  m.axis.schedule(m_now);
  return Homing::Started;
}

void Runtime::stopAxis(int index) {
  Module& m = m_modules[static_cast<std::size_t>(index)];
  // Without a motion to stop there is no MoveEnded event.
  if (!m.axis.stop(m_now)) return;
  Event event = eventOf(m, index, EventKind::MoveEnded);
  event.move = MoveKind::Stop;
  notify(event);
}

void Runtime::handleAxisEvent(int index) {
  Module& m = m_modules[static_cast<std::size_t>(index)];
  const AxisEvent what = m.axis.event;
  // Read before the event and task are cleared below, as the limit case needs to know whether the
  // program was homing.
  const bool programHoming = m.axis.homing && m.axis.task == AxisTask::Home;
  m.axis.clearEvent();
  m.axis.task = AxisTask::None;
  // The axis's events belong to the command that set it going.
  Event event = eventOf(m, index, EventKind::MoveEnded);
  // The program may be several commands further on, since SetVdest does not wait; motionRecord
  // still names the one that started the motion.
  event.record = m.axis.motionRecord;
  event.line =
      m.axis.motionRecord >= 0 ? m.lines[static_cast<std::size_t>(m.axis.motionRecord)] : 0;
  // A motion that ends as commanded keeps its id, so that a Return or a run after a pause
  // sees it finished rather than changed.
  switch (what) {
    case AxisEvent::None:
      return;
    case AxisEvent::MoveEnd:
      m.axis.motion.rest(m.axis.motion.position(m_now));
      event.position = m.axis.position(m_now);
      notify(event);
      break;
    case AxisEvent::HomeReached:
      // Rests on the switch position itself rather than on the position computed for this
      // microsecond.
      m.axis.motion.rest(m.axis.setup.home);
      m.axis.origin = m.axis.setup.home;
      m.axis.homing = false;
      event.kind = EventKind::Homed;
      // Origin and axis now coincide, so the position counted from the origin is 0.
      event.position = 0.0;
      notify(event);
      break;
    case AxisEvent::LimitReached: {
      const double here = m.axis.motion.position(m_now);
      // The nearer limit is the one that was hit. With limits 0 and 100 and the axis at 100.0002,
      // the distances are 100.0002 and 0.0002, so it rests at 100.
      const double limit =
          std::fabs(here - m.axis.setup.lowLimit) < std::fabs(here - m.axis.setup.highLimit)
              ? m.axis.setup.lowLimit
              : m.axis.setup.highLimit;
      m.axis.motion.rest(limit);
      m.axis.homing = false;
      // This motion did not end as commanded, so a saved context has to see it as changed.
      ++m.axis.motionId;
      Event warning = event;
      warning.kind = EventKind::Warning;
      warning.warning = WarningKind::TravelLimitReached;
      warning.position = limit - m.axis.origin;
      notify(warning);
      event.position = limit - m.axis.origin;
      notify(event);
      if (programHoming && m.state == ProgramState::Running) {
        // Going on would run the program as if the axis were homed.
        warning.warning = WarningKind::HomeNotReached;
        notify(warning);
        endProgram(index, EventKind::ProgramEnded);
        return;
      }
      break;
    }
  }
  // A program that does not wait for the axis is left alone; if it serves an interrupt, resume
  // notices the finished motion later.
  if (m.state == ProgramState::Running && m.activity == Activity::WaitMove) wake(index);
}

// --- stalls -----------------------------------------------------------------------------------

bool Runtime::stalled() const {
  bool anyRunning = false;
  for (int i = 0; i < kModuleCount; ++i) {
    const Module& m = m_modules[static_cast<std::size_t>(i)];
    if (m.state != ProgramState::Running) continue;
    anyRunning = true;
    // A module that is ready, waits for time or waits for its axis will go on by itself and may
    // still send a message to the others.
    if (m.activity != Activity::WaitInput && m.activity != Activity::WaitMessage) return false;
    // A stimulus to come may end the wait, or start an interrupt that sends a message; one
    // that only sets an input to the state it has changes nothing.
    for (int input = 1; input <= kInputs; ++input) {
      const auto [setsOn, setsOff] = m_stimuli.pending(i, input);
      const bool isOn = m.inputs[static_cast<std::size_t>(input - 1)] == kOn;
      // An input that is on can rise only if something switches it off as well. With only "on"
      // changes pending it rises if it is off now; falls mirrors this.
      const bool rises = setsOn && (!isOn || setsOff);
      const bool falls = setsOff && (isOn || setsOn);
      if (m.activity == Activity::WaitInput && m.wait.input == input &&
          (m.wait.state == kOn ? rises : falls)) {
        return false;
      }
      const Interrupt& interrupt = m.interrupts[static_cast<std::size_t>(input - 1)];
      // A module already serving an interrupt cannot enter another, so pending edges do not help
      // it this way.
      if (interrupt.target >= 0 && interrupt.enabled && !m.serving &&
          (((interrupt.edge & kRisingEdge) != 0 && rises) ||
           ((interrupt.edge & kFallingEdge) != 0 && falls))) {
        return false;
      }
    }
  }
  // With no program running nothing waits, and that is not a stall.
  return anyRunning;
}

void Runtime::reportStall() {
  m_stallReported = true;
  // The events go out one after another with nothing in between; Run::onEvent groups them by their
  // neighbouring indexes.
  for (int i = 0; i < kModuleCount; ++i) {
    const Module& m = m_modules[static_cast<std::size_t>(i)];
    if (m.state != ProgramState::Running) continue;
    Event event = eventOf(m, i, EventKind::Stalled);
    if (m.activity == Activity::WaitInput) {
      event.wait = WaitKind::Input;
      event.number = m.wait.input;
      event.state = m.wait.state;
    } else {
      // Only a message is left here, since stalled admits no running module with any other kind of
      // wait.
      event.wait = WaitKind::Message;
      event.message = m.wait.message;
    }
    notify(event);
  }
}

}  // namespace qx::runtime
