// Random device images and stimuli through the module runtime, with the caller's operations
// in between. Invariants: time only goes forward, positions stay finite, and no module executes
// past its last record.
//
// Input: [stimulus count n][n x 4 stimulus bytes][operation bytes until a 0xFF]
//        [records, 11 bytes each; byte 0 picks the module]

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "runtime/Runtime.h"

namespace {

using namespace qx::runtime;

// Aborts without a message; the stack trace tells which check failed.
void check(bool condition) {
  if (!condition) std::abort();
}

// Sees every event as it is delivered. Its runtime pointer and record counts must be set before
// modules run, as onEvent uses both.
class Checker : public EventSink {
 public:
  std::array<int, qx::kModuleCount> counts{};
  Microseconds last = 0;
  const Runtime* runtime = nullptr;

  void onEvent(const Event& event) override {
    check(event.time >= last);
    // The event must carry the clock's present time, so events may not be delivered late or ahead.
    check(event.time == runtime->now());
    last = event.time;
    // Comes before the next line, which uses the module as an index.
    check(event.module < qx::kModuleCount);
    // With 4 records the highest index allowed is 3.
    check(event.record < counts[event.module]);
    check(std::isfinite(event.position));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  // Past the end it yields zeros without moving on, so a short input is still valid.
  const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };

  // The text form of the stimuli gets the same bytes once, for its own robustness.
  (void)parseStimuli(std::string_view(reinterpret_cast<const char*>(data), size));

  Stimuli stimuli;
  const int stimulusCount = next() % 32;
  for (int i = 0; i < stimulusCount; ++i) {
    InputChange change;
    // Times run from 0 to 2.55 s in steps of 10 ms.
    change.time = Microseconds{next()} * 10000;
    const std::uint8_t period = next();
    // Only an odd byte gives a period: 3 gives 15 ms, 4 gives none.
    change.period = period & 1 ? Microseconds{period} * 5000 : 0;
    const std::uint8_t target = next();
    // The low four bits pick the module, bit 4 the input and bit 5 the state: 0x35 is module 5,
    // input 2, state 2.
    change.module = target & 15;
    change.input = 1 + (target >> 4 & 1);
    change.state = 1 + (target >> 5 & 1);
    stimuli.changes.push_back(change);
    // A setup of 7 sets all three parts: start 21, home 1, limits -7 to 14. The start may thus lie
    // outside the limits.
    const std::uint8_t setup = next();
    AxisSetup& axis = stimuli.axes[change.module];
    if (setup & 1) axis.start = static_cast<double>(static_cast<std::int8_t>(setup)) * 3.0;
    if (setup & 2) axis.home = static_cast<double>(setup >> 2);
    if (setup & 4) {
      axis.lowLimit = -static_cast<double>(setup);
      axis.highLimit = static_cast<double>(setup) * 2.0;
    }
  }
  std::vector<std::uint8_t> operations;
  while (at < size && data[at] != 0xFF) operations.push_back(data[at++]);
  // Skips the 0xFF. Without one, the position ends up past the input and the loop below reads no
  // records.
  ++at;

  std::array<std::vector<qx::DeviceRecord>, qx::kModuleCount> images;
  while (at + qx::kRecordSize <= size) {
    qx::DeviceRecord record;
    for (auto& byte : record) byte = data[at++];
    auto& image = images[record[0] & 15];
    // Records beyond a full table are dropped; a tail shorter than one record is never read.
    if (image.size() < qx::kRecordsPerModule) image.push_back(record);
  }

  Runtime runtime({5000});
  Checker checker;
  checker.runtime = &runtime;
  runtime.setEventSink(&checker);
  for (int module = 0; module < qx::kModuleCount; ++module) {
    // Counted from the same image that is loaded, so the checks use the true record count.
    checker.counts[module] = static_cast<int>(images[module].size());
    runtime.loadModule(module, images[module]);
  }
  runtime.setStimuli(stimuli);
  for (int module = 0; module < qx::kModuleCount; ++module) runtime.run(module);

  Microseconds previous = runtime.now();
  // Missing operations count as 0, which only lets time pass; operations after the 24th are
  // ignored.
  for (std::size_t step = 0; step < 24; ++step) {
    const std::uint8_t operation = step < operations.size() ? operations[step] : 0;
    const int module = operation & 15;
    // The high four bits choose the operation, the low four the module: 0x23 runs module 3, 0x43
    // jogs it by -7.5.
    switch (operation >> 4) {
      case 1:
        runtime.pause(module);
        break;
      case 2:
        runtime.run(module);
        break;
      case 3:
        runtime.stop(module);
        break;
      case 4:
        runtime.jog(module, (operation & 1 ? -1.0 : 1.0) * 7.5);
        break;
      case 5:
        runtime.home(module);
        break;
      case 6:
        runtime.setInput(module, 1, operation & 1 ? InputState::On : InputState::Off);
        break;
      case 7:
        runtime.setInput(module, 2, operation & 1 ? InputState::On : InputState::Off);
        break;
      case 8:
        (void)runtime.step();
        break;
      default:
        break;
    }
    // Moves on 100 ms after each operation, 2.4 s over all the steps.
    runtime.advanceTo(runtime.now() + 100000);
    check(runtime.now() >= previous);
    previous = runtime.now();
    for (int m = 0; m < qx::kModuleCount; ++m) {
      check(std::isfinite(runtime.position(m)));
      check(std::isfinite(runtime.speed(m)));
      // Holds in every state, also after a pause or stop.
      check(runtime.status(m).record < checker.counts[m]);
    }
  }
  return 0;
}
