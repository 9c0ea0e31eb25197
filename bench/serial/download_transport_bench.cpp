// One download through the link on the Qt event loop, into simulated modules paced at 115200
// baud: over a pseudo-terminal to a simulator thread (as `qx simulate` serves other programs),
// and in this process (the editor's "Simulated modules", `qx ... --port sim:LIST`). Reports the
// time of each download and its wire time, the bytes' own time at 115200 baud.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "listings/CompileCommand.h"
#include "serial/DeviceConnection.h"
#include "sim/PseudoTerminal.h"
#include "sim/Simulator.h"

namespace {

using namespace qx;

constexpr std::uint32_t kBaud = 115200;
constexpr int kModules = 4;
constexpr int kRecordsPerModule = 100;

std::string programText() {
  std::string text;
  for (int i = 0; i < kRecordsPerModule; ++i) {
    for (int module = 0; module < kModules; ++module) {
      text += "SetVmax(" + std::to_string(module) + "," + std::to_string(i % 997 + 1) + ".5)\n";
    }
  }
  return text;
}

// The bytes of one download at kBaud, ten bits a byte: every frame written and its answer.
double wireSeconds() {
  constexpr int kAnswerBytes = 8;
  constexpr int kHeaderBytes = 12;
  constexpr int kRecordBytes = 23;
  const int bytes = kModules * (kHeaderBytes + kAnswerBytes) +
                    kModules * kRecordsPerModule * (kRecordBytes + kAnswerBytes);
  return bytes * 10.0 / kBaud;
}

// The link and the download command on the event loop, with nothing to show.
class Downloader final : public link::DeviceView {
 public:
  explicit Downloader(CompiledProgram& program) : connection(program, *this) {}

  bool download() {
    outcome.reset();
    connection.commands().startProgramming("today", "now");
    if (!outcome) m_loop.exec();
    return outcome == link::ProgrammingOutcome::Success;
  }

  bool isModuleSelected(int module) const override { return module < kModules; }
  void programmingFinished(link::ProgrammingOutcome finished, std::uint8_t) override {
    outcome = finished;
    m_loop.quit();
  }

  std::optional<link::ProgrammingOutcome> outcome;

 private:
  QEventLoop m_loop;

 public:
  serial::DeviceConnection connection;
};

sim::SimulatorOptions modulesAtWireSpeed() {
  sim::SimulatorOptions options;
  for (int module = 0; module < kModules; ++module) {
    options.modules.push_back(static_cast<std::uint8_t>(module));
  }
  options.baud = kBaud;
  return options;
}

void runDownloads(benchmark::State& state, Downloader& downloader) {
  if (!downloader.connection.connectLink(link::ConnectionType::Rs, kBaud)) {
    state.SkipWithError("the link did not come up");
    return;
  }
  for (auto _ : state) {
    if (!downloader.download()) {
      state.SkipWithError("a download did not succeed");
      return;
    }
  }
  state.counters["wire_s"] = wireSeconds();
}

CompiledProgram& compiledProgram() {
  static CompiledProgram program = [] {
    CompiledProgram compiled;
    static_cast<void>(listings::runCompileCommand(compiled, programText(), {}));
    return compiled;
  }();
  return program;
}

void BM_DownloadOverPseudoTerminal(benchmark::State& state) {
  sim::PseudoTerminal terminal;
  if (const Result opened = terminal.open(); !opened.ok()) {
    state.SkipWithError(opened.error.c_str());
    return;
  }
  std::atomic<bool> stop = false;
  sim::Simulator simulator(modulesAtWireSpeed(), terminal.master(), {});
  std::thread serving([&] { simulator.run(stop); });
  {
    Downloader downloader(compiledProgram());
    downloader.connection.setDevicePath(terminal.slaveName());
    runDownloads(state, downloader);
  }
  stop = true;
  serving.join();
}

void BM_DownloadInProcess(benchmark::State& state) {
  Downloader downloader(compiledProgram());
  if (const Result started = downloader.connection.startSimulatedModules(modulesAtWireSpeed());
      !started.ok()) {
    state.SkipWithError(started.error.c_str());
    return;
  }
  runDownloads(state, downloader);
}

BENCHMARK(BM_DownloadOverPseudoTerminal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
