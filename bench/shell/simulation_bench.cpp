// The simulation window with sixteen modules and one hour of virtual time, 100 000 samples per
// curve: a frame of the live plot drawn and zoomed (goal: under 100 ms), and how long the event
// loop stands still at most while the window computes the hour as fast as it can and while it
// plays at real time with the hour's curves shown (goal: 30 ms). The stand-still is measured by
// a 1 ms probe timer, as typing in the editor would meet it.

#include <benchmark/benchmark.h>

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <ctime>
#include <memory>

#include "listings/CompileCommand.h"
#include "runtime/Run.h"
#include "shell/simulation/LivePlot.h"
#include "shell/simulation/SimulationWindow.h"

namespace {

using qx::runtime::Microseconds;

constexpr Microseconds kHour = 3600LL * 1000000;
constexpr Microseconds kSamplePeriod = kHour / 100000;

// Every module moves to and fro with a pause of its own, and tells the others each round.
QString sixteenModules() {
  QString text;
  for (int m = 0; m < 16; ++m) {
    text += QStringLiteral("CfgDriver(%1,16)\nSetVmax(%1,%2)\nSetAmax(%1,400)\nMotorEnable(%1)\n"
                           "Label(%1,LOOP)\nSetXmove(%1,%3)\nSetXmove(%1,-%3)\nWaitTime(%1,%4)\n"
                           "SendMsg(%1,M%1)\nJump(%1,LOOP)\n")
                .arg(m)
                .arg(40 + 5 * m)
                .arg(100 + 20 * m)
                .arg(200 + 37 * m);
  }
  return text;
}

std::unique_ptr<qx::CompiledProgram> compiled(const QString& text) {
  return qx::listings::compileInMemory(text.toLatin1().toStdString());
}

std::unique_ptr<qx::runtime::Run> hourRun() {
  static const auto program = compiled(sixteenModules());
  std::vector<std::uint8_t> modules;
  for (std::uint8_t m = 0; m < 16; ++m) modules.push_back(m);
  auto run =
      std::make_unique<qx::runtime::Run>(*program, qx::runtime::Stimuli{}, modules,
                                         qx::runtime::RunSettings{.samplePeriod = kSamplePeriod});
  (void)run->advanceTo(kHour);
  return run;
}

void BM_RunOneHourSixteenModules(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(hourRun());
}
BENCHMARK(BM_RunOneHourSixteenModules)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A frame as a wheel turn gives it: a new time range, then the plot drawn at once.
void plotFrames(benchmark::State& state, double span) {
  const auto run = hourRun();
  qx::shell::LivePlot plot;
  QStringList names;
  for (int m = 0; m < 16; ++m) names << QStringLiteral("module %1").arg(m);
  plot.reset(names);
  QVector<double> times;
  for (const Microseconds time : run->sampleTimes()) times.append(static_cast<double>(time) / 1e6);
  for (int m = 0; m < 16; ++m) {
    const auto& positions = run->positions(static_cast<std::size_t>(m));
    plot.appendPoints(m, times, QVector<double>(positions.begin(), positions.end()));
  }
  plot.follow(3600.0);
  plot.resize(1000, 420);
  plot.show();
  state.counters["points_per_curve"] = plot.pointCount(0);
  bool toggle = false;
  for (auto _ : state) {
    const double centre = toggle ? 1800.0 : 1810.0;
    plot.xAxis->setRange(centre - span / 2, centre + span / 2);
    toggle = !toggle;
    plot.replot(QCustomPlot::rpImmediateRefresh);
  }
}

void BM_PlotFrameWholeHour(benchmark::State& state) { plotFrames(state, 3600.0); }
BENCHMARK(BM_PlotFrameWholeHour)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlotFrameZoomedMinute(benchmark::State& state) { plotFrames(state, 60.0); }
BENCHMARK(BM_PlotFrameZoomedMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the window hands the plot while a run computes: 500 samples of each of sixteen curves.
void BM_PlotAppendStep(benchmark::State& state) {
  qx::shell::LivePlot plot;
  QStringList names;
  for (int m = 0; m < 16; ++m) names << QStringLiteral("module %1").arg(m);
  plot.reset(names);
  double time = 0.0;
  for (auto _ : state) {
    QVector<double> times;
    QVector<double> positions;
    for (int i = 0; i < 500; ++i, time += 0.036) {
      times.append(time);
      positions.append(std::sin(time));
    }
    for (int m = 0; m < 16; ++m) plot.appendPoints(m, times, positions);
  }
  state.counters["points_per_curve"] = plot.pointCount(0);
}
BENCHMARK(BM_PlotAppendStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The longest stand-still of the event loop: on the wall clock, which other processes on a
// shared machine lengthen, and in this thread's own processor time, what an idle machine shows.
struct Stall {
  double wallMs = 0.0;
  double cpuMs = 0.0;
  void add(const Stall& other) {
    wallMs = std::max(wallMs, other.wallMs);
    cpuMs = std::max(cpuMs, other.cpuMs);
  }
};

// Runs the event loop until `window` stops, or for `wallMs`, measuring the gaps between two
// ticks of a 1 ms probe timer.
Stall longestStall(qx::shell::SimulationWindow& window, int wallMs) {
  QEventLoop loop;
  QTimer probe;
  QElapsedTimer sinceTick;
  double cpuAtTick = threadCpuMs();
  Stall longest;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const double cpu = threadCpuMs();
    longest.add({static_cast<double>(sinceTick.nsecsElapsed()) / 1e6, cpu - cpuAtTick});
    sinceTick.start();
    cpuAtTick = cpu;
  });
  QObject::connect(&window, &qx::shell::SimulationWindow::stopped, &loop, &QEventLoop::quit);
  if (wallMs > 0) QTimer::singleShot(wallMs, &loop, &QEventLoop::quit);
  probe.start(1);
  sinceTick.start();
  loop.exec();
  return longest;
}

struct WindowBench {
  WindowBench() {
    editor.setText(sixteenModules());
    window = std::make_unique<qx::shell::SimulationWindow>(
        &editor, [this] { return compiled(editor.text()); },
        QStringLiteral("/nonexistent/config.ini"), nullptr);
    window->setSamplePeriod(kSamplePeriod);
    window->show();
  }
  QsciScintilla editor;
  std::unique_ptr<qx::shell::SimulationWindow> window;
};

void BM_WindowComputesTheHour(benchmark::State& state) {
  WindowBench bench;
  Stall longest;
  for (auto _ : state) {
    (void)bench.window->restart();
    bench.window->runTo(kHour);
    longest.add(longestStall(*bench.window, 0));
    // The plot catches up with the computed samples after the run stands.
    longest.add(longestStall(*bench.window, 2500));
  }
  state.counters["longest_stall_ms"] = longest.wallMs;
  state.counters["longest_stall_cpu_ms"] = longest.cpuMs;
}
BENCHMARK(BM_WindowComputesTheHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_WindowPlaysRealTimeAfterTheHour(benchmark::State& state) {
  WindowBench bench;
  (void)bench.window->restart();
  bench.window->runTo(kHour);
  (void)longestStall(*bench.window, 0);
  // The plot catches up with the computed hour first.
  (void)longestStall(*bench.window, 3000);
  Stall longest;
  for (auto _ : state) {
    bench.window->play();
    longest.add(longestStall(*bench.window, 3000));
    bench.window->pause();
  }
  state.counters["longest_stall_ms"] = longest.wallMs;
  state.counters["longest_stall_cpu_ms"] = longest.cpuMs;
}
BENCHMARK(BM_WindowPlaysRealTimeAfterTheHour)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
