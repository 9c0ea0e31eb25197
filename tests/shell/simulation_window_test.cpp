// The Simulation window over the conveyor example: the same run as `qx try` makes, run straight
// through, gives the same timeline, table, marked lines and samples; breakpoints, a deadlock, an
// input switched by hand.

#include <Qsci/qsciscintilla.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include "listings/CompileCommand.h"
#include "runtime/Run.h"
#include "runtime/RunText.h"
#include "runtime/Runtime.h"
#include "settings/ConfigFile.h"
#include "shell/app/SettingsStore.h"
#include "shell/simulation/EventList.h"
#include "shell/simulation/LivePlot.h"
#include "shell/simulation/ProgramMarkers.h"
#include "shell/simulation/SimulationWindow.h"
#include "tests/support/TempFolder.h"

using namespace qx;
using qx::shell::PlaySpeed;
using qx::shell::ProgramMarkers;
using qx::shell::SimulationWindow;

namespace {

const QString kConveyor = QStringLiteral(QX_SOURCE_DIR "/examples/conveyor.txt");
const QString kConveyorInputs = QStringLiteral(QX_SOURCE_DIR "/examples/conveyor-inputs.txt");
constexpr int kSafetyLimitMs = 120000;

std::unique_ptr<CompiledProgram> compiled(const QString& text) {
  return listings::compileInMemory(text.toLatin1().toStdString());
}

QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// What `qx try` prints for the same run: the timeline rows, the summary rows and the CSV file,
// each as the run gives it, with no window slicing it.
struct TryOutput {
  QStringList timeline;
  QStringList summary;
  QString csv;
};

class TryListener final : public runtime::RunListener {
 public:
  explicit TryListener(TryOutput& output) : m_output(output) {}
  void onEvent(const runtime::Event& event) override {
    m_output.timeline << QString::fromStdString(runtime::timelineLine(event));
  }
  void onSample(runtime::Microseconds time, const std::vector<double>& positions,
                const std::vector<double>& speeds) override {
    for (std::size_t i = 0; i < modules.size(); ++i) {
      m_output.csv +=
          QString::fromStdString(runtime::csvLine(time, modules[i], positions[i], speeds[i])) +
          u'\n';
    }
  }
  std::vector<std::uint8_t> modules;

 private:
  TryOutput& m_output;
};

// The program and its stimulus file run to `until` on every programmed module.
TryOutput runAsQxTry(const QString& programPath, const QString& inputs,
                     runtime::Microseconds until) {
  const auto program = compiled(readText(programPath));
  runtime::StimulusFileResult stimuli = runtime::readStimulusFile(inputs.toStdString());
  if (!program || !stimuli.stimuli) qFatal("the conveyor example does not compile or read");
  TryOutput output;
  output.csv = QString::fromStdString(runtime::csvHeading()) + u'\n';
  TryListener listener(output);
  listener.modules = runtime::programmedModules(*program);
  runtime::Run run(*program, std::move(*stimuli.stimuli), listener.modules,
                   {.keepEvents = false, .keepSamples = false}, &listener);
  if (run.advanceTo(until) != runtime::RunOutcome::Reached)
    qFatal("the conveyor run stopped short");
  for (const std::uint8_t module : run.modules()) {
    output.summary << QString::fromStdString(runtime::summaryLine(module, run.status(module)));
  }
  return output;
}

QStringList eventRows(const SimulationWindow& window) {
  const auto* view = window.findChild<QListView*>(QStringLiteral("EventList"));
  QStringList rows;
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    rows << view->model()->index(row, 0).data().toString();
  }
  return rows;
}

QString cell(const SimulationWindow& window, int row, int column) {
  const auto* table = window.findChild<QTableWidget*>(QStringLiteral("ModuleTable"));
  const QTableWidgetItem* item = table->item(row, column);
  return item ? item->text() : QString();
}

int lineOf(const QString& timelineRow) { return timelineRow.mid(18, 6).trimmed().toInt(); }

// A program editor, a window over it, and a config.ini in a folder of its own that keeps the
// window's stimulus file as the application does.
class Bench {
 public:
  explicit Bench(const QString& programText) : m_store(configFile()) {
    m_editor.setText(programText);
    m_window = std::make_unique<SimulationWindow>(
        &m_editor, [this] { return compiled(m_editor.text()); }, QString(),
        [this](const QString& path) { return m_store.keepStimulusFile(path); }, nullptr);
  }
  QString configFile() const {
    return QString::fromStdString((m_folder.path() / "config.ini").string());
  }
  QString path(const char* name) const {
    return QString::fromStdString((m_folder.path() / name).string());
  }
  void write(const char* name, const std::string& text) const {
    test::writeBytes(m_folder.path() / name, text);
  }

  // Lets the window run as it does for a user, then waits for it to stand.
  bool waitUntilStopped(const std::function<void()>& start) {
    QSignalSpy stopped(m_window.get(), &SimulationWindow::stopped);
    start();
    // A step stands again before its call returns.
    return !stopped.isEmpty() || stopped.wait(kSafetyLimitMs);
  }

  test::TempFolder m_folder;
  shell::SettingsStore m_store;
  QsciScintilla m_editor;
  std::unique_ptr<SimulationWindow> m_window;
};

constexpr runtime::Microseconds seconds(double value) {
  return static_cast<runtime::Microseconds>(value * 1e6);
}

// Sixteen modules in a ring: each waits for the message the one before it sends after its own
// wait, so that all sixteen stall at once.
QString sixteenModuleRing() {
  QString text;
  for (int module = 0; module < kModuleCount; ++module) {
    text += QStringLiteral("WaitMsg(%1,M%1)\nSendMsg(%1,M%2)\nEnd(%1)\n")
                .arg(module)
                .arg((module + 1) % kModuleCount);
  }
  return text;
}

// The modules' menu entry named `text`, as the menu shows it now.
QAction* moduleAction(SimulationWindow& window, const QString& text) {
  auto* button = window.findChild<QPushButton*>(QStringLiteral("ModuleChoice"));
  emit button->menu()->aboutToShow();
  for (QAction* action : button->menu()->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

QString moduleButtonText(const SimulationWindow& window) {
  return window.findChild<QPushButton*>(QStringLiteral("ModuleChoice"))->text();
}

bool withinScreen(const QWidget& window) {
  const QRect area = window.screen()->availableGeometry();
  return area.contains(window.frameGeometry()) && area.contains(window.geometry());
}

}  // namespace

class SimulationWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void conveyorRunMatchesQxTry();
  void breakpointStopsEveryModuleAtTheCommand();
  void deadlockNamesBothModulesAndLines();
  void inputSwitchedByHandActsAsTheSameStimulusInAFile();
  void stepRunsToTheNextCommand();
  void editingOffersARestartAndTheTextStays();
  void editorMayGoBeforeTheWindow();
  void modulesAreChosenInTheWindow();
  void sixteenModulesInAStallStayOnTheScreen();
  void wholeRunAfterZooming();
  void unitsInTheTableAndOnTheAxis();
  void copiesEverySelectedEvent();
  void runToTakesASpaceBeforeTheUnit();
  void compileErrorNoticeGoesWithTheText();
  void stimulusFileErrorNamesFileAndLine();
  void doubleClickOnAnEventBringsTheEditorForward();
  void arrowShowsOnABreakpointLine();
  void screenshot();
};

void SimulationWindowTest::conveyorRunMatchesQxTry() {
  Bench bench(readText(kConveyor));
  const QString text = bench.m_editor.text();
  SimulationWindow& window = *bench.m_window;
  QVERIFY(window.setStimulusFile(kConveyorInputs));
  QCOMPARE(QString::fromStdString(
               settings::ConfigFile(bench.configFile().toStdString()).readStimulusFile()),
           kConveyorInputs);
  QVERIFY(window.restart());
  QVERIFY(bench.waitUntilStopped([&] { window.runTo(seconds(65)); }));
  QCOMPARE(window.run()->now(), seconds(65));

  const TryOutput expected = runAsQxTry(kConveyor, kConveyorInputs, seconds(65));
  QVERIFY(expected.timeline.size() > 40);
  QCOMPARE(eventRows(window), expected.timeline);

  // The table's row of a module against the summary row of qx try:
  // "  module 1: running, waits for message GO at line 27; position 0.000, speed 0.000, mem_1 = 3"
  QCOMPARE(expected.summary.size(), 2);
  static const QRegularExpression summaryRow(
      QStringLiteral("^  module (\\d+): ([^;]*); position (\\S+), speed ([^,]+)(, (.*))?$"));
  for (int row = 0; row < 2; ++row) {
    const QRegularExpressionMatch match = summaryRow.match(expected.summary[row]);
    QVERIFY2(match.hasMatch(), qPrintable(expected.summary[row]));
    QCOMPARE(cell(window, row, 0), match.captured(1));
    QVERIFY2(cell(window, row, 1).startsWith(match.captured(2) + QStringLiteral(" since ")),
             qPrintable(cell(window, row, 1)));
    QCOMPARE(cell(window, row, 2), match.captured(3));
    QCOMPARE(cell(window, row, 3), match.captured(4));
    QCOMPARE(cell(window, row, 8), match.captured(6));
    // The marked line is the one the summary names, and its tip names the module.
    const int line = match.captured(2).section(QStringLiteral("at line "), 1).toInt();
    QVERIFY(line > 0);
    QVERIFY(bench.m_editor.markersAtLine(line - 1) & (1u << ProgramMarkers::kCurrentLineMarker));
    QCOMPARE(window.markers().tipAt(line), QStringLiteral("module %1").arg(match.captured(1)));
  }
  // Hovering over the margin beside module 1's line names the module.
  const long start = bench.m_editor.positionFromLineIndex(26, 0);
  const int y = static_cast<int>(
      bench.m_editor.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, start));
  bench.m_editor.resize(400, 600);
  bench.m_editor.show();
  QVERIFY(QTest::qWaitForWindowExposed(&bench.m_editor));
  const QPoint inMargin(3, y + 4);
  QHelpEvent hover(QEvent::ToolTip, inMargin, bench.m_editor.viewport()->mapToGlobal(inMargin));
  QVERIFY(QCoreApplication::sendEvent(bench.m_editor.viewport(), &hover));
  QCOMPARE(QToolTip::text(), QStringLiteral("module 1"));
  // Module 1 waits since its last "waits for message GO".
  QVERIFY(cell(window, 1, 1).endsWith(QStringLiteral("since 61.317 s")));

  const QString samples = bench.path("window.csv");
  QCOMPARE(window.exportSamples(samples).error, std::string());
  QCOMPARE(readText(samples), expected.csv);
  QCOMPARE(readText(samples).count(u'\n'), 1 + 651 * 2);
  QCOMPARE(window.exportPicture(bench.path("window.png")).error, std::string());
  QVERIFY(QImage(bench.path("window.png")).width() > 0);

  // A wait for the axis begins with the move.
  QVERIFY(bench.waitUntilStopped([&] { window.runTo(seconds(75)); }));
  QCOMPARE(cell(window, 1, 1),
           QStringLiteral("running, waits for the axis at line 28 since 70.201 s"));

  QCOMPARE(bench.m_editor.text(), text);
}

void SimulationWindowTest::breakpointStopsEveryModuleAtTheCommand() {
  Bench bench(readText(kConveyor));
  SimulationWindow& window = *bench.m_window;
  QVERIFY(window.setStimulusFile(kConveyorInputs));
  const TryOutput expected = runAsQxTry(kConveyor, kConveyorInputs, seconds(65));
  QStringList sends = expected.timeline.filter(QStringLiteral("sends message GO"));
  QVERIFY(sends.size() >= 2);
  const int line = lineOf(sends[0]);

  // A click in the symbol margin sets the breakpoint; one on a comment line sets none.
  emit bench.m_editor.marginClicked(ProgramMarkers::kSymbolMargin, 0, Qt::NoModifier);
  emit bench.m_editor.marginClicked(ProgramMarkers::kSymbolMargin, line - 1, Qt::NoModifier);
  QCOMPARE(window.markers().breakpoints(), std::set<std::int32_t>{line});
  QVERIFY(bench.m_editor.markersAtLine(line - 1) & (1u << ProgramMarkers::kBreakpointMarker));

  window.setSpeed(PlaySpeed::Fastest);
  QVERIFY(window.restart());
  for (int hit = 0; hit < 2; ++hit) {
    QVERIFY(bench.waitUntilStopped([&] { window.play(); }));
    QCOMPARE(QString::fromStdString(
                 runtime::fixedText(static_cast<double>(window.run()->now()) / 1e6, 3)),
             sends[hit].left(10).trimmed());
    QVERIFY2(
        window.statusText().startsWith(QStringLiteral("Breakpoint: module 0 at line %1").arg(line)),
        qPrintable(window.statusText()));
    // Every module stands there: the list holds qx try's events up to the command's time, the
    // command's own among them, and none after it.
    const QStringList rows = eventRows(window);
    QCOMPARE(rows, expected.timeline.mid(0, rows.size()));
    QVERIFY(rows.contains(sends[hit]));
    QCOMPARE(rows.last().left(10), sends[hit].left(10));
    QVERIFY(expected.timeline[rows.size()].left(10) != sends[hit].left(10));
    QCOMPARE(cell(window, 1, 1).section(u',', 0, 0), QStringLiteral("running"));
  }
}

void SimulationWindowTest::deadlockNamesBothModulesAndLines() {
  Bench bench(
      QStringLiteral("WaitMsg(0,AA)\nSendMsg(0,BB)\nEnd(0)\n"
                     "SetVal(1,mem_0,1)\nWaitMsg(1,BB)\nSendMsg(1,AA)\nEnd(1)\n"));
  SimulationWindow& window = *bench.m_window;
  window.setSpeed(PlaySpeed::Fastest);
  QVERIFY(bench.waitUntilStopped([&] { window.play(); }));
  QVERIFY(window.run()->stalled());
  QCOMPARE(window.statusText(),
           QStringLiteral("Deadlock at 0.001 s: module 0 at line 1 stalled: waits for message AA, "
                          "which can no longer come; module 1 at line 5 stalled: waits for message "
                          "BB, which can no longer come"));
  const auto* view = window.findChild<QListView*>(QStringLiteral("EventList"));
  const int rows = view->model()->rowCount();
  for (int row = rows - 2; row < rows; ++row) {
    const QModelIndex index = view->model()->index(row, 0);
    QVERIFY2(index.data().toString().contains(QStringLiteral("stalled")),
             qPrintable(index.data().toString()));
    QVERIFY(index.data(Qt::BackgroundRole).isValid());
  }
  QVERIFY(!view->model()->index(0, 0).data(Qt::BackgroundRole).isValid());
  QVERIFY(bench.m_editor.markersAtLine(0) & (1u << ProgramMarkers::kCurrentLineMarker));
  QVERIFY(bench.m_editor.markersAtLine(4) & (1u << ProgramMarkers::kCurrentLineMarker));

  // A module alone that waits from its first command stalls at time 0, and says so at once.
  Bench alone(QStringLiteral("WaitMsg(3,AA)\nEnd(3)\n"));
  QVERIFY(alone.m_window->restart());
  QCOMPARE(alone.m_window->statusText(),
           QStringLiteral("Deadlock at 0.000 s: module 3 at line 1 stalled: waits for message AA, "
                          "which can no longer come"));
  // Play on a window that has not run yet starts the run, which stands at its stall.
  Bench played(QStringLiteral("WaitMsg(3,AA)\nEnd(3)\n"));
  QVERIFY(played.waitUntilStopped([&] { played.m_window->play(); }));
  QVERIFY(!played.m_window->playing());
  QCOMPARE(played.m_window->statusText(), alone.m_window->statusText());
}

void SimulationWindowTest::inputSwitchedByHandActsAsTheSameStimulusInAFile() {
  const QString program = readText(kConveyor);
  // The conveyor's own stimuli keep both runs from stalling; the hand adds a part at 5 s.
  const std::string conveyorInputs = readText(kConveyorInputs).toStdString();
  Bench byHand(program);
  byHand.write("inputs.txt", conveyorInputs);
  QVERIFY(byHand.m_window->setStimulusFile(byHand.path("inputs.txt")));
  QVERIFY(byHand.m_window->restart());
  QVERIFY(byHand.waitUntilStopped([&] { byHand.m_window->runTo(seconds(5)); }));
  byHand.m_window->toggleInput(0, 1);  // the table's cell click
  QCOMPARE(cell(*byHand.m_window, 0, 6), QStringLiteral("on"));
  QVERIFY(byHand.waitUntilStopped([&] { byHand.m_window->runTo(seconds(5.5)); }));
  byHand.m_window->toggleInput(0, 1);
  QCOMPARE(cell(*byHand.m_window, 0, 6), QStringLiteral("off"));
  QVERIFY(byHand.waitUntilStopped([&] { byHand.m_window->runTo(seconds(40)); }));

  Bench fromFile(program);
  fromFile.write("inputs.txt",
                 conveyorInputs + "at 5 module 0 input 1 on\nat 5.5 module 0 input 1 off\n");
  QVERIFY(fromFile.m_window->setStimulusFile(fromFile.path("inputs.txt")));
  QVERIFY(fromFile.m_window->restart());
  QVERIFY(fromFile.waitUntilStopped([&] { fromFile.m_window->runTo(seconds(40)); }));

  const QStringList rows = eventRows(*byHand.m_window);
  QVERIFY(rows.contains(QStringLiteral("     5.000       0     -  input 1 on")));
  QVERIFY(rows.filter(QStringLiteral("sends message GO"))
              .first()
              .startsWith(QStringLiteral("     5.")));
  const QStringList fileRows = eventRows(*fromFile.m_window);
  QCOMPARE(rows, fileRows);
}

void SimulationWindowTest::stepRunsToTheNextCommand() {
  Bench bench(readText(kConveyor));
  SimulationWindow& window = *bench.m_window;
  QVERIFY(window.setStimulusFile(kConveyorInputs));
  QVERIFY(window.restart());
  // Both modules run a command a millisecond; module 0's fifth is GoHome, on line 12.
  for (int step = 1; step <= 4; ++step) {
    QVERIFY(bench.waitUntilStopped([&] { window.stepCommand(); }));
    QCOMPARE(window.run()->now(), runtime::Microseconds{step * 1000});
  }
  QCOMPARE(eventRows(window).last(),
           QStringLiteral("     0.004       0    12  homes at -20.000/s from 40.000"));
  QCOMPARE(window.statusText(), QStringLiteral("Stepped to 0.004 s"));

  // A double click on the event puts the caret on its line.
  auto* view = window.findChild<QListView*>(QStringLiteral("EventList"));
  emit view->doubleClicked(view->model()->index(view->model()->rowCount() - 1, 0));
  int line = 0;
  int index = 0;
  bench.m_editor.getCursorPosition(&line, &index);
  QCOMPARE(line + 1, 12);
}

void SimulationWindowTest::editingOffersARestartAndTheTextStays() {
  Bench bench(readText(kConveyor));
  SimulationWindow& window = *bench.m_window;
  auto* bar = window.findChild<QWidget*>(QStringLiteral("ProgramChangedBar"));
  QVERIFY(window.setStimulusFile(kConveyorInputs));
  QVERIFY(window.restart());
  QVERIFY(bar->isHidden());
  bench.m_editor.setCursorPosition(0, 0);
  bench.m_editor.insert(QStringLiteral("% changed\n"));
  QVERIFY(!bar->isHidden());
  const QString edited = bench.m_editor.text();
  QVERIFY(window.restart());
  QVERIFY(bar->isHidden());
  QVERIFY(bench.waitUntilStopped([&] { window.runTo(seconds(12)); }));
  // The new compile runs: every line moved down by one.
  QCOMPARE(lineOf(eventRows(window).filter(QStringLiteral("sends message GO")).first()), 18);
  QCOMPARE(bench.m_editor.text(), edited);
}

void SimulationWindowTest::editorMayGoBeforeTheWindow() {
  // As in the main window, whose children go in the order they were made: the editor first.
  QWidget mainWindow;
  auto* editor = new QsciScintilla(&mainWindow);
  editor->setText(readText(kConveyor));
  auto* window = new SimulationWindow(
      editor, [editor] { return compiled(editor->text()); }, QString(), nullptr, &mainWindow);
  QVERIFY(window->restart());
  delete editor;
  delete window;
}

void SimulationWindowTest::modulesAreChosenInTheWindow() {
  Bench bench(readText(kConveyor));
  SimulationWindow& window = *bench.m_window;
  QVERIFY(window.setStimulusFile(kConveyorInputs));
  QVERIFY(window.restart());
  // Every programmed module runs unless chosen otherwise; module 3 has no program to run.
  QCOMPARE(window.run()->modules(), (std::vector<std::uint8_t>{0, 1}));
  QCOMPARE(moduleButtonText(window), QStringLiteral("Modules: all (0, 1)"));
  QAction* three = moduleAction(window, QStringLiteral("Module 3 (no program)"));
  QVERIFY(three && !three->isEnabled() && !three->isChecked());
  QVERIFY(moduleAction(window, QStringLiteral("All programmed modules"))->isChecked());

  // Module 1 left out: module 0 waits for what only module 1 sends, and the window says so.
  QAction* one = moduleAction(window, QStringLiteral("Module 1"));
  QVERIFY(one && one->isChecked());
  one->trigger();
  QCOMPARE(window.run()->modules(), std::vector<std::uint8_t>{0});
  QCOMPARE(moduleButtonText(window), QStringLiteral("Modules: 0 (left out: 1)"));
  QVERIFY(bench.waitUntilStopped([&] { window.runTo(seconds(90)); }));
  QVERIFY(window.run()->stalled());
  QCOMPARE(window.statusText(),
           QStringLiteral("Deadlock at 10.202 s: module 0 at line 18 waits for message BACK, which "
                          "only module 1 sends, and module 1 is not in this run"));
  const auto* view = window.findChild<QListView*>(QStringLiteral("EventList"));
  const QModelIndex stall = view->model()->index(view->model()->rowCount() - 1, 0);
  QVERIFY(stall.data().toString().contains(QStringLiteral("stalled")));
  QVERIFY(stall.data(Qt::ToolTipRole).toString().endsWith(QStringLiteral("not in this run")));

  // Back to every programmed module: no deadlock up to 90 s.
  moduleAction(window, QStringLiteral("All programmed modules"))->trigger();
  QCOMPARE(window.run()->modules(), (std::vector<std::uint8_t>{0, 1}));
  QVERIFY(bench.waitUntilStopped([&] { window.runTo(seconds(90)); }));
  QVERIFY(!window.run()->stalled());
  QCOMPARE(window.statusText(), QStringLiteral("Reached 90.000 s"));

  // A message the waiting module's partner sends while it runs is an ordinary stall.
  Bench both(QStringLiteral("WaitMsg(0,AA)\nEnd(0)\nWaitMsg(1,BB)\nSendMsg(1,AA)\nEnd(1)\n"));
  QVERIFY(both.m_window->restart());
  QVERIFY(both.m_window->statusText().contains(QStringLiteral(
      "module 0 at line 1 stalled: waits for message AA, which can no longer come")));
  both.m_window->chooseModules({0});
  QVERIFY(both.m_window->statusText().contains(QStringLiteral(
      "module 0 at line 1 waits for message AA, which only module 1 sends, and module 1 is not "
      "in this run")));
}

void SimulationWindowTest::sixteenModulesInAStallStayOnTheScreen() {
  Bench bench(sixteenModuleRing());
  SimulationWindow& window = *bench.m_window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QVERIFY(window.restart());
  QVERIFY(window.run()->stalled());
  QCOMPARE(window.run()->modules().size(), std::size_t{16});
  const QString status = window.statusText();
  QVERIFY2(status.size() > 1000, qPrintable(status));
  QVERIFY(status.contains(QStringLiteral("module 15 at line 46")));
  QVERIFY2(withinScreen(window),
           qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())));
  // On the window, the text cut to the label's width in the font it is drawn in.
  const auto* label = window.findChild<QLabel*>(QStringLiteral("SimulationStatus"));
  QVERIFY(label->text().endsWith(QChar(0x2026)));
  QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
  QVERIFY(label->font().bold());
  // The whole text: in the tool tip, one module a line, and on each module's stalled event.
  QCOMPARE(window.statusToolTip().count(u'\n'), 16);
  QVERIFY(window.statusToolTip().contains(QStringLiteral("module 15 at line 46")));
  const auto* view = window.findChild<QListView*>(QStringLiteral("EventList"));
  const int rows = view->model()->rowCount();
  for (int module = 0; module < kModuleCount; ++module) {
    const QModelIndex index = view->model()->index(rows - kModuleCount + module, 0);
    QVERIFY(status.contains(index.data(Qt::ToolTipRole).toString()));
    QVERIFY(index.data(Qt::ToolTipRole)
                .toString()
                .startsWith(QStringLiteral("module %1 at line").arg(module)));
  }

  // A window left far too wide (or stored so) comes back within the screen.
  window.resize(9000, 700);
  window.hide();
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QVERIFY2(withinScreen(window), qPrintable(QString::number(window.width())));

  // The legend stands beside the curves, not over them.
  auto* plot = window.findChild<shell::LivePlot*>(QStringLiteral("PositionPlot"));
  plot->replot();
  QCOMPARE(plot->curveCount(), 16);
  QVERIFY(!plot->legend->outerRect().intersects(plot->axisRect()->outerRect()));
  QVERIFY(plot->legend->outerRect().bottom() <= plot->height());

  // Given the height, the table shows all sixteen rows.
  window.resize(1000, 1100);
  QTRY_COMPARE(window.height(), 1100);
  QVERIFY(window.restart());
  auto* table = window.findChild<QTableWidget*>(QStringLiteral("ModuleTable"));
  QCOMPARE(table->rowCount(), 16);
  const QRect lastRow = table->visualRect(table->model()->index(15, 0));
  QVERIFY2(lastRow.bottom() < table->viewport()->height(),
           qPrintable(
               QStringLiteral("%1 of %2").arg(lastRow.bottom()).arg(table->viewport()->height())));
  QCOMPARE(table->rowAt(0), 0);
  // The columns fill the table's width, the state taking its share.
  QCOMPARE(table->horizontalHeader()->length(), table->viewport()->width());
  QVERIFY(table->columnWidth(1) > table->fontMetrics().horizontalAdvance(
                                      QStringLiteral("running, waits for message M15 at line 46")));
}

void SimulationWindowTest::wholeRunAfterZooming() {
  Bench bench(readText(kConveyor));
  SimulationWindow& window = *bench.m_window;
  QVERIFY(window.setStimulusFile(kConveyorInputs));
  QVERIFY(window.restart());
  QVERIFY(bench.waitUntilStopped([&] { window.runTo(seconds(90)); }));
  auto* plot = window.findChild<shell::LivePlot*>(QStringLiteral("PositionPlot"));
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  const QCPRange positions = plot->yAxis->range();
  QVERIFY(positions.lower < 0.0 && positions.upper > 250.0);

  // A double click on the plot, then the button, show the whole run after a zoom.
  for (int way = 0; way < 2; ++way) {
    plot->xAxis->setRange(40.0, 42.0);
    plot->yAxis->setRange(10.0, 11.0);
    if (way == 0) {
      QTest::mouseDClick(plot, Qt::LeftButton, {}, plot->rect().center());
    } else {
      window.showWholeRun();
    }
    QCOMPARE(plot->xAxis->range().lower, 0.0);
    QCOMPARE(plot->xAxis->range().upper, 90.0);
    QCOMPARE(plot->yAxis->range().lower, positions.lower);
    QCOMPARE(plot->yAxis->range().upper, positions.upper);
  }
  // From there the time axis follows the run again.
  QVERIFY(bench.waitUntilStopped([&] { window.runTo(seconds(95)); }));
  QCOMPARE(plot->xAxis->range().upper, 95.0);
}

void SimulationWindowTest::unitsInTheTableAndOnTheAxis() {
  Bench bench(readText(kConveyor));
  const auto* table = bench.m_window->findChild<QTableWidget*>(QStringLiteral("ModuleTable"));
  QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("Position [units]"));
  QCOMPARE(table->horizontalHeaderItem(3)->text(), QStringLiteral("Speed [units/s]"));
  const auto* plot = bench.m_window->findChild<shell::LivePlot*>(QStringLiteral("PositionPlot"));
  QCOMPARE(plot->yAxis->label(), QStringLiteral("position [units]"));
  QCOMPARE(plot->xAxis->label(), QStringLiteral("time [s]"));
}

void SimulationWindowTest::copiesEverySelectedEvent() {
  Bench bench(readText(kConveyor));
  SimulationWindow& window = *bench.m_window;
  QVERIFY(window.setStimulusFile(kConveyorInputs));
  QVERIFY(window.restart());
  QVERIFY(bench.waitUntilStopped([&] { window.runTo(seconds(20)); }));
  auto* view = window.findChild<QListView*>(QStringLiteral("EventList"));
  const QStringList rows = eventRows(window);
  QVERIFY(rows.size() > 8);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  view->setFocus();
  // Rows 2 to 4 and row 7, picked as a user would, then Ctrl+C.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(view->model()->index(2, 0)).center());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                    view->visualRect(view->model()->index(4, 0)).center());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    view->visualRect(view->model()->index(7, 0)).center());
  QApplication::clipboard()->clear();
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(),
           QStringList({rows[2], rows[3], rows[4], rows[7]}).join(u'\n') + u'\n');
}

void SimulationWindowTest::runToTakesASpaceBeforeTheUnit() {
  Bench bench(readText(kConveyor));
  SimulationWindow& window = *bench.m_window;
  QVERIFY(window.setStimulusFile(kConveyorInputs));
  auto* box = window.findChild<QLineEdit*>(QStringLiteral("RunToTime"));
  const struct {
    const char* typed;
    runtime::Microseconds reached;
  } cases[] = {{"12 s", seconds(12)},
               {" 13500 ms ", seconds(13.5)},
               {"15s", seconds(15)},
               {"0.3 min", seconds(18)}};
  QVERIFY(window.restart());
  for (const auto& typed : cases) {
    box->setText(QString::fromLatin1(typed.typed));
    QVERIFY2(bench.waitUntilStopped([&] { window.runToTypedTime(); }), typed.typed);
    QCOMPARE(window.run()->now(), typed.reached);
  }
  box->setText(QStringLiteral("9 0s"));
  window.runToTypedTime();
  QCOMPARE(window.statusText(), QStringLiteral("'9 0s' is not a time (e.g. 90s, 1500ms, 2min)"));
}

void SimulationWindowTest::compileErrorNoticeGoesWithTheText() {
  Bench bench(QStringLiteral("SetVmax(0,\n"));
  SimulationWindow& window = *bench.m_window;
  QVERIFY(!window.restart());
  QCOMPARE(window.statusText(), QStringLiteral("The program has errors: compile it to see them."));
  // Another program opened: the notice was about the old text.
  bench.m_editor.setText(readText(kConveyor));
  QCOMPARE(window.statusText(), QString());
  QVERIFY(window.restart());
  QCOMPARE(window.statusText(), QStringLiteral("Ready at 0.000 s"));
}

// The file is refused and kept out of the settings; the status names the file and the line.
void SimulationWindowTest::stimulusFileErrorNamesFileAndLine() {
  Bench bench(readText(kConveyor));
  SimulationWindow& window = *bench.m_window;
  test::TempFolder folder;
  const std::filesystem::path bad = folder.path() / "bad.txt";
  test::writeBytes(bad, "module 0 limits -10 500\nmodule 0 start 600\n");
  const QString path = QString::fromStdString(bad.string());
  QVERIFY(!window.setStimulusFile(path));
  QCOMPARE(window.statusText(),
           path + QStringLiteral(":2: start 600 lies outside the travel limits -10 500 of line 1"));
  QCOMPARE(QString::fromStdString(
               settings::ConfigFile(bench.configFile().toStdString()).readStimulusFile()),
           QString());
}

void SimulationWindowTest::doubleClickOnAnEventBringsTheEditorForward() {
  // As in the main window: the editor on a tab page, another page in front.
  QTabWidget tabs;
  auto* editor = new QsciScintilla;
  editor->setText(readText(kConveyor));
  tabs.addTab(editor, QStringLiteral("Program editor"));
  tabs.addTab(new QWidget, QStringLiteral("Program preview"));
  tabs.setCurrentIndex(1);
  tabs.show();
  QVERIFY(QTest::qWaitForWindowExposed(&tabs));
  SimulationWindow window(
      editor, [editor] { return compiled(editor->text()); }, QString(), nullptr, nullptr);
  QVERIFY(window.restart());
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  QTRY_COMPARE(QApplication::activeWindow(), &window);

  window.stepCommand();
  auto* view = window.findChild<QListView*>(QStringLiteral("EventList"));
  // The fourth command is module 0's GoHome on line 12, the first with an event of its own.
  for (int step = 0; step < 3; ++step) window.stepCommand();
  const QModelIndex last = view->model()->index(view->model()->rowCount() - 1, 0);
  QCOMPARE(last.data(shell::EventList::kLineRole).toInt(), 12);
  emit view->doubleClicked(last);
  QCOMPARE(tabs.currentWidget(), editor);
  QTRY_COMPARE(QApplication::activeWindow(), &tabs);
  QTRY_VERIFY(editor->hasFocus());
}

void SimulationWindowTest::arrowShowsOnABreakpointLine() {
  QsciScintilla editor;
  editor.setText(readText(kConveyor));
  ProgramMarkers markers(&editor);
  editor.resize(400, 300);
  editor.show();
  QVERIFY(QTest::qWaitForWindowExposed(&editor));
  const QColor arrow(40, 160, 60);
  // The arrow's pixels in the margin beside a line (0-based).
  const auto arrowPixels = [&](int line) {
    const QImage picture = editor.viewport()->grab().toImage();
    const int top = static_cast<int>(editor.SendScintilla(
        QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, editor.positionFromLineIndex(line, 0)));
    const int left = editor.marginWidth(0);
    int count = 0;
    for (int y = top; y < top + editor.textHeight(line); ++y) {
      for (int x = left; x < left + editor.marginWidth(ProgramMarkers::kSymbolMargin); ++x) {
        if (picture.pixelColor(x, y) == arrow) ++count;
      }
    }
    return count;
  };
  std::array<std::int32_t, kModuleCount> lines{};
  lines[0] = 9;
  lines[1] = 10;
  markers.showLines(lines);
  QVERIFY(markers.toggleBreakpoint(10));
  const int alone = arrowPixels(8);
  QVERIFY(alone > 10);
  QVERIFY2(arrowPixels(9) >= alone * 3 / 4,
           qPrintable(QStringLiteral("%1 of %2").arg(arrowPixels(9)).arg(alone)));
}

void SimulationWindowTest::screenshot() {
  const QByteArray target = qgetenv("QX_SIMULATION_SHOT");
  if (target.isEmpty()) QSKIP("set QX_SIMULATION_SHOT to a PNG path to write the screenshot");
  Bench bench(readText(kConveyor));
  SimulationWindow& window = *bench.m_window;
  QVERIFY(window.setStimulusFile(kConveyorInputs));
  QVERIFY(window.restart());
  QVERIFY(bench.waitUntilStopped([&] { window.runTo(seconds(75)); }));
  emit bench.m_editor.marginClicked(ProgramMarkers::kSymbolMargin, 29, Qt::NoModifier);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QVERIFY(window.grab().save(QString::fromLocal8Bit(target)));
  // The program editor beside it, with the modules' lines and the breakpoint marked.
  bench.m_editor.resize(520, 640);
  bench.m_editor.show();
  QVERIFY(QTest::qWaitForWindowExposed(&bench.m_editor));
  QVERIFY(bench.m_editor.grab().save(QString::fromLocal8Bit(target).replace(
      QStringLiteral(".png"), QStringLiteral("-editor.png"))));
}

QTEST_MAIN(SimulationWindowTest)
#include "simulation_window_test.moc"
