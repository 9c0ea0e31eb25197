// The editor's Program command downloading 16 modules x 1000 records into simulated modules
// paced at 115200 baud: once with the transmission preview shown and both boxes ticked, once
// with it hidden and both boxes unticked, alternating. Reports the download times and their
// ratio, the longest event-loop stall during each download with the slowest event handled, and
// how the preview behaves with all those lines in it. Usage: device_download_bench [ROUNDS]

#include <Qsci/qsciscintilla.h>
#include <time.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "listings/CompileCommand.h"
#include "serial/LocaleTexts.h"
#include "serial/SimulatedModules.h"
#include "shell/app/Application.h"
#include "shell/device/AddressWindow.h"
#include "shell/device/DeviceWindows.h"
#include "shell/device/TransmissionPreview.h"
#include "shell/options/OptionsDialog.h"
#include "shell/window/MainWindow.h"
#include "shell/window/ProgramDocument.h"
#include "shell/window/ReportPane.h"
#include "sim/Simulator.h"

using namespace qx;
using namespace qx::shell;

namespace {

// Runs the editor's windows and device commands against a simulated bus and prints what a download
// costs the user interface. Editor wires the windows to a DeviceWindows controller; its download
// starts the bus, issues the program command and waits in a local event loop until
// downloadFinished. During that wait StallMeter watches for gaps between timer ticks while
// TimedApplication times the events being delivered. Afterwards the bytes dumped by the modules
// are compared with the compiled records, and main adds up the results and turns any failure into
// exit code 1.
constexpr int kRecords = 1000;
constexpr int kStallProbeMs = 5;

QString programText() {
  const char* kinds[] = {"SetVmax({m},{v}.5)",    "WaitTime({m},{v})", "SetXmove({m},-{v})",
                         "SetVal({m},mem_3,{v})", "SetOut({m},1,on)",  "IncVal({m},mem_1)"};
  QString text;
  for (int i = 0; i < kRecords; ++i) {
    for (int m = 0; m < 16; ++m) {
      // Shifting by the module gives neighbouring modules different kinds: for i = 1 and m = 2 it
      // takes kinds[3], which becomes SetVal(2,mem_3,2). The value runs from 1 to 997 and then
      // starts again at 1.
      QString line = QString::fromLatin1(kinds[(i + m) % 6]);
      line.replace("{m}", QString::number(m)).replace("{v}", QString::number(i % 997 + 1));
      text += line + '\n';
    }
  }
  return text;
}

// The longest time between two ticks of a short timer, less its interval.
class StallMeter {
 public:
  // A blocked event loop cannot deliver the tick, so the gap between two ticks grows by the time
  // it was blocked. The meter therefore has to live on the thread whose loop it watches.
  StallMeter() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kStallProbeMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const qint64 now = m_clock.nsecsElapsed();
      m_longest = std::max(m_longest, now - m_last);
      m_last = now;
    });
  }
  void start() {
    m_longest = 0;
    m_clock.start();
    m_last = 0;
    m_timer.start();
  }
  double stop() {
    m_timer.stop();
    // A longest gap of 45 ms gives 40; a gap slightly under the interval would give a negative
    // number, which counts as no stall.
    return std::max(0.0, static_cast<double>(m_longest) / 1e6 - kStallProbeMs);
  }

 private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  qint64 m_longest = 0;
};

// Counts only while the calling thread is running on a core, so a difference is meaningful only
// between two readings on the same thread.
qint64 threadCpuNs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Times every event the loop delivers, to name the slowest one when a stall shows up.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    // Handlers can send further events, which come back through notify. Only the outermost
    // delivery is timed, and its time includes the nested ones; both paths lower the depth again,
    // or nothing later would be recorded.
    if (m_depth++ > 0 || !m_recording) {
      const bool handled = QApplication::notify(receiver, event);
      --m_depth;
      return handled;
    }
    QElapsedTimer clock;
    clock.start();
    const qint64 cpuBefore = threadCpuNs();
    const int type = event->type();
    // The class name is static data: it outlives a receiver the event deletes.
    const char* className = receiver->metaObject()->className();
    // Copied before delivery, because the handler may delete the receiver.
    const QString name = receiver->objectName();
    const bool handled = QApplication::notify(receiver, event);
    --m_depth;
    const qint64 elapsed = clock.nsecsElapsed();
    const qint64 cpu = threadCpuNs() - cpuBefore;
    // The clocks were read before this, so building the text never counts towards the event, and
    // it is built only for a new maximum.
    if (elapsed > m_slowest) {
      m_slowest = elapsed;
      // The processor time tells our own work from the time the thread waited for a core.
      m_slowestWhat = QStringLiteral("%1 '%2', event type %3 (%4 ms of it on the processor)")
                          .arg(className, name)
                          .arg(type)
                          .arg(static_cast<double>(cpu) / 1e6, 0, 'f', 1);
    }
    return handled;
  }

  void startRecording() {
    m_slowest = 0;
    m_slowestWhat.clear();
    m_recording = true;
  }
  QString stopRecording() {
    m_recording = false;
    return QStringLiteral("%1 ms in %2")
        .arg(static_cast<double>(m_slowest) / 1e6, 0, 'f', 1)
        .arg(m_slowestWhat);
  }

 private:
  int m_depth = 0;
  bool m_recording = false;
  qint64 m_slowest = 0;
  QString m_slowestWhat;
};

struct RunResult {
  double seconds = 0;
  double stallMs = 0;
  QString slowestEvent;
  bool imagesEqual = false;
  bool success = false;
  int outcome = -1;
  std::string message;
};

// The windows and state of one editor, kept for all downloads of a run. The compile callback and
// the settings handler capture this, so the object must stay where it was constructed.
struct Editor {
  QTemporaryDir folder;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<OptionsDialog> options;
  std::unique_ptr<TransmissionPreview> preview;
  std::unique_ptr<AddressWindow> addressWindow;
  CompiledProgram program;
  qx::settings::Options settings;
  std::unique_ptr<DeviceWindows> controller;

  Editor() {
    StoragePaths storage;
    // Settings and build files go to the temporary folder, which is removed along with the editor.
    storage.configFile = folder.filePath("config.ini");
    storage.buildFolder = folder.filePath("build");
    window = std::make_unique<MainWindow>(storage);
    options = std::make_unique<OptionsDialog>(storage.configFile);
    preview = std::make_unique<TransmissionPreview>();
    addressWindow = std::make_unique<AddressWindow>();
    auto compile = [this] {
      // Assigned in place: the controller works on this same object, so its address must not
      // change between compilations.
      program = CompiledProgram();
      listings::CompileCommandOptions compileOptions;
      compileOptions.locale = serial::currentLocaleTexts();
      const auto report = listings::runCompileCommand(
          program, window->programEditor()->text().toStdString(), compileOptions);
      window->report()->clearLines();
      for (const std::string& line : report.report)
        window->report()->appendLine(QString::fromStdString(line));
      return program.errorCount == 0;
    };
    settings = options->settings();
    QObject::connect(options.get(), &OptionsDialog::settingsEdited,
                     [this](const qx::settings::Options& edited) { settings = edited; });
    controller = std::make_unique<DeviceWindows>(
        DeviceWindowSet{*window, *options, *preview, *addressWindow}, settings, program, compile);
    connectDeviceCommands(*window, *addressWindow, *controller);
    // The box is found by its object name, and its baud rate has to agree with bus.baud in
    // download.
    options->findChild<QComboBox*>("con_br")->setCurrentIndex(4);  // 115200
    QObject::connect(
        &controller->simulatedBus(), &serial::SimulatedModules::problem,
        [](const QString& text) { std::fprintf(stderr, "simulated bus: %s\n", qPrintable(text)); });
    window->programEditor()->setText(programText());
    window->setModuleSelection({true, true, true, true, true, true, true, true, true, true, true,
                                true, true, true, true, true});
    window->show();
  }

  // The controller works on the windows, settings and program above, so it has to go before them.
  ~Editor() { controller.reset(); }

  RunResult download(bool previewShown, const QString& dumpDirectory) {
    preview->clear();
    preview->txBox()->setChecked(previewShown);
    preview->rxBox()->setChecked(previewShown);
    preview->setVisible(previewShown);

    sim::SimulatorOptions bus;
    bus.modules = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    bus.baud = 115200;
    bus.dumpDirectory = dumpDirectory.toStdString();
    RunResult result;
    if (!controller->startSimulation(bus)) return result;

    QEventLoop loop;
    // With the loop as context, the connection ends when the loop is destroyed; the next
    // download's signal then cannot reach the locals captured here.
    QObject::connect(controller.get(), &DeviceWindows::downloadFinished, &loop,
                     [&](link::ProgrammingOutcome outcome) {
                       result.success = outcome == link::ProgrammingOutcome::Success;
                       result.outcome = static_cast<int>(outcome);
                       result.message = window->statusText(StatusPanel::Message).toStdString();
                       loop.quit();
                     });
    StallMeter stalls;
    QElapsedTimer clock;
    // The compilation runs first inside the command; only the download is timed.
    controller->programModules();
    clock.start();
    stalls.start();
    auto* application = static_cast<TimedApplication*>(QCoreApplication::instance());
    application->startRecording();
    loop.exec();
    result.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    result.stallMs = stalls.stop();
    result.slowestEvent = application->stopRecording();
    controller->disconnectLink();

    QByteArray dumped;
    // Both byte strings are joined in ascending module order. A dump that cannot be opened adds
    // nothing and, for a module with records, makes the comparison fail.
    for (int m = 0; m < 16; ++m) {
      QFile file(QString::fromStdString(
          sim::Simulator::dumpPath(bus.dumpDirectory, static_cast<std::uint8_t>(m))));
      if (file.open(QIODevice::ReadOnly)) dumped += file.readAll();
    }
    QByteArray compiled;
    for (int m = 0; m < 16; ++m) {
      for (std::uint32_t i = 0; i < program.moduleRecordCount[m]; ++i) {
        const DeviceRecord& record = program.record(m, static_cast<int>(i));
        compiled.append(reinterpret_cast<const char*>(record.data()),
                        static_cast<qsizetype>(record.size()));
      }
    }
    // Two empty byte strings would compare equal, so a compilation that produced no records must
    // not pass.
    result.imagesEqual = dumped == compiled && !compiled.isEmpty();
    return result;
  }
};

// Milliseconds one call of `action` takes, the repaint it causes included.
template <typename Action>
double timed(Action action) {
  QElapsedTimer clock;
  clock.start();
  action();
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before the application object loads its platform plugin; a value given from
  // outside is kept, so the run can also use a real screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication application(argc, argv);
  // No argument means 2 rounds; atoi gives 0 for text that is no number, and max raises that to 1.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;

  Editor editor;

  double shownTotal = 0;
  double hiddenTotal = 0;
  double worstStall = 0;
  int failedRounds = 0;
  for (int round = 0; round < rounds; ++round) {
    // Hidden first, shown last: the preview timings after the loop need the traffic of a shown
    // download.
    for (const bool shown : {false, true}) {
      // A new directory for each download, so dumps from an earlier one cannot be taken for its
      // result.
      QTemporaryDir dumps;
      const RunResult run = editor.download(shown, dumps.path());
      std::printf(
          "round %d, preview %-27s %7.2f s, longest stall %6.1f ms, %s, images %s\n", round + 1,
          shown ? "shown, TX and RX ticked:" : "hidden, TX and RX unticked:", run.seconds,
          run.stallMs, run.success ? "SUCCESS" : "FAILED", run.imagesEqual ? "equal" : "DIFFER");
      std::printf("  slowest event: %s\n", qPrintable(run.slowestEvent));
      if (!run.success) {
        std::printf("  outcome %d, panel 0: %s\n", run.outcome, run.message.c_str());
      }
      if (!run.success || !run.imagesEqual) ++failedRounds;
      std::fflush(stdout);
      (shown ? shownTotal : hiddenTotal) += run.seconds;
      worstStall = std::max(worstStall, run.stallMs);
    }
  }
  std::printf("ratio shown / hidden: %.3f (means %.2f s / %.2f s); longest stall %.1f ms\n",
              shownTotal / hiddenTotal, shownTotal / rounds, hiddenTotal / rounds, worstStall);

  // The last download left its traffic in the shown preview.
  TransmissionPreview& preview = *editor.preview;
  auto* pane = preview.findChild<QPlainTextEdit*>("RichEditRS");
  QScrollBar* bar = pane->verticalScrollBar();
  const int lines = static_cast<int>(pane->document()->blockCount());
  const double top = timed([&] {
    // repaint draws at once instead of queueing a paint event, so the drawing falls inside the
    // measured call.
    bar->setValue(0);
    pane->viewport()->repaint();
  });
  const double middle = timed([&] {
    bar->setValue(bar->maximum() / 2);
    pane->viewport()->repaint();
  });
  const double bottom = timed([&] {
    bar->setValue(bar->maximum());
    pane->viewport()->repaint();
  });
  const double grab = timed([&] { preview.grab(); });
  // Last, because it removes the lines the timings above depend on.
  const double clear = timed([&] { preview.clear(); });
  std::printf(
      "preview with %d lines: scroll+repaint top %.1f ms, middle %.1f ms, bottom %.1f ms; "
      "whole window grab %.1f ms; Clear %.1f ms\n",
      lines, top, middle, bottom, grab, clear);
  // A timing is worth nothing from a download that failed.
  if (failedRounds > 0) {
    std::printf("%d of %d downloads FAILED\n", failedRounds, rounds * 2);
    return 1;
  }
  return 0;
}
