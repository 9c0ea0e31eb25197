// Compiles the largest valid program: 16 modules x 1000 commands, every command kind, labels
// with resolved jumps; once without listings and once writing all four build files.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compiler/Compiler.h"
#include "listings/CompileCommand.h"

namespace {

// Generates a synthetic program once and times two ways of compiling it. commandLine turns a
// position within a module into one command, largestProgram collects these for every module, and
// the two benchmarks hand the result to qx::compile as lines or to runCompileCommand as one text.
// Both compile into the single object that compiler() returns, and checkClean inspects it after
// the timed loop, so a program that stops compiling turns up as a benchmark error instead of a
// good time.
std::string commandLine(int module, int index) {
  const std::string m = std::to_string(module);
  // Rounds down to the block of 32 and adds 15: index 55 gives 32 + 15 = 47, and index 47 is the
  // Label case that emits L47. The commands that use the label have remainders of 16 and up, so
  // the short last block, 992 to 999, never asks for L1007.
  const std::string label = "L" + std::to_string(index / 32 * 32 + 15);  // always defined
  switch (index % 32) {
    case 0:
      return "CfgDriver(" + m + ",16)";
    case 1:
      return "SetVmin(" + m + ",0.5)";
    case 2:
      return "SetVmax(" + m + ",speed)";
    case 3:
      return "SetAmax(" + m + ",2500.25)";
    case 4:
      return "MotorEnable(" + m + ")";
    case 5:
      return "MotorDisable(" + m + ")";
    case 6:
      return "SetVdest(" + m + ",-120)";
    case 7:
      return "SetXdest(" + m + ",123456.5)";
    case 8:
      return "GoHome(" + m + ",-10)";
    case 9:
      return "Brake(" + m + ")";
    case 10:
      return "Stop(" + m + ")  % stop at once";
    case 11:
      return "SetOut(" + m + ",2,on)";
    case 12:
      return "SetVal(" + m + ",counter,1000)";
    case 13:
      return "IncVal(" + m + ",mem_1)";
    case 14:
      return "DecVal(" + m + ",mem_2)";
    case 15:
      return "Label(" + m + ",L" + std::to_string(index) + ")";
    case 16:
      return "Jump(" + m + "," + label + ")";
    case 17:
      return "JumpInput(" + m + "," + label + ",1,off)";
    case 18:
      return "JumpVal(" + m + "," + label + ",mem_3,5)";
    case 19:
      return "WaitTime(" + m + ",delay)";
    case 20:
      return "WaitMsg(" + m + ",GO)";
    case 21:
      return "WaitInput(" + m + ",2,on)";
    case 22:
      return "SendMsg(" + m + ",DONE)";
    case 23:
      return "JumpNotVal(" + m + "," + label + ",mem_4,7)";
    case 24:
      return "Interrupt(" + m + "," + label + ",1,rising)";
    case 25:
      return "CfgPower(" + m + ",80)";
    case 26:
      return "End(" + m + ")";
    case 27:
      return "JumpMsg(" + m + "," + label + ",OK)";
    case 28:
      return "SetXmove(" + m + ",-2000.5)";
    case 29:
      return "Return(" + m + ")";
    case 30:
      return "IntEnable(" + m + ",1)";
    default:
      return "IntDisable(" + m + ",2)";
  }
}

const std::vector<std::string>& largestProgram() {
  static const std::vector<std::string> lines = [] {
    // SetVmax, WaitTime and SetVal use these three names in cases 2, 19 and 12.
    std::vector<std::string> program = {"% largest program", "#speed=1200.5", "#delay=250*4",
                                        "#counter=mem_9"};
    // Modules alternate line by line: all sixteen get their command 0 before any gets command 1,
    // and each module's own commands still come in index order.
    for (int index = 0; index < qx::kCommandsPerModule; ++index) {
      for (int module = 0; module < qx::kModuleCount; ++module) {
        program.push_back(commandLine(module, index));
      }
    }
    return program;
  }();
  return lines;
}

// The same program as one text with CR LF line breaks, as a file holds it.
std::string largestProgramText() {
  std::string text;
  for (const std::string& line : largestProgram()) text += line + "\r\n";
  return text;
}

// Both benchmarks and all their iterations reuse this object, so checkClean's exact count holds
// only if each compile starts its counts over.
qx::CompiledProgram& compiler() {
  static qx::CompiledProgram comp;
  return comp;
}

void checkClean(benchmark::State& state, const qx::CompiledProgram& comp) {
  if (comp.errorCount != 0 || comp.commandCount != 16000) {
    state.SkipWithError("the benchmark program did not compile cleanly");
  }
}

void BM_CompileWithoutListings(benchmark::State& state) {
  qx::CompileOptions options;
  options.date = "15.12.2026";
  options.time = "12:00:00";
  for (auto _ : state) {
    auto report = qx::compile(compiler(), largestProgram(), options);
    benchmark::DoNotOptimize(report);
  }
  checkClean(state, compiler());
  state.SetItemsProcessed(state.iterations() * 16000);
}
BENCHMARK(BM_CompileWithoutListings)->Unit(benchmark::kMillisecond);

void BM_CompileWritingBuildFiles(benchmark::State& state) {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/qx-bench-XXXXXX";
  const std::filesystem::path dir = mkdtemp(pattern);
  qx::listings::CompileCommandOptions options;
  options.buildDir = dir / "build";
  options.parameterListing = options.commandListing = options.programTable = true;
  options.locale = {"15.12.2026", "12:00:00", "."};
  options.programFile = "/tmp/largest.txt";
  const std::string text = largestProgramText();
  for (auto _ : state) {
    auto result = qx::listings::runCompileCommand(compiler(), text, options);
    benchmark::DoNotOptimize(result);
  }
  checkClean(state, compiler());
  // Read before remove_all deletes the directory; file_size throws when the file is missing.
  state.counters["functions.txt bytes"] =
      static_cast<double>(std::filesystem::file_size(options.buildDir / "functions.txt"));
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * 16000);
}
BENCHMARK(BM_CompileWritingBuildFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
