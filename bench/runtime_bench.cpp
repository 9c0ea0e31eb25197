// The module runtime: an hour of the conveyor example, sixteen modules in loops without waits,
// and the allocations made while commands execute (none are expected).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "compiler/Compiler.h"
#include "runtime/Runtime.h"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

// Every allocation is counted; new and delete are malloc and free underneath, which GCC cannot
// see through the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using namespace qx;
using namespace qx::runtime;

constexpr Microseconds kHour = 3600LL * 1000000;

std::string readSource(const char* relative) {
  std::ifstream file(std::string(QX_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::unique_ptr<CompiledProgram> compileText(const std::string& text) {
  auto comp = std::make_unique<CompiledProgram>();
  compile(*comp, splitProgramText(text), {});
  if (comp->errorCount != 0) std::abort();
  return comp;
}

// Runs to `end`, past stalls (the conveyor's module 0 waits in vain once module 1 is full).
void runTo(Runtime& runtime, Microseconds end) {
  while (runtime.advanceTo(end) == AdvanceResult::Stalled) {
  }
}

void BM_ConveyorHour(benchmark::State& state) {
  const auto comp = compileText(readSource("examples/conveyor.txt"));
  const auto stimuli = parseStimuli(readSource("examples/conveyor-inputs.txt"));
  if (!stimuli.ok()) std::abort();
  std::uint64_t commands = 0;
  for (auto _ : state) {
    Runtime runtime;
    runtime.loadProgram(*comp);
    runtime.setStimuli(*stimuli);
    runtime.run(0);
    runtime.run(1);
    runTo(runtime, kHour);
    commands = runtime.executedCommands();
    benchmark::DoNotOptimize(runtime.position(0));
  }
  state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_ConveyorHour)->Unit(benchmark::kMillisecond);

std::unique_ptr<CompiledProgram> sixteenLoops() {
  std::string text;
  for (int module = 0; module < kModuleCount; ++module) {
    const std::string m = std::to_string(module);
    text += "Label(" + m + ",LOOP)\nIncVal(" + m + ",mem_1)\nJumpNotVal(" + m +
            ",LOOP,mem_1,999999)\nSetVal(" + m + ",mem_1,0)\nJump(" + m + ",LOOP)\n";
  }
  return compileText(text);
}

// Sixteen modules each in a loop without waits; items are executed commands.
void BM_SixteenLoops(benchmark::State& state) {
  const auto comp = sixteenLoops();
  Runtime runtime;
  runtime.loadProgram(*comp);
  for (int module = 0; module < kModuleCount; ++module) runtime.run(module);
  Microseconds end = 0;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    end += 10 * 1000000LL;  // 10 s: 160 000 commands
    const std::uint64_t before = g_allocations.load();
    runtime.advanceTo(end);
    allocations += g_allocations.load() - before;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(runtime.executedCommands()));
  state.counters["allocations"] = static_cast<double>(allocations);
  state.counters["commands"] = static_cast<double>(runtime.executedCommands());
}
BENCHMARK(BM_SixteenLoops)->Unit(benchmark::kMillisecond);

// Allocations while the conveyor runs an hour once loaded: the events go to a sink.
class CountingSink : public EventSink {
 public:
  void onEvent(const Event& event) override { m_events += event.module < kModuleCount; }
  std::uint64_t m_events = 0;
};

void BM_ConveyorHourAllocations(benchmark::State& state) {
  const auto comp = compileText(readSource("examples/conveyor.txt"));
  const auto stimuli = parseStimuli(readSource("examples/conveyor-inputs.txt"));
  std::uint64_t allocations = 0;
  std::uint64_t commands = 0;
  CountingSink sink;
  for (auto _ : state) {
    Runtime runtime;
    runtime.setEventSink(&sink);
    runtime.loadProgram(*comp);
    runtime.setStimuli(*stimuli);
    runtime.run(0);
    runtime.run(1);
    const std::uint64_t before = g_allocations.load();
    runTo(runtime, kHour);
    allocations = g_allocations.load() - before;
    commands = runtime.executedCommands();
  }
  state.counters["allocations"] = static_cast<double>(allocations);
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["events"] = static_cast<double>(sink.m_events);
}
BENCHMARK(BM_ConveyorHourAllocations)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
