/*
 * Drives the module runtime through simulated time and keeps what it yields: events, messages, and
 * each module's position and speed on a fixed time grid. The constructor starts the modules; after
 * that the clock moves through advanceTo(), on which step() is built. The runtime reports back
 * through onEvent(), which stores the events and notes when waits began. The stall flag and the
 * module of the last breakpoint stay readable between calls.
 */
#include "shell/simulation/SimulationRun.h"

#include <algorithm>

#include "runtime/RunText.h"

namespace qx::shell {

// The curves are sized from m_modules, which is declared ahead of them and so is filled first; the
// parameter has been moved from by then.
SimulationRun::SimulationRun(const CompiledProgram& program, runtime::Stimuli stimuli,
                             std::vector<std::uint8_t> modules, runtime::Microseconds samplePeriod,
                             runtime::Microseconds commandTime)
    : m_runtime({commandTime}),
      m_modules(std::move(modules)),
      m_period(samplePeriod),
      m_positions(m_modules.size()),
      m_speeds(m_modules.size()) {
  m_lastRecord.fill(-1);
  // The order of `qx try`, so that the timelines agree event for event.
  m_runtime.setEventSink(this);
  m_runtime.loadProgram(program);
  m_runtime.setStimuli(std::move(stimuli));
  for (const std::uint8_t module : m_modules) m_runtime.run(module);
}

RunOutcome SimulationRun::advanceTo(runtime::Microseconds time) {
  m_breakpointModule = -1;
  while (true) {
    // The clock stops at each sample time on the way: with a period of 10000 and a target of
    // 25000, a fresh run goes to 0, 10000, 20000, then 25000.
    runtime::Microseconds next = std::min(time, m_nextSample);
    // With breakpoints the clock moves from event to event, so that a run stops at the command.
    if (!m_breakpoints.empty()) next = std::min(next, std::max(now() + 1, m_runtime.nextEvent()));
    if (m_runtime.advanceTo(next) == runtime::AdvanceResult::Stalled) {
      m_stalled = true;
      return RunOutcome::Stalled;
    }
    m_stalled = false;
    if (next == m_nextSample) {
      takeSample();
      m_nextSample += m_period;
    }
    if (!m_breakpoints.empty() && reachedBreakpoint()) return RunOutcome::Breakpoint;
    if (next >= time) return RunOutcome::Reached;
  }
}

RunOutcome SimulationRun::step() {
  const std::uint64_t before = m_runtime.executedCommands();
  // An event need not execute a command, so events are taken one at a time until the count
  // changes; the limit ends a chain that executes none.
  for (int events = 0; events < runtime::kEventsPerStep && m_runtime.executedCommands() == before;
       ++events) {
    const runtime::Microseconds next = m_runtime.nextEvent();
    if (next == runtime::kNever) return RunOutcome::Idle;
    const RunOutcome outcome = advanceTo(next);
    if (outcome != RunOutcome::Reached) return outcome;
  }
  return m_runtime.executedCommands() == before ? RunOutcome::Idle : RunOutcome::Reached;
}

void SimulationRun::setInput(int module, int input, runtime::InputState state) {
  m_runtime.setInput(module, input, state);
  m_stalled = false;
}

void SimulationRun::setBreakpoints(std::set<std::int32_t> lines) {
  m_breakpoints = std::move(lines);
  // Each module's present record counts as seen, so only a change to another record can stop the
  // run.
  for (const std::uint8_t module : m_modules)
    m_lastRecord[module] = m_runtime.status(module).record;
}

runtime::Microseconds SimulationRun::waitingSince(int module) const {
  return m_waitSince[static_cast<std::size_t>(module)];
}

bool SimulationRun::reachedBreakpoint() {
  // The loop goes on after a hit, so that each module's record is brought up to date; the first
  // hit in m_modules order names the module.
  for (const std::uint8_t module : m_modules) {
    const runtime::ModuleStatus status = m_runtime.status(module);
    std::int32_t& last = m_lastRecord[module];
    if (status.record == last) continue;
    last = status.record;
    if (status.state == runtime::ProgramState::Running && m_breakpoints.count(status.line) != 0 &&
        m_breakpointModule < 0) {
      m_breakpointModule = module;
    }
  }
  return m_breakpointModule >= 0;
}

void SimulationRun::takeSample() {
  m_sampleTimes.push_back(m_nextSample);
  for (std::size_t i = 0; i < m_modules.size(); ++i) {
    m_positions[i].push_back(m_runtime.position(m_modules[i]));
    m_speeds[i].push_back(m_runtime.speed(m_modules[i]));
  }
}

void SimulationRun::onEvent(const runtime::Event& event) {
  m_events.push_back(event);
  // A wait for the axis has no event of its own: it begins with the program's move.
  const bool programMove = event.kind == runtime::EventKind::MoveBegan && event.record >= 0;
  if (event.kind == runtime::EventKind::WaitBegan || programMove) {
    m_waitSince[event.module] = event.time;
  }
  if (event.kind == runtime::EventKind::MessageSent) {
    m_messages.push_back({event.time, event.position, event.module, event.message});
  }
}

void SimulationRun::writeCsv(std::ostream& out) const {
  out << runtime::csvHeading() << '\n';
  for (std::size_t s = 0; s < m_sampleTimes.size(); ++s) {
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
      out << runtime::csvLine(m_sampleTimes[s], m_modules[i], m_positions[i][s], m_speeds[i][s])
          << '\n';
    }
  }
}

}  // namespace qx::shell
