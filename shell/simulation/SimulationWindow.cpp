/*
 * Runs a compiled program in slices on the event loop and shows it as a plot, a module table, an
 * event list and markers in the editor. restart() reads the stimuli, compiles the text and builds
 * a new run; play(), runTo() and stepCommand() call it when there is none. The ticker then drives
 * tick(), which advances the run for a few milliseconds and redraws at intervals through
 * refreshViews(), until stopPlaying() ends it. The plot may lag behind the run, so a second timer
 * hands it the remaining samples. m_goal tells the modes apart: kNever while playing, a time while
 * running to it.
 */
#include "shell/simulation/SimulationWindow.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "plot/AxisPlot.h"
#include "runtime/RunText.h"
#include "runtime/Stimuli.h"
#include "shell/installation/FileNames.h"
#include "shell/simulation/ElidedLabel.h"
#include "shell/simulation/EventList.h"
#include "shell/simulation/LivePlot.h"
#include "shell/simulation/ModuleChoice.h"
#include "shell/simulation/ModuleTable.h"
#include "shell/simulation/ProgramMarkers.h"
#include "shell/window/WindowPlacement.h"

namespace qx::shell {

namespace {

// One slice of work on the event loop: well under the 30 ms a user would notice as a stall.
constexpr qint64 kSliceMilliseconds = 8;
// Simulated time per call of the run, 0.1 s: tick() looks at its slice's clock between chunks, so
// a larger chunk makes a slice overrun by more.
constexpr runtime::Microseconds kChunk = 100000;
constexpr int kPlayInterval = 20;
constexpr qint64 kRefreshMilliseconds = 50;
// Samples per curve handed to the plot at once: a few milliseconds for sixteen curves, so that a
// run computed faster than it is drawn catches up in steps rather than in one long stand-still.
constexpr std::size_t kSamplesPerPlotStep = 2000;
// What the plot and the events keep at least when the table takes the height of its rows.
constexpr int kPlotLeast = 180;
constexpr int kEventsLeast = 110;
// Beyond this many characters the modules' button counts the modules instead of listing them.
constexpr int kListedModulesLength = 16;

// Microseconds as seconds with three decimals: 1500000 gives "1.500".
QString seconds(runtime::Microseconds time) {
  return QString::fromStdString(runtime::fixedText(static_cast<double>(time) / 1e6, 3));
}

// The fastest speed gets 1.0 too, but tick() does not ask for a factor at that speed.
double speedFactor(PlaySpeed speed) { return speed == PlaySpeed::TenTimes ? 10.0 : 1.0; }

// "90s", "90 s", "1500 ms": a space between the number and its unit is what people type.
std::optional<runtime::Microseconds> typedSpan(const QString& typed) {
  // Matches one number and one unit only: "90 s" is joined to "90s", while "1 min 30 s" does not
  // match and goes to parseSpan() with its spaces.
  static const QRegularExpression spaced(QStringLiteral("^(\\S+)\\s+([A-Za-z]+)$"));
  QString text = typed.trimmed();
  const QRegularExpressionMatch match = spaced.match(text);
  if (match.hasMatch()) text = match.captured(1) + match.captured(2);
  return runtime::parseSpan(text.toStdString());
}

bool contains(const std::vector<std::uint8_t>& modules, int module) {
  return std::find(modules.begin(), modules.end(), module) != modules.end();
}

// Each tab page on the way up shows the editor, then its window comes to the front with the
// keyboard.
void bringForward(QWidget* editor) {
  // A QTabWidget keeps its pages in an inner QStackedWidget, so a page's parent is the stack and
  // its grandparent the tab widget. The climb goes on to the top, which covers tabs nested in
  // tabs.
  for (QWidget* child = editor; child->parentWidget(); child = child->parentWidget()) {
    auto* stack = qobject_cast<QStackedWidget*>(child->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (tabs) tabs->setCurrentWidget(child);
  }
  QWidget* window = editor->window();
  // Raising a minimized window does not restore it, so that comes first.
  if (window->isMinimized()) window->showNormal();
  window->raise();
  window->activateWindow();
  if (QWindow* handle = window->windowHandle()) handle->requestActivate();
  editor->setFocus();
}

}  // namespace

// The markers must exist before the signals are connected, and buildControls() must run before the
// stimulus label is filled. No program is compiled here; the first run is built by restart().
SimulationWindow::SimulationWindow(QsciScintilla* editor, CompileFunction compile,
                                   QString stimulusFile, StimulusFileKeeper keepStimulusFile,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_editor(editor),
      m_compile(std::move(compile)),
      m_keepStimulusFile(std::move(keepStimulusFile)) {
  setWindowTitle(tr("Simulation"));
  m_markers = new ProgramMarkers(m_editor, this);
  buildControls();
  m_stimulusFile = std::move(stimulusFile);
  m_stimulusLabel->setFullText(
      m_stimulusFile.isEmpty() ? tr("no stimulus file") : QFileInfo(m_stimulusFile).fileName(),
      m_stimulusFile);

  connect(&m_ticker, &QTimer::timeout, this, &SimulationWindow::tick);
  connect(&m_plotCatchUp, &QTimer::timeout, this, &SimulationWindow::plotSamples);
  // A breakpoint set or cleared takes effect in the present run at once; without a run, restart()
  // hands over the whole set.
  connect(m_markers, &ProgramMarkers::breakpointsChanged, this, [this] {
    if (m_run) m_run->setBreakpoints(m_markers->breakpoints());
  });
  connect(m_editor, &QsciScintilla::textChanged, this, [this] {
    // The errors told of were another text's: a program opened since may have none.
    if (m_compileFailed) {
      m_compileFailed = false;
      setStatus(QString());
    }
    if (!m_run) return;
    // The run goes on with the program it was compiled from; the bar only tells that the text has
    // moved on, until a restart hides it.
    m_programChanged = true;
    m_changedBar->show();
  });
  showChosenModules();
  // Within the screen when shown: keepOnScreen().
  resize(1000, 860);
}

SimulationWindow::~SimulationWindow() = default;

void SimulationWindow::buildControls() {
  // Two rows: what runs (inputs, modules, export) above how it runs, so that the window fits
  // on a small screen.
  auto* setup = new QHBoxLayout;
  auto* controls = new QHBoxLayout;
  // Tool buttons, as wide as their texts.
  const auto button = [this](QHBoxLayout* row, const QString& text, auto slot) {
    auto* toolButton = new QToolButton(this);
    toolButton->setText(text);
    connect(toolButton, &QToolButton::clicked, this, slot);
    row->addWidget(toolButton);
    return toolButton;
  };
  button(setup, tr("Inputs..."), &SimulationWindow::chooseStimulusFile);
  m_stimulusLabel = new ElidedLabel(this);
  setup->addWidget(m_stimulusLabel);
  setup->addSpacing(12);
  m_modulesButton = new QPushButton(this);
  m_modulesButton->setObjectName(QStringLiteral("ModuleChoice"));
  m_modulesMenu = new QMenu(m_modulesButton);
  m_modulesButton->setMenu(m_modulesMenu);
  // The menu is filled each time it opens, since the text decides which modules it can offer.
  connect(m_modulesMenu, &QMenu::aboutToShow, this, &SimulationWindow::fillModuleMenu);
  setup->addWidget(m_modulesButton);
  setup->addStretch();
  button(setup, tr("Export..."), &SimulationWindow::chooseExport);

  button(controls, tr("Play"), &SimulationWindow::play);
  button(controls, tr("Pause"), &SimulationWindow::pause);
  button(controls, tr("Step"), &SimulationWindow::stepCommand);
  m_speedBox = new QComboBox(this);
  m_speedBox->addItems({tr("Real time"), tr("10 times faster"), tr("As fast as possible")});
  // The index is cast to PlaySpeed, so the items must stand in the order of its values. The
  // connection comes after addItems(), whose change of the index from -1 to 0 would otherwise call
  // setSpeed() while the window is still being built.
  connect(m_speedBox, &QComboBox::currentIndexChanged, this,
          [this](int index) { setSpeed(static_cast<PlaySpeed>(index)); });
  controls->addWidget(m_speedBox);
  controls->addSpacing(12);
  m_runToTime = new QLineEdit(QStringLiteral("60s"), this);
  m_runToTime->setObjectName(QStringLiteral("RunToTime"));
  m_runToTime->setMaximumWidth(80);
  button(controls, tr("Run to"), &SimulationWindow::runToTypedTime);
  connect(m_runToTime, &QLineEdit::returnPressed, this, &SimulationWindow::runToTypedTime);
  controls->addWidget(m_runToTime);
  button(controls, tr("Restart"), &SimulationWindow::restart);
  controls->addSpacing(12);
  button(controls, tr("Whole run"), &SimulationWindow::showWholeRun)
      ->setToolTip(tr("Show the whole run in the plot (or double click the plot)"));
  controls->addStretch();

  m_changedBar = new QWidget(this);
  m_changedBar->setObjectName(QStringLiteral("ProgramChangedBar"));
  auto* changed = new QHBoxLayout(m_changedBar);
  changed->setContentsMargins(0, 0, 0, 0);
  changed->addWidget(new QLabel(tr("The program has changed since this run was compiled."), this));
  auto* restartButton = new QPushButton(tr("Restart with the new compile"), this);
  connect(restartButton, &QPushButton::clicked, this, &SimulationWindow::restart);
  changed->addWidget(restartButton);
  changed->addStretch();
  m_changedBar->hide();

  m_status = new ElidedLabel(this);
  m_status->setObjectName(QStringLiteral("SimulationStatus"));

  m_plot = new LivePlot(this);
  m_plot->setObjectName(QStringLiteral("PositionPlot"));
  m_plot->setMinimumHeight(kPlotLeast - 40);

  m_table = new ModuleTable(this);
  connect(m_table, &ModuleTable::inputClicked, this, &SimulationWindow::toggleInput);

  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  auto* heading = new QLabel(QString::fromStdString(runtime::timelineHeading()), this);
  heading->setFont(fixed);
  m_events = new EventList(this);
  m_eventView = new EventView(this);
  m_eventView->setObjectName(QStringLiteral("EventList"));
  m_eventView->setFont(fixed);
  m_eventView->setModel(m_events);
  // The view may then measure one row for all of them, which keeps a long event list quick to lay
  // out.
  m_eventView->setUniformItemSizes(true);
  m_eventView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(m_eventView, &QListView::doubleClicked, this, &SimulationWindow::goToEventLine);
  auto* eventPane = new QWidget(this);
  auto* eventLayout = new QVBoxLayout(eventPane);
  eventLayout->setContentsMargins(0, 0, 0, 0);
  eventLayout->setSpacing(0);
  eventLayout->addWidget(heading);
  eventLayout->addWidget(m_eventView);

  m_splitter = new QSplitter(Qt::Vertical, this);
  m_splitter->addWidget(m_plot);
  m_splitter->addWidget(m_table);
  m_splitter->addWidget(eventPane);
  m_splitter->setChildrenCollapsible(false);
  // The table keeps the height of its rows when the window grows or shrinks.
  m_splitter->setStretchFactor(0, 3);
  m_splitter->setStretchFactor(1, 0);
  m_splitter->setStretchFactor(2, 2);
  // Starting heights only: fitTableRows() shares out the space anew at each successful restart.
  m_splitter->setSizes({380, 150, 230});

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(setup);
  layout->addLayout(controls);
  layout->addWidget(m_changedBar);
  layout->addWidget(m_status);
  layout->addWidget(m_splitter, 1);
}

// The programmed modules, cut down to the chosen ones if there is a choice. With programs for 0, 1
// and 3 and a choice of 1 and 2, only 1 runs. An empty choice is not the same as no choice: it
// leaves nothing to run.
std::vector<std::uint8_t> SimulationWindow::modulesToRun(const CompiledProgram& program) const {
  std::vector<std::uint8_t> modules = runtime::programmedModules(program);
  if (!m_chosenModules) return modules;
  std::erase_if(modules,
                [this](std::uint8_t module) { return !contains(*m_chosenModules, module); });
  return modules;
}

void SimulationWindow::chooseModules(std::vector<std::uint8_t> modules) {
  // Sorted and without repeats, so 2, 0, 2 is kept as 0, 2; unique() drops only neighbours that
  // are equal, hence the sort before it.
  std::sort(modules.begin(), modules.end());
  modules.erase(std::unique(modules.begin(), modules.end()), modules.end());
  m_chosenModules = std::move(modules);
  restartWithNewChoice();
}

void SimulationWindow::chooseAllModules() {
  m_chosenModules.reset();
  restartWithNewChoice();
}

// The modules are given to a run when it is built, so a new choice needs a new run; without one
// only the button's text changes.
void SimulationWindow::restartWithNewChoice() {
  if (m_run) {
    restart();
  } else {
    showChosenModules();
  }
}

void SimulationWindow::fillModuleMenu() {
  m_modulesMenu->clear();
  // The text as it stands now decides which modules have a program to run.
  std::unique_ptr<CompiledProgram> compiled = m_compile();
  // Text with errors falls back to the program of the present run. With neither, it is unknown
  // which modules have programs, and each of them is offered.
  const CompiledProgram* program = compiled ? compiled.get() : m_program.get();
  // With no program to go by, the ticks show the choice itself, or none when all modules are
  // meant.
  const std::vector<std::uint8_t> running =
      program ? modulesToRun(*program) : m_chosenModules.value_or(std::vector<std::uint8_t>{});
  const std::vector<std::uint8_t> programmed =
      program ? runtime::programmedModules(*program) : std::vector<std::uint8_t>{};

  QAction* all = m_modulesMenu->addAction(tr("All programmed modules"));
  all->setCheckable(true);
  all->setChecked(!m_chosenModules);
  connect(all, &QAction::triggered, this, &SimulationWindow::chooseAllModules);
  m_modulesMenu->addSeparator();
  for (int module = 0; module < kModuleCount; ++module) {
    const bool hasProgram = !program || contains(programmed, module);
    QAction* action = m_modulesMenu->addAction(
        hasProgram ? tr("Module %1").arg(module) : tr("Module %1 (no program)").arg(module));
    action->setCheckable(true);
    action->setChecked(contains(running, module));
    action->setEnabled(hasProgram);
    // The lambda keeps its own copy of the list as it stood when the menu was filled. Clearing one
    // tick turns "all" into an explicit choice: with 0, 1 and 2 running, unticking 1 chooses 0 and
    // 2.
    connect(action, &QAction::triggered, this, [this, running, module](bool checked) {
      std::vector<std::uint8_t> modules = running;
      // Taken out before it may be added, so that the module cannot stand in the list twice.
      std::erase(modules, static_cast<std::uint8_t>(module));
      if (checked) modules.push_back(static_cast<std::uint8_t>(module));
      chooseModules(std::move(modules));
    });
  }
}

void SimulationWindow::showChosenModules() {
  // Before the first run there is nothing to compare the choice with, so it is shown as it was
  // made.
  if (!m_program) {
    m_modulesButton->setText(m_chosenModules
                                 ? tr("Modules: %1").arg(moduleListText(*m_chosenModules))
                                 : tr("Modules: all"));
    m_modulesButton->setToolTip(tr("Choose the modules this window runs"));
    return;
  }
  const std::vector<std::uint8_t> programmed = runtime::programmedModules(*m_program);
  // A run's own list counts before the choice, since the button tells what really runs.
  const std::vector<std::uint8_t> running = m_run ? m_run->modules() : modulesToRun(*m_program);
  std::vector<std::uint8_t> leftOut;
  for (const std::uint8_t module : programmed) {
    if (!contains(running, module)) leftOut.push_back(module);
  }
  const QString runs = running.empty() ? tr("none") : moduleListText(running);
  // A long list as a count, so that the button stays narrow; the tool tip lists them.
  const QString shown = runs.size() <= kListedModulesLength
                            ? runs
                            : tr("%1 of %2").arg(running.size()).arg(programmed.size());
  if (!m_chosenModules) {
    m_modulesButton->setText(tr("Modules: all (%1)").arg(shown));
  } else if (leftOut.empty()) {
    // Both lists must fit together to be shown together; otherwise the modules left out are named
    // in the tool tip only.
    m_modulesButton->setText(tr("Modules: %1").arg(shown));
  } else if (runs.size() + moduleListText(leftOut).size() <= kListedModulesLength) {
    m_modulesButton->setText(tr("Modules: %1 (left out: %2)").arg(runs, moduleListText(leftOut)));
  } else {
    m_modulesButton->setText(tr("Modules: %1").arg(shown));
  }
  m_modulesButton->setToolTip(
      leftOut.empty() ? tr("Runs modules %1").arg(runs)
                      : tr("Runs modules %1; left out: %2").arg(runs, moduleListText(leftOut)));
}

// Everything that can fail comes first: the stimuli, the compile and the choice of modules. On
// false the former run and its program are still in place, though no longer playing, and the
// status line tells the reason. On true the new run stands at its start, with its views filled,
// and does not play yet.
bool SimulationWindow::restart() {
  m_ticker.stop();
  runtime::Stimuli stimuli;
  if (!m_stimulusFile.isEmpty()) {
    // Read from the disk at each restart, so that edits to the stimulus file count.
    std::optional<runtime::Stimuli> read = readStimuli(m_stimulusFile);
    if (!read) return false;
    stimuli = std::move(*read);
  }
  auto program = m_compile();
  if (!program) {
    setStatus(tr("The program has errors: compile it to see them."), true);
    m_compileFailed = true;
    return false;
  }
  m_compileFailed = false;
  std::vector<std::uint8_t> modules = modulesToRun(*program);
  // Refused only when the choice is what leaves nothing to run. A text in which no module has a
  // program passes, and gives a run without modules.
  if (modules.empty() && m_chosenModules && !runtime::programmedModules(*program).empty()) {
    setStatus(tr("None of the chosen modules has a program: choose others under Modules."), true);
    return false;
  }
  m_program = std::move(program);
  m_run = std::make_unique<runtime::Run>(*m_program, std::move(stimuli), std::move(modules),
                                         runtime::RunSettings{.samplePeriod = m_samplePeriod});
  showChosenModules();
  // Set before the run advances to time 0, so that they are known when the first commands are due.
  m_run->setBreakpoints(m_markers->breakpoints());
  m_programChanged = false;
  m_changedBar->hide();
  // Both counters are positions in the run's own sample and message lists, so they must go back to
  // zero with a new run, or its first entries would be skipped.
  m_plottedSamples = 0;
  m_plottedMessages = 0;
  // Samples still owed to the plot belonged to the former run; refreshViews() starts the timer
  // again if the new one needs it.
  m_plotCatchUp.stop();
  QStringList names;
  for (const std::uint8_t module : m_run->modules()) names << tr("module %1").arg(module);
  m_plot->reset(names);
  // The list is given the address of the new run's events, so this must follow each replacement of
  // m_run.
  m_events->reset(&m_run->events());
  // Time 0: the sample and the first commands, so that the views start from the program's start.
  const runtime::RunOutcome first = m_run->advanceTo(0);
  m_goal = runtime::kNever;
  m_table->reset(*m_run);
  fitTableRows();
  refreshViews();
  setStatus(first == runtime::RunOutcome::Reached ? tr("Ready at 0.000 s") : outcomeText(first),
            first == runtime::RunOutcome::Stalled);
  return true;
}

// Gives the table the height its rows ask for, within what the plot and the events must keep, but
// never less than it has now. The rest is split three to two: of 760 with a table wanting 200, the
// plot gets 336 and the events 224.
void SimulationWindow::fitTableRows() {
  const QList<int> sizes = m_splitter->sizes();
  int total = 0;
  for (const int size : sizes) total += size;
  // A splitter that has not been laid out may have no heights to share out.
  if (sizes.size() != 3 || total <= 0) return;
  const int table =
      std::max(std::min(m_table->heightForAllRows(), total - kPlotLeast - kEventsLeast), sizes[1]);
  const int rest = std::max(total - table, 0);
  const int plot = rest * 3 / 5;
  m_splitter->setSizes({plot, table, rest - plot});
}

void SimulationWindow::runToTypedTime() {
  const auto time = typedSpan(m_runToTime->text());
  // A text that is no time leaves the run as it is, playing or not.
  if (!time) {
    setStatus(tr("'%1' is not a time (e.g. 90s, 1500ms, 2min)").arg(m_runToTime->text()), true);
    return;
  }
  runTo(*time);
}

void SimulationWindow::showWholeRun() { m_plot->showWholeRun(); }

bool SimulationWindow::startedWithoutStall() {
  // An existing run passes even if it has stalled, since an input switched by hand may have freed
  // it.
  if (m_run) return true;
  if (!restart()) return false;
  // A run that stalls as it starts stands there, its stall shown rather than "Playing".
  if (!m_run->stalled()) return true;
  // No tick will follow to report the end, so the signal is sent from here.
  emit stopped();
  return false;
}

// Ties the simulated clock to the wall clock: the run's time now is the anchor, and tick() adds
// the time elapsed since. Calling it during play only sets a new anchor.
void SimulationWindow::play() {
  if (!startedWithoutStall()) return;
  m_goal = runtime::kNever;
  m_anchor = m_run->now();
  m_wallClock.start();
  m_sinceRefresh.start();
  // An interval of 0 fires whenever the event loop has nothing else waiting, so the fastest speed
  // loses no time between slices.
  m_ticker.start(m_speed == PlaySpeed::Fastest ? 0 : kPlayInterval);
  setStatus(tr("Playing"));
}

void SimulationWindow::pause() {
  if (!m_ticker.isActive()) return;
  stopPlaying(tr("Paused at %1 s").arg(seconds(m_run->now())));
}

// Steps once and stays stopped, also when the run was playing. A run built here has already
// advanced to time 0, so the step goes on from there.
void SimulationWindow::stepCommand() {
  if (!m_run && !restart()) return;
  m_ticker.stop();
  const runtime::RunOutcome outcome = m_run->step();
  stopPlaying(outcome == runtime::RunOutcome::Reached
                  ? tr("Stepped to %1 s").arg(seconds(m_run->now()))
                  : outcomeText(outcome));
}

// Runs as fast as it can, whatever speed is set. A time already passed does not turn the clock
// back: asked for 5 s at 8 s, the first tick reports 8.000 s as reached.
void SimulationWindow::runTo(runtime::Microseconds time) {
  if (!startedWithoutStall()) return;
  m_goal = time;
  m_sinceRefresh.start();
  m_ticker.start(0);
  setStatus(tr("Running to %1 s").arg(seconds(time)));
}

void SimulationWindow::setSpeed(PlaySpeed speed) {
  m_speed = speed;
  // Changing the box calls setSpeed() again through its signal; the index then agrees, which ends
  // the recursion.
  if (m_speedBox->currentIndex() != static_cast<int>(speed)) {
    m_speedBox->setCurrentIndex(static_cast<int>(speed));
  }
  // Playing anew sets a new anchor. Without it, 10 s played in real time would count as 100 s on a
  // change to ten times, and the run would leap ahead. A run to a time keeps its own pace.
  if (m_ticker.isActive() && m_goal == runtime::kNever) play();
}

void SimulationWindow::tick() {
  QElapsedTimer slice;
  slice.start();
  runtime::Microseconds goal = m_goal;
  // The goal follows the wall clock: from an anchor of 2 s, 500 ms at ten times give 2000000 + 500
  // * 1000 * 10 = 7000000, or 7 s. The fastest speed keeps kNever as its goal, and only the slice
  // limits it.
  if (goal == runtime::kNever && m_speed != PlaySpeed::Fastest) {
    goal =
        m_anchor + static_cast<runtime::Microseconds>(static_cast<double>(m_wallClock.elapsed()) *
                                                      1000.0 * speedFactor(m_speed));
  }
  runtime::RunOutcome outcome = runtime::RunOutcome::Reached;
  // Leaves when the goal is reached, the slice is used up or the run stops by itself. If the slice
  // ends short of the goal, the next tick goes on from where the clock stands.
  while (m_run->now() < goal && slice.elapsed() < kSliceMilliseconds) {
    outcome = m_run->advanceTo(std::min(goal, m_run->now() + kChunk));
    if (outcome != runtime::RunOutcome::Reached) break;
  }
  // A stall or breakpoint counts before the goal, so its text is shown even when it falls on the
  // time asked for.
  if (outcome != runtime::RunOutcome::Reached) {
    stopPlaying(outcomeText(outcome));
  } else if (m_goal != runtime::kNever && m_run->now() >= m_goal) {
    stopPlaying(tr("Reached %1 s").arg(seconds(m_run->now())));
  } else if (m_sinceRefresh.elapsed() >= kRefreshMilliseconds) {
    refreshViews();
    setStatus(tr("Playing at %1 s").arg(seconds(m_run->now())));
    m_sinceRefresh.start();
  }
}

// The common end of playing, running and stepping. The views are brought up to date whatever their
// refresh interval says, so they show the state the text speaks of; a stall turns the text into an
// alarm.
void SimulationWindow::stopPlaying(const QString& why) {
  m_ticker.stop();
  m_goal = runtime::kNever;
  refreshViews();
  const bool alarm = m_run && m_run->stalled();
  setStatus(why, alarm);
  emit stopped();
}

void SimulationWindow::toggleInput(int module, int input) {
  if (!m_run) return;
  // Inputs are counted from 1 and stored from 0. Any state other than 1 is switched on, so a first
  // click always ends in a definite state.
  const std::uint8_t now = m_run->status(module).inputs[static_cast<std::size_t>(input - 1)];
  m_run->setInput(module, input, now == 1 ? runtime::InputState::Off : runtime::InputState::On);
  refreshViews();
}

// Hands the plot the next batch of samples and arms the timer for the rest: 5000 waiting samples
// go in as 2000, 2000 and 1000. refreshViews() and the timer both call it, and m_plottedSamples
// makes each call go on where the last one ended.
void SimulationWindow::plotSamples() {
  const auto& times = m_run->sampleTimes();
  const std::size_t end = std::min(times.size(), m_plottedSamples + kSamplesPerPlotStep);
  if (m_plottedSamples < end) {
    // One list of times serves all the curves, since the modules are sampled together.
    QVector<double> keys;
    keys.reserve(static_cast<qsizetype>(end - m_plottedSamples));
    for (std::size_t s = m_plottedSamples; s < end; ++s) {
      keys.append(static_cast<double>(times[s]) / 1e6);
    }
    for (std::size_t i = 0; i < m_run->modules().size(); ++i) {
      const auto& positions = m_run->positions(i);
      QVector<double> values(positions.begin() + static_cast<std::ptrdiff_t>(m_plottedSamples),
                             positions.begin() + static_cast<std::ptrdiff_t>(end));
      m_plot->appendPoints(static_cast<int>(i), keys, values);
    }
    m_plottedSamples = end;
  }
  if (m_plottedSamples < times.size()) {
    m_plotCatchUp.start(0);
  } else {
    m_plotCatchUp.stop();
  }
  // The plot follows the last sample drawn, not the run's clock, so that it does not scroll ahead
  // of its own curves.
  const double shownUpTo =
      m_plottedSamples == 0 ? 0.0 : static_cast<double>(times[m_plottedSamples - 1]) / 1e6;
  m_plot->follow(shownUpTo);
}

void SimulationWindow::refreshViews() {
  if (!m_run) return;
  plotSamples();
  const auto& messages = m_run->messages();
  // Counts on from the last refresh, so each message is marked once.
  for (; m_plottedMessages < messages.size(); ++m_plottedMessages) {
    const runtime::MessageMark& mark = messages[m_plottedMessages];
    m_plot->addMessage(static_cast<double>(mark.time) / 1e6, mark.position,
                       QString::fromStdString(runtime::messageText(mark.message)));
  }
  // The new rows must be in the list before the view can scroll to them.
  m_events->update();
  m_eventView->scrollToBottom();
  m_table->showRun(*m_run);
  // Modules outside the run stay at 0, which takes their marker away.
  std::array<std::int32_t, kModuleCount> lines{};
  for (const std::uint8_t module : m_run->modules()) lines[module] = m_run->status(module).line;
  m_markers->showLines(lines);
}

// Not a mere lookup: for a stall it also leaves a tool tip for the next setStatus() and notes in
// the event list.
QString SimulationWindow::outcomeText(runtime::RunOutcome outcome) {
  switch (outcome) {
    case runtime::RunOutcome::Stalled:
      return deadlockText();
    case runtime::RunOutcome::Breakpoint: {
      const int module = m_run->breakpointModule();
      return tr("Breakpoint: module %1 at line %2, %3 s")
          .arg(module)
          .arg(m_run->status(module).line)
          .arg(seconds(m_run->now()));
    }
    case runtime::RunOutcome::Idle:
      return tr("Nothing runs at %1 s: every module waits or has ended").arg(seconds(m_run->now()));
    case runtime::RunOutcome::Reached:
    case runtime::RunOutcome::Halted:
      break;
  }
  return tr("At %1 s").arg(seconds(m_run->now()));
}

// The same waits in two forms: joined by semicolons for the status line, which may be cut short,
// and one to a line for its tool tip. The tool tip waits in m_statusTip until setStatus() takes
// it.
QString SimulationWindow::deadlockText() {
  const QStringList waits = stallTexts();
  const QString at = tr("Deadlock at %1 s:").arg(seconds(m_run->now()));
  m_statusTip = at + u'\n' + waits.join(u'\n');
  return at + u' ' + waits.join(QStringLiteral("; "));
}

QStringList SimulationWindow::stallTexts() {
  QStringList waits;
  for (const runtime::StalledModule& stalled : m_run->stallReport()) {
    waits << waitText(stalled);
    // The reason is also written to the row of the event with which the module's wait is reported.
    m_events->setNote(static_cast<int>(stalled.eventIndex), waits.last());
  }
  return waits;
}

// Names the cause where the choice of modules is to blame: the message awaited is sent only by
// modules left out of the run. Otherwise the event's own description has to do.
QString SimulationWindow::waitText(const runtime::StalledModule& stalled) const {
  const runtime::Event& stall = stalled.event;
  const QString where = tr("module %1 at line %2").arg(stall.module).arg(stall.line);
  const std::vector<std::uint8_t>& senders = stalled.leftOutSenders;
  if (!senders.empty()) {
    const QString message = QString::fromStdString(runtime::messageText(stall.message));
    if (senders.size() == 1) {
      // %3 stands twice in the text, and the one number fills both places.
      return tr("%1 waits for message %2, which only module %3 sends, and module %3 is not in "
                "this run")
          .arg(where, message)
          .arg(senders.front());
    }
    return tr("%1 waits for message %2, which only modules %3 send, and they are not in this run")
        .arg(where, message, moduleListText(senders));
  }
  return where + u' ' + QString::fromStdString(runtime::describeEvent(stall));
}

void SimulationWindow::setStatus(const QString& text, bool alarm) {
  // The font first: the text is cut to the width it takes in the font it is drawn in.
  m_status->setStyleSheet(alarm ? QStringLiteral("QLabel { color: #a00000; font-weight: bold; }")
                                : QString());
  // A new style sheet otherwise takes effect only later, and the text would be measured in the old
  // font.
  m_status->ensurePolished();
  // A prepared tool tip serves for one text and is then cleared; later texts are their own tool
  // tips again.
  m_status->setFullText(text, m_statusTip.isEmpty() ? text : m_statusTip);
  m_statusTip.clear();
}

QString SimulationWindow::statusText() const { return m_status->fullText(); }

QString SimulationWindow::statusToolTip() const { return m_status->toolTip(); }

// The place is checked at each showing, since the screen or its free area may have changed in
// between.
void SimulationWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  keepOnScreen();
}

void SimulationWindow::keepOnScreen() {
  const QScreen* screen = this->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = frameGeometry();
  const QRect inside = geometry();
  // What the window manager's frame adds on each side, measured as the gap between the outer and
  // the inner rectangle.
  QMargins margins(inside.left() - frame.left(), inside.top() - frame.top(),
                   frame.right() - inside.right(), frame.bottom() - inside.bottom());
  // Not framed yet: room for the title bar the window manager will add.
  if (margins.isNull()) margins = QMargins(0, kTitleBarHeight, 0, 0);
  // The minimum size has the last word, even on a screen too small for it. With 1280 by 720 free
  // and a title bar of 30, a window of 1000 by 860 shrinks to 1000 by 690 if its minimum allows.
  const QSize fitted = size().boundedTo(area.size().shrunkBy(margins)).expandedTo(minimumSize());
  if (fitted != size()) resize(fitted);
  const QSize outer = fitted.grownBy(margins);
  // Moves a value just far enough: with 1280 free from 0, a width of 1000 at 500 moves to 280. A
  // window as large as the area goes to its near edge, which keeps the title bar in view and the
  // bounds of std::clamp in order.
  const auto clampInto = [](int value, int low, int extent, int size) {
    return size >= extent ? low : std::clamp(value, low, low + extent - size);
  };
  const QPoint placed(clampInto(frame.left(), area.left(), area.width(), outer.width()),
                      clampInto(frame.top(), area.top(), area.height(), outer.height()));
  // move() places the frame, not the inner area, so the frame's corner is what is compared.
  if (placed != frame.topLeft()) move(placed);
}

// Tells of a file that cannot be read and of one with an error in its text, each in its own words.
// The status is set by the time it returns nothing, so callers need not report the failure again.
std::optional<runtime::Stimuli> SimulationWindow::readStimuli(const QString& path) {
  runtime::StimulusFileResult read =
      runtime::readStimulusFile(std::filesystem::path(path.toStdU16String()));
  if (!read.readError.empty()) {
    setStatus(tr("Cannot read %1: %2").arg(path, QString::fromStdString(read.readError)), true);
  } else if (!read.stimuli) {
    setStatus(tr("%1:%2").arg(path, QString::fromStdString(read.error)), true);
  }
  // A member of a local is not moved by itself on return, so the move is written out.
  return std::move(read.stimuli);
}

// Reads the file only to check it; restart() reads it again for the run. A file that fails the
// check leaves the former one in use.
bool SimulationWindow::setStimulusFile(const QString& path) {
  if (!readStimuli(path)) return false;
  m_stimulusFile = path;
  m_stimulusLabel->setFullText(QFileInfo(path).fileName(), path);
  // Without a keeper there is nothing to store, which counts as success. If storing fails, the
  // file still serves in this window, so the result stays true and the status tells of the
  // failure.
  const Result<> written = m_keepStimulusFile ? m_keepStimulusFile(path) : Result<>{};
  setStatus(written.ok() ? tr("Stimuli from %1 at the next restart").arg(path)
                         : fileNameFromBytes(written.error),
            !written.ok());
  return true;
}

void SimulationWindow::chooseStimulusFile() {
  const QString path = QFileDialog::getOpenFileName(this, tr("Stimulus file"), m_stimulusFile,
                                                    tr("Stimuli (*.txt);;All files (*)"));
  // A cancelled dialog gives an empty path. A file picked here takes effect at once, whereas
  // setStimulusFile() alone waits for the next restart.
  if (!path.isEmpty() && setStimulusFile(path)) restart();
}

void SimulationWindow::chooseExport() {
  if (!m_run) return;
  const QString path = QFileDialog::getSaveFileName(
      this, tr("Export"), QString(),
      tr("Picture (%1);;Samples (*.csv)").arg(plot::pictureFormats().filter));
  if (path.isEmpty()) return;
  // The name's ending decides, not the filter picked in the dialog; exportPicture() turns down
  // endings it does not know.
  const Result<> written = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)
                               ? exportSamples(path)
                               : exportPicture(path);
  setStatus(written.ok() ? tr("Wrote %1").arg(path) : QString::fromStdString(written.error),
            !written.ok());
}

Result<> SimulationWindow::exportPicture(const QString& path) {
  if (!m_run) return Result<>::failure(tr("Nothing has run yet").toStdString());
  if (!plot::isPlotFileName(path)) {
    return Result<>::failure(
        tr("%1 must end in %2").arg(path, plot::pictureFormats().names).toStdString());
  }
  // Drawn from the run's own data rather than from the live plot, so neither its zoom nor samples
  // it still lacks affect the picture.
  const plot::AxisPlotData picture =
      plot::axisPlotDataOf(m_run->plotData(), tr("Simulation %1 s").arg(seconds(m_run->now())));
  return plot::AxisPlot(picture, plot::kPictureSize).write(path);
}

Result<> SimulationWindow::exportSamples(const QString& path) {
  if (!m_run) return Result<>::failure(tr("Nothing has run yet").toStdString());
  // Binary mode keeps the line ends as writeCsv() gives them on each platform.
  std::ofstream out(path.toStdString(), std::ios::binary);
  if (out) m_run->writeCsv(out);
  // Closing writes out what is still buffered, and a failure there shows in the stream's state, so
  // the result is taken after it.
  out.close();
  return out ? Result<>{} : Result<>::failure(tr("Cannot write %1").arg(path).toStdString());
}

void SimulationWindow::goToEventLine(const QModelIndex& index) {
  const int line = index.data(EventList::kLineRole).toInt();
  if (line < 1) return;
  m_editor->setCursorPosition(line - 1, 0);
  m_editor->ensureLineVisible(line - 1);
  bringForward(m_editor);
}

}  // namespace qx::shell
