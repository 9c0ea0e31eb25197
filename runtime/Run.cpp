/*
 * Drives a Runtime from one sample time to the next and collects what happens on the way. The
 * constructor registers the run as event sink and starts the modules; after that advanceTo moves
 * the clock, while onEvent is called back from inside the runtime and files events, messages, wait
 * starts and stalls. Samples are taken between those calls. stallReport, writeCsv and plotData
 * only read what has been gathered, so the two settings that drop events or samples also limit
 * what they and the accessors can show.
 */
#include "runtime/Run.h"

#include <algorithm>

#include "runtime/RunText.h"

namespace qx::runtime {

namespace {

// A count beyond the module's share of the image is cut, so that reading does not run into the
// next module's records.
int recordCount(const CompiledProgram& program, int module) {
  return static_cast<int>(std::min<std::uint32_t>(
      program.moduleRecordCount[static_cast<std::size_t>(module)], kRecordsPerModule));
}

}  // namespace

std::vector<std::uint8_t> programmedModules(const CompiledProgram& program) {
  std::vector<std::uint8_t> modules;
  for (int module = 0; module < kModuleCount; ++module) {
    if (recordCount(program, module) > 0) modules.push_back(static_cast<std::uint8_t>(module));
  }
  return modules;
}

Run::Run(const CompiledProgram& program, Stimuli stimuli, std::vector<std::uint8_t> modules,
         RunSettings settings, RunListener* listener)
    : m_runtime({settings.commandTime}),
      m_modules(std::move(modules)),
      m_settings(settings),
      m_listener(listener),
      m_positions(m_modules.size()),
      m_speeds(m_modules.size()),
      m_samplePositions(m_modules.size()),
      m_sampleSpeeds(m_modules.size()) {
  // -1 is the record of a module that has not begun a command, so the first one counts as new.
  m_lastRecord.fill(-1);
  // The programs of all modules are searched, not just those in the run: stallReport has to name
  // senders that were left out.
  for (int module = 0; module < kModuleCount; ++module) {
    const int count = recordCount(program, module);
    const std::size_t first = static_cast<std::size_t>(module) * kRecordsPerModule;
    auto& sends = m_sends[static_cast<std::size_t>(module)];
    for (int r = 0; r < count; ++r) {
      const Instruction instruction =
          decodeRecord(program.deviceImage[first + static_cast<std::size_t>(r)], count);
      if (instruction.opcode == Opcode::SendMsg) sends.push_back(instruction.message.key());
    }
  }
  // The sink is set before the modules start, so their ProgramStarted events are already counted.
  m_runtime.setEventSink(this);
  m_runtime.loadProgram(program);
  m_runtime.setStimuli(std::move(stimuli));
  for (const std::uint8_t module : m_modules) m_runtime.run(module);
}

bool Run::halted() {
  // The answer is latched: once the listener has asked to stop, it is not asked again and the run
  // stays halted.
  if (!m_halted && m_listener && m_listener->halted()) m_halted = true;
  return m_halted;
}

RunOutcome Run::advanceTo(Microseconds time) {
  m_breakpointModule = -1;
  if (halted()) return RunOutcome::Halted;
  while (true) {
    // With a period of 100000, a first call for 250000 goes to 0, 100000, 200000 and 250000, and
    // samples at all but the last.
    Microseconds next = std::min(time, m_nextSample);
    // With breakpoints the clock moves from event to event, so that a run stops at the command.
    if (!m_breakpoints.empty()) next = std::min(next, std::max(now() + 1, m_runtime.nextEvent()));
    // A stall returns before the sampling below, so a sample due at `next` stays due for the next
    // call.
    if (m_runtime.advanceTo(next) == AdvanceResult::Stalled) {
      m_stalled = true;
      return RunOutcome::Stalled;
    }
    m_stalled = false;
    if (halted()) return RunOutcome::Halted;
    if (next == m_nextSample) {
      takeSample(m_nextSample);
      m_nextSample += m_settings.samplePeriod;
    }
    // Checked after the sample, so a stop at a sample time does not lose that sample.
    if (!m_breakpoints.empty() && reachedBreakpoint()) return RunOutcome::Breakpoint;
    if (next >= time) return RunOutcome::Reached;
  }
}

RunOutcome Run::step() {
  const std::uint64_t before = m_runtime.executedCommands();
  // Stimuli and axis events execute no command, so several may pass before one does; the bound
  // keeps the search finite.
  for (int events = 0; events < kEventsPerStep && m_runtime.executedCommands() == before;
       ++events) {
    const Microseconds next = m_runtime.nextEvent();
    if (next == kNever) return RunOutcome::Idle;
    const RunOutcome outcome = advanceTo(next);
    if (outcome != RunOutcome::Reached) return outcome;
  }
  return m_runtime.executedCommands() == before ? RunOutcome::Idle : RunOutcome::Reached;
}

void Run::takeClosingSample() {
  // m_lastSample starts as kNever, so a run not sampled yet gets its sample too.
  if (m_lastSample != now()) takeSample(now());
}

void Run::setInput(int module, int input, InputState state) {
  m_runtime.setInput(module, input, state);
  m_stalled = false;
}

void Run::setBreakpoints(std::set<std::int32_t> lines) {
  m_breakpoints = std::move(lines);
  // Each module's present record is marked as seen, so only a later change of record can stop the
  // run.
  for (const std::uint8_t module : m_modules)
    m_lastRecord[module] = m_runtime.status(module).record;
}

Microseconds Run::waitingSince(int module) const {
  return m_waitSince[static_cast<std::size_t>(module)];
}

bool Run::reachedBreakpoint() {
  for (const std::uint8_t module : m_modules) {
    const ModuleStatus status = m_runtime.status(module);
    std::int32_t& last = m_lastRecord[module];
    if (status.record == last) continue;
    // Updated for the remaining modules as well after one was found, so that a command begun in
    // the same round does not stop the next call again.
    last = status.record;
    if (status.state == ProgramState::Running && m_breakpoints.count(status.line) != 0 &&
        m_breakpointModule < 0) {
      m_breakpointModule = module;
    }
  }
  return m_breakpointModule >= 0;
}

void Run::takeSample(Microseconds time) {
  m_lastSample = time;
  for (std::size_t i = 0; i < m_modules.size(); ++i) {
    m_samplePositions[i] = m_runtime.position(m_modules[i]);
    m_sampleSpeeds[i] = m_runtime.speed(m_modules[i]);
  }
  if (m_settings.keepSamples) {
    m_sampleTimes.push_back(time);
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
      m_positions[i].push_back(m_samplePositions[i]);
      m_speeds[i].push_back(m_sampleSpeeds[i]);
    }
  }
  // The listener gets the sample even when none are kept.
  if (m_listener) m_listener->onSample(time, m_samplePositions, m_sampleSpeeds);
}

void Run::onEvent(const Event& event) {
  if (m_halted) return;
  if (m_listener) {
    m_listener->onEvent(event);
    // What the listener no longer takes is not part of the run.
    if (halted()) return;
  }
  // Counted even when events are not kept, so the index stays the event's place in the whole run.
  const std::size_t index = m_eventCount++;
  if (m_settings.keepEvents) m_events.push_back(event);
  // A wait for the axis has no event of its own: it begins with the program's move.
  const bool programMove = event.kind == EventKind::MoveBegan && event.record >= 0;
  if (event.kind == EventKind::WaitBegan || programMove) {
    m_waitSince[event.module] = event.time;
  }
  if (event.kind == EventKind::MessageSent) {
    m_messages.push_back({event.time, event.position, event.module, event.message});
  }
  if (event.kind == EventKind::Stalled) {
    // A stall's events come together, one per module that waits.
    if (!m_stall.empty() && m_stall.back().first + 1 != index) m_stall.clear();
    m_stall.emplace_back(index, event);
  }
}

std::vector<StalledModule> Run::stallReport() const {
  std::vector<StalledModule> report;
  for (const auto& [index, event] : m_stall) {
    StalledModule stalled{index, event, {}};
    if (event.wait == WaitKind::Message) {
      // Messages go to every other module: the module's own sends cannot end its wait.
      const std::uint64_t key = event.message.key();
      std::vector<std::uint8_t> senders;
      for (int module = 0; module < kModuleCount; ++module) {
        const auto& sends = m_sends[static_cast<std::size_t>(module)];
        if (module != event.module && std::find(sends.begin(), sends.end(), key) != sends.end()) {
          senders.push_back(static_cast<std::uint8_t>(module));
        }
      }
      // With no sender at all this is false too, and the empty list is passed on: nothing was left
      // out.
      const bool senderRuns = std::any_of(senders.begin(), senders.end(), [this](std::uint8_t m) {
        return std::find(m_modules.begin(), m_modules.end(), m) != m_modules.end();
      });
      if (!senderRuns) stalled.leftOutSenders = std::move(senders);
    }
    report.push_back(std::move(stalled));
  }
  return report;
}

void Run::writeCsv(std::ostream& out) const {
  out << csvHeading() << '\n';
  // Ordered by time, then by module in the run's order; without kept samples only the heading is
  // written.
  for (std::size_t s = 0; s < m_sampleTimes.size(); ++s) {
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
      out << csvLine(m_sampleTimes[s], m_modules[i], m_positions[i][s], m_speeds[i][s]) << '\n';
    }
  }
}

RunPlot Run::plotData() const {
  RunPlot plot;
  for (std::size_t i = 0; i < m_modules.size(); ++i) {
    RunPlot::Curve curve{m_modules[i], {}};
    curve.points.reserve(m_sampleTimes.size());
    for (std::size_t s = 0; s < m_sampleTimes.size(); ++s) {
      curve.points.emplace_back(static_cast<double>(m_sampleTimes[s]) / 1e6, m_positions[i][s]);
    }
    plot.curves.push_back(std::move(curve));
  }
  // Marks come from m_messages, which is filled whatever the settings say, so they appear even
  // without curve points.
  for (const MessageMark& mark : m_messages) {
    plot.marks.push_back(
        {messageText(mark.message), static_cast<double>(mark.time) / 1e6, mark.position});
  }
  return plot;
}

}  // namespace qx::runtime
