// The program checker over the largest program (16 016 lines, sixteen modules of 1000
// commands) beside the compile of the same program, which it should not outlast.

#include <benchmark/benchmark.h>

#include <memory>

#include "checker/ProgramChecker.h"
#include "compiler/Compiler.h"
#include "tests/support/WellFormedLargestProgram.h"

namespace {

const std::vector<std::string>& largestProgram() {
  static const std::vector<std::string> lines = qx::test::wellFormedLargestProgram();
  return lines;
}

qx::CompiledProgram& compiled() {
  static const auto comp = [] {
    auto program = std::make_unique<qx::CompiledProgram>();
    qx::compile(*program, largestProgram(), {});
    return program;
  }();
  return *comp;
}

void BM_CompileLargestProgram(benchmark::State& state) {
  auto comp = std::make_unique<qx::CompiledProgram>();
  for (auto _ : state) {
    auto report = qx::compile(*comp, largestProgram(), {});
    benchmark::DoNotOptimize(report);
  }
  if (comp->errorCount != 0 || comp->commandCount != 16000)
    state.SkipWithError("the largest program did not compile cleanly");
  state.SetItemsProcessed(state.iterations() * 16000);
}
BENCHMARK(BM_CompileLargestProgram)->Unit(benchmark::kMillisecond);

void BM_CheckLargestProgram(benchmark::State& state) {
  const qx::CompiledProgram& comp = compiled();
  std::size_t findings = 0;
  for (auto _ : state) {
    auto found = qx::checkProgram(comp);
    findings = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["findings"] = static_cast<double>(findings);
  state.SetItemsProcessed(state.iterations() * 16000);
}
BENCHMARK(BM_CheckLargestProgram)->Unit(benchmark::kMillisecond);

// The same program with every module's moves before its MotorEnable, every message misspelt
// and every label unused: a finding on most lines, the text work at its largest.
void BM_CheckLargestProgramFullOfFindings(benchmark::State& state) {
  std::vector<std::string> lines;
  for (std::string line : largestProgram()) {
    if (line.starts_with("MotorEnable"))
      line = "SetOut" + line.substr(11, line.size() - 12) + ",1,on)";
    if (line.starts_with("WaitMsg")) line.insert(line.size() - 1, "X");
    if (line.starts_with("Jump(") || line.starts_with("JumpMsg"))
      line = "Brake" + line.substr(line.find('('), line.find(',') - line.find('(')) + ")";
    lines.push_back(line);
  }
  auto comp = std::make_unique<qx::CompiledProgram>();
  qx::compile(*comp, lines, {});
  if (comp->errorCount != 0) state.SkipWithError("the program did not compile");
  std::size_t findings = 0;
  for (auto _ : state) {
    auto found = qx::checkProgram(*comp);
    findings = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_CheckLargestProgramFullOfFindings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
