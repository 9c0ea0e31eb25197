#pragma once

// One run of a compile's modules on the virtual clock, as `qx try` and the Simulation window
// drive it: the program loaded, the stimuli set, the chosen modules started at time 0; the axes
// sampled on the period's grid; the events, the messages sent and the latest stall kept; the
// run stopped at a breakpoint line or where a listener asks.

#include <array>
#include <cstdint>
#include <deque>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "compiler/Model.h"
#include "runtime/Runtime.h"

namespace qx::runtime {

enum class RunOutcome : std::uint8_t {
  Reached,     // the clock stands at the time asked for
  Stalled,     // every running module waits for what can no longer come
  Breakpoint,  // a module began a command on a breakpoint line
  Idle,        // nothing can happen any more without an input (step only)
  Halted,      // the listener asked the run to stop
};

struct MessageMark {
  Microseconds time = 0;
  double position = 0.0;
  std::uint8_t module = 0;
  MessageText message;
};

// A module that stands in the latest stall.
struct StalledModule {
  std::size_t eventIndex = 0;  // among every event of the run
  Event event;
  // The other modules whose programs send the message it waits for, when none of them is in
  // the run; empty otherwise.
  std::vector<std::uint8_t> leftOutSenders;
};

// Positions over time, one curve per module of the run, and the messages marked where their
// senders stood: what a picture of the run draws.
struct RunPlot {
  struct Curve {
    std::uint8_t module = 0;
    std::vector<std::pair<double, double>> points;  // time in seconds, position
  };
  struct Mark {
    std::string text;
    double time = 0.0;  // seconds
    double position = 0.0;
  };
  std::vector<Curve> curves;
  std::vector<Mark> marks;
};

// Told of every event and every sample as the run goes; may ask it to stop.
class RunListener : public EventSink {
 public:
  // The positions and speeds at `time`, one per module of the run, in its order.
  virtual void onSample(Microseconds time, const std::vector<double>& positions,
                        const std::vector<double>& speeds) = 0;
  // Once true, the run keeps nothing more and stops at the next chance (RunOutcome::Halted).
  [[nodiscard]] virtual bool halted() const { return false; }
};

struct RunSettings {
  Microseconds samplePeriod = 100000;
  Microseconds commandTime = 1000;
  // A long run that only prints may keep neither: the listener sees both as they come.
  bool keepEvents = true;
  bool keepSamples = true;
};

// The modules the compile gives records, in ascending order.
[[nodiscard]] std::vector<std::uint8_t> programmedModules(const CompiledProgram& program);

class Run final : private EventSink {
 public:
  // Loads the program, sets the stimuli and starts `modules` at time 0; the listener hears of
  // the starts already.
  Run(const CompiledProgram& program, Stimuli stimuli, std::vector<std::uint8_t> modules,
      RunSettings settings = {}, RunListener* listener = nullptr);

  // Runs toward `time`, taking the samples due on the way; stops early at a stall, when a
  // module begins a command on a breakpoint line, or when the listener asks.
  RunOutcome advanceTo(Microseconds time);
  // Runs until one more command has executed.
  RunOutcome step();
  // Takes a sample now unless one was taken here: a run that ends between two sample times is
  // sampled where it ends too.
  void takeClosingSample();
  // An input switched by hand now, as a stimulus at this time would.
  void setInput(int module, int input, InputState state);

  // Source lines whose commands stop the run; a module standing on one now does not stop it.
  void setBreakpoints(std::set<std::int32_t> lines);

  [[nodiscard]] Microseconds now() const { return m_runtime.now(); }
  [[nodiscard]] Microseconds nextSampleTime() const { return m_nextSample; }
  [[nodiscard]] ModuleStatus status(int module) const { return m_runtime.status(module); }
  // When the module's current wait began; meaningless while it does not wait.
  [[nodiscard]] Microseconds waitingSince(int module) const;
  [[nodiscard]] bool stalled() const { return m_stalled; }
  // The module whose command stopped the run at a breakpoint, -1 when none did.
  [[nodiscard]] int breakpointModule() const { return m_breakpointModule; }
  // The modules that wait in the latest stall, in the order their events came.
  [[nodiscard]] std::vector<StalledModule> stallReport() const;

  [[nodiscard]] const std::vector<std::uint8_t>& modules() const { return m_modules; }
  // Deques, since they grow without moving what they hold: a vector's doubling would copy
  // megabytes in one slice of the event loop late in a long run.
  [[nodiscard]] const std::deque<Event>& events() const { return m_events; }
  [[nodiscard]] const std::deque<MessageMark>& messages() const { return m_messages; }
  [[nodiscard]] const std::deque<Microseconds>& sampleTimes() const { return m_sampleTimes; }
  // Per module of modules(), in the same order: one value per sample time.
  [[nodiscard]] const std::deque<double>& positions(std::size_t index) const {
    return m_positions[index];
  }
  [[nodiscard]] const std::deque<double>& speeds(std::size_t index) const {
    return m_speeds[index];
  }

  // The samples as `qx try --csv` writes them.
  void writeCsv(std::ostream& out) const;
  // The samples and the messages kept so far, for a picture.
  [[nodiscard]] RunPlot plotData() const;

 private:
  void onEvent(const Event& event) override;
  void takeSample(Microseconds time);
  [[nodiscard]] bool reachedBreakpoint();
  [[nodiscard]] bool halted();

  Runtime m_runtime;
  std::vector<std::uint8_t> m_modules;
  RunSettings m_settings;
  RunListener* m_listener;
  // The messages each module's program sends, to tell who could have ended a stall.
  std::array<std::vector<std::uint64_t>, kModuleCount> m_sends;
  Microseconds m_nextSample = 0;
  Microseconds m_lastSample = kNever;
  std::set<std::int32_t> m_breakpoints;
  std::array<std::int32_t, kModuleCount> m_lastRecord{};
  std::array<Microseconds, kModuleCount> m_waitSince{};
  int m_breakpointModule = -1;
  bool m_stalled = false;
  bool m_halted = false;
  std::size_t m_eventCount = 0;
  std::vector<std::pair<std::size_t, Event>> m_stall;
  std::deque<Event> m_events;
  std::deque<MessageMark> m_messages;
  std::deque<Microseconds> m_sampleTimes;
  std::vector<std::deque<double>> m_positions;
  std::vector<std::deque<double>> m_speeds;
  std::vector<double> m_samplePositions;
  std::vector<double> m_sampleSpeeds;
};

}  // namespace qx::runtime
