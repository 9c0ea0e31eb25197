#pragma once

// One run of the simulation window: the module runtime over a compile and a stimulus file,
// sampled on the grid `qx try` samples on, its timeline kept, breakpoints checked command by
// command. Plain C++: the window drives it in slices and renders what it holds.

#include <array>
#include <cstdint>
#include <deque>
#include <ostream>
#include <set>
#include <vector>

#include "compiler/Model.h"
#include "runtime/Runtime.h"

namespace qx::shell {

enum class RunOutcome : std::uint8_t {
  Reached,     // the clock stands at the time asked for
  Stalled,     // every running module waits for what can no longer come
  Breakpoint,  // a module began a command on a breakpoint line
  Idle,        // nothing can happen any more without an input (step only)
};

struct MessageMark {
  runtime::Microseconds time = 0;
  double position = 0.0;
  std::uint8_t module = 0;
  runtime::MessageText message;
};

class SimulationRun final : private runtime::EventSink {
 public:
  // Loads the program, sets the stimuli and starts `modules` at time 0.
  SimulationRun(const CompiledProgram& program, runtime::Stimuli stimuli,
                std::vector<std::uint8_t> modules, runtime::Microseconds samplePeriod,
                runtime::Microseconds commandTime = runtime::kDefaultCommandTime);

  // Runs toward `time`, taking the samples due on the way; stops early at a stall or when a
  // module begins a command on a breakpoint line.
  RunOutcome advanceTo(runtime::Microseconds time);
  // Runs until one more command has executed.
  RunOutcome step();
  // An input switched by hand now, as a stimulus at this time would.
  void setInput(int module, int input, runtime::InputState state);

  // Source lines whose commands stop the run; a module standing on one now does not stop it.
  void setBreakpoints(std::set<std::int32_t> lines);

  [[nodiscard]] runtime::Microseconds now() const { return m_runtime.now(); }
  [[nodiscard]] runtime::ModuleStatus status(int module) const { return m_runtime.status(module); }
  // When the module's current wait began; meaningless while it does not wait.
  [[nodiscard]] runtime::Microseconds waitingSince(int module) const;
  [[nodiscard]] bool stalled() const { return m_stalled; }
  // The module whose command stopped the run at a breakpoint, -1 when none did.
  [[nodiscard]] int breakpointModule() const { return m_breakpointModule; }

  [[nodiscard]] const std::vector<std::uint8_t>& modules() const { return m_modules; }
  // Deques, since they grow without moving what they hold: a vector's doubling would copy
  // megabytes in one slice of the event loop late in a long run.
  [[nodiscard]] const std::deque<runtime::Event>& events() const { return m_events; }
  [[nodiscard]] const std::deque<MessageMark>& messages() const { return m_messages; }
  [[nodiscard]] const std::deque<runtime::Microseconds>& sampleTimes() const {
    return m_sampleTimes;
  }
  // Per module of modules(), in the same order: one value per sample time.
  [[nodiscard]] const std::deque<double>& positions(std::size_t index) const {
    return m_positions[index];
  }
  [[nodiscard]] const std::deque<double>& speeds(std::size_t index) const {
    return m_speeds[index];
  }

  // The samples as `qx try --csv` writes them.
  void writeCsv(std::ostream& out) const;

 private:
  void onEvent(const runtime::Event& event) override;
  void takeSample();
  [[nodiscard]] bool reachedBreakpoint();

  runtime::Runtime m_runtime;
  std::vector<std::uint8_t> m_modules;
  runtime::Microseconds m_period;
  runtime::Microseconds m_nextSample = 0;
  std::set<std::int32_t> m_breakpoints;
  std::array<std::int32_t, kModuleCount> m_lastRecord{};
  std::array<runtime::Microseconds, kModuleCount> m_waitSince{};
  int m_breakpointModule = -1;
  bool m_stalled = false;
  std::deque<runtime::Event> m_events;
  std::deque<MessageMark> m_messages;
  std::deque<runtime::Microseconds> m_sampleTimes;
  std::vector<std::deque<double>> m_positions;
  std::vector<std::deque<double>> m_speeds;
};

}  // namespace qx::shell
