#include "shell/simulation/SimulationWindow.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <fstream>

#include "runtime/RunText.h"
#include "runtime/Stimuli.h"
#include "serial/plot/AxisPlot.h"
#include "settings/ConfigFile.h"
#include "shell/simulation/EventList.h"
#include "shell/simulation/LivePlot.h"
#include "shell/simulation/ModuleTable.h"
#include "shell/simulation/ProgramMarkers.h"

namespace qx::shell {

namespace {

// One slice of work on the event loop: well under the 30 ms a user would notice as a stall.
constexpr qint64 kSliceMilliseconds = 8;
constexpr runtime::Microseconds kChunk = 100000;
constexpr int kPlayInterval = 20;
constexpr qint64 kRefreshMilliseconds = 50;
// Samples per curve handed to the plot at once: a few milliseconds for sixteen curves, so that a
// run computed faster than it is drawn catches up in steps rather than in one long stand-still.
constexpr std::size_t kSamplesPerPlotStep = 2000;

QString seconds(runtime::Microseconds time) {
  return QString::fromStdString(runtime::fixedText(static_cast<double>(time) / 1e6, 3));
}

double speedFactor(PlaySpeed speed) { return speed == PlaySpeed::TenTimes ? 10.0 : 1.0; }

}  // namespace

SimulationWindow::SimulationWindow(QsciScintilla* editor, CompileFunction compile,
                                   TickedModulesFunction tickedModules, QString configFile,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_editor(editor),
      m_compile(std::move(compile)),
      m_tickedModules(std::move(tickedModules)),
      m_configFile(std::move(configFile)) {
  setWindowTitle(tr("Simulation"));
  m_markers = new ProgramMarkers(m_editor, this);
  buildControls();
  m_stimulusFile =
      QString::fromStdString(settings::ConfigFile(m_configFile.toStdString()).readStimulusFile());
  m_stimulusLabel->setText(m_stimulusFile.isEmpty() ? tr("no stimulus file")
                                                    : QFileInfo(m_stimulusFile).fileName());

  connect(&m_ticker, &QTimer::timeout, this, &SimulationWindow::tick);
  connect(&m_plotCatchUp, &QTimer::timeout, this, &SimulationWindow::plotSamples);
  connect(m_markers, &ProgramMarkers::breakpointsChanged, this, [this] {
    if (m_run) m_run->setBreakpoints(m_markers->breakpoints());
  });
  connect(m_editor, &QsciScintilla::textChanged, this, [this] {
    if (!m_run) return;
    m_programChanged = true;
    m_changedBar->show();
  });
  resize(1000, 760);
}

SimulationWindow::~SimulationWindow() = default;

QAction* SimulationWindow::createAction(QObject* parent) {
  auto* action = new QAction(tr("Simulate"), parent);
  action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
  return action;
}

void SimulationWindow::buildControls() {
  auto* controls = new QHBoxLayout;
  const auto button = [this, controls](const QString& text, auto slot) {
    auto* pushButton = new QPushButton(text, this);
    connect(pushButton, &QPushButton::clicked, this, slot);
    controls->addWidget(pushButton);
    return pushButton;
  };
  button(tr("Inputs..."), &SimulationWindow::chooseStimulusFile);
  m_stimulusLabel = new QLabel(this);
  controls->addWidget(m_stimulusLabel);
  controls->addSpacing(12);
  button(tr("Play"), &SimulationWindow::play);
  button(tr("Pause"), &SimulationWindow::pause);
  button(tr("Step"), &SimulationWindow::stepCommand);
  m_speedBox = new QComboBox(this);
  m_speedBox->addItems({tr("Real time"), tr("10 times faster"), tr("As fast as possible")});
  connect(m_speedBox, &QComboBox::currentIndexChanged, this,
          [this](int index) { setSpeed(static_cast<PlaySpeed>(index)); });
  controls->addWidget(m_speedBox);
  m_runToTime = new QLineEdit(QStringLiteral("60s"), this);
  m_runToTime->setMaximumWidth(80);
  button(tr("Run to"), [this] {
    const auto time = runtime::parseSpan(m_runToTime->text().toStdString());
    if (!time) {
      setStatus(tr("'%1' is not a time (e.g. 90s, 1500ms, 2min)").arg(m_runToTime->text()), true);
      return;
    }
    runTo(*time);
  });
  controls->addWidget(m_runToTime);
  button(tr("Restart"), &SimulationWindow::restart);
  controls->addStretch();
  button(tr("Export..."), &SimulationWindow::chooseExport);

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

  m_status = new QLabel(this);
  m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

  m_plot = new LivePlot(this);
  m_plot->setObjectName(QStringLiteral("PositionPlot"));
  m_plot->setMinimumHeight(240);

  m_table = new ModuleTable(this);
  connect(m_table, &ModuleTable::inputClicked, this, &SimulationWindow::toggleInput);

  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  auto* heading = new QLabel(QString::fromStdString(runtime::timelineHeading()), this);
  heading->setFont(fixed);
  m_events = new EventList(this);
  m_eventView = new QListView(this);
  m_eventView->setObjectName(QStringLiteral("EventList"));
  m_eventView->setFont(fixed);
  m_eventView->setModel(m_events);
  m_eventView->setUniformItemSizes(true);
  m_eventView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(m_eventView, &QListView::doubleClicked, this, &SimulationWindow::goToEventLine);
  auto* eventPane = new QWidget(this);
  auto* eventLayout = new QVBoxLayout(eventPane);
  eventLayout->setContentsMargins(0, 0, 0, 0);
  eventLayout->setSpacing(0);
  eventLayout->addWidget(heading);
  eventLayout->addWidget(m_eventView);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(m_plot);
  splitter->addWidget(m_table);
  splitter->addWidget(eventPane);
  splitter->setSizes({380, 150, 230});

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addWidget(m_changedBar);
  layout->addWidget(m_status);
  layout->addWidget(splitter, 1);
}

std::vector<std::uint8_t> SimulationWindow::modulesToRun(const CompiledProgram& program) const {
  const std::array<bool, kModuleCount> ticked = m_tickedModules();
  std::vector<std::uint8_t> modules;
  for (int module = 0; module < kModuleCount; ++module) {
    if (ticked[static_cast<std::size_t>(module)])
      modules.push_back(static_cast<std::uint8_t>(module));
  }
  if (!modules.empty()) return modules;
  for (int module = 0; module < kModuleCount; ++module) {
    if (program.moduleRecordCount[static_cast<std::size_t>(module)] > 0) {
      modules.push_back(static_cast<std::uint8_t>(module));
    }
  }
  return modules;
}

bool SimulationWindow::restart() {
  m_ticker.stop();
  runtime::Stimuli stimuli;
  if (!m_stimulusFile.isEmpty()) {
    QFile file(m_stimulusFile);
    if (!file.open(QIODevice::ReadOnly)) {
      setStatus(tr("Cannot read %1: %2").arg(m_stimulusFile, file.errorString()), true);
      return false;
    }
    const QByteArray text = file.readAll();
    auto parsed = runtime::parseStimuli(std::string_view(text.constData(), text.size()));
    if (!parsed.stimuli) {
      setStatus(tr("%1:%2: %3")
                    .arg(m_stimulusFile)
                    .arg(parsed.line)
                    .arg(QString::fromStdString(parsed.error)),
                true);
      return false;
    }
    stimuli = std::move(*parsed.stimuli);
  }
  auto program = m_compile();
  if (!program) {
    setStatus(tr("The program has errors: compile it to see them."), true);
    return false;
  }
  m_program = std::move(program);
  m_run = std::make_unique<SimulationRun>(*m_program, std::move(stimuli), modulesToRun(*m_program),
                                          m_samplePeriod);
  m_run->setBreakpoints(m_markers->breakpoints());
  m_programChanged = false;
  m_changedBar->hide();
  m_plottedSamples = 0;
  m_plottedMessages = 0;
  m_plotCatchUp.stop();
  QStringList names;
  for (const std::uint8_t module : m_run->modules()) names << tr("module %1").arg(module);
  m_plot->reset(names);
  m_events->reset(&m_run->events());
  // Time 0: the sample and the first commands, so that the views start from the program's start.
  const RunOutcome first = m_run->advanceTo(0);
  m_goal = runtime::kNever;
  m_table->reset(*m_run);
  refreshViews();
  setStatus(first == RunOutcome::Reached ? tr("Ready at 0.000 s") : outcomeText(first),
            first == RunOutcome::Stalled);
  return true;
}

void SimulationWindow::play() {
  if (!m_run && !restart()) return;
  m_goal = runtime::kNever;
  m_anchor = m_run->now();
  m_wallClock.start();
  m_sinceRefresh.start();
  m_ticker.start(m_speed == PlaySpeed::Fastest ? 0 : kPlayInterval);
  setStatus(tr("Playing"));
}

void SimulationWindow::pause() {
  if (!m_ticker.isActive()) return;
  stopPlaying(tr("Paused at %1 s").arg(seconds(m_run->now())));
}

void SimulationWindow::stepCommand() {
  if (!m_run && !restart()) return;
  m_ticker.stop();
  const RunOutcome outcome = m_run->step();
  stopPlaying(outcome == RunOutcome::Reached ? tr("Stepped to %1 s").arg(seconds(m_run->now()))
                                             : outcomeText(outcome));
}

void SimulationWindow::runTo(runtime::Microseconds time) {
  if (!m_run && !restart()) return;
  m_goal = time;
  m_sinceRefresh.start();
  m_ticker.start(0);
  setStatus(tr("Running to %1 s").arg(seconds(time)));
}

void SimulationWindow::setSpeed(PlaySpeed speed) {
  m_speed = speed;
  if (m_speedBox->currentIndex() != static_cast<int>(speed)) {
    m_speedBox->setCurrentIndex(static_cast<int>(speed));
  }
  if (m_ticker.isActive() && m_goal == runtime::kNever) play();
}

void SimulationWindow::tick() {
  QElapsedTimer slice;
  slice.start();
  runtime::Microseconds goal = m_goal;
  if (goal == runtime::kNever && m_speed != PlaySpeed::Fastest) {
    goal =
        m_anchor + static_cast<runtime::Microseconds>(static_cast<double>(m_wallClock.elapsed()) *
                                                      1000.0 * speedFactor(m_speed));
  }
  RunOutcome outcome = RunOutcome::Reached;
  while (m_run->now() < goal && slice.elapsed() < kSliceMilliseconds) {
    outcome = m_run->advanceTo(std::min(goal, m_run->now() + kChunk));
    if (outcome != RunOutcome::Reached) break;
  }
  if (outcome != RunOutcome::Reached) {
    stopPlaying(outcomeText(outcome));
  } else if (m_goal != runtime::kNever && m_run->now() >= m_goal) {
    stopPlaying(tr("Reached %1 s").arg(seconds(m_run->now())));
  } else if (m_sinceRefresh.elapsed() >= kRefreshMilliseconds) {
    refreshViews();
    setStatus(tr("Playing at %1 s").arg(seconds(m_run->now())));
    m_sinceRefresh.start();
  }
}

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
  const std::uint8_t now = m_run->status(module).inputs[static_cast<std::size_t>(input - 1)];
  m_run->setInput(module, input, now == 1 ? runtime::InputState::Off : runtime::InputState::On);
  refreshViews();
}

void SimulationWindow::plotSamples() {
  const auto& times = m_run->sampleTimes();
  const std::size_t end = std::min(times.size(), m_plottedSamples + kSamplesPerPlotStep);
  if (m_plottedSamples < end) {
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
  const double shownUpTo =
      m_plottedSamples == 0 ? 0.0 : static_cast<double>(times[m_plottedSamples - 1]) / 1e6;
  m_plot->follow(shownUpTo);
}

void SimulationWindow::refreshViews() {
  if (!m_run) return;
  plotSamples();
  const auto& messages = m_run->messages();
  for (; m_plottedMessages < messages.size(); ++m_plottedMessages) {
    const MessageMark& mark = messages[m_plottedMessages];
    m_plot->addMessage(static_cast<double>(mark.time) / 1e6, mark.position,
                       QString::fromStdString(runtime::messageText(mark.message)));
  }
  m_events->update();
  m_eventView->scrollToBottom();
  m_table->showRun(*m_run);
  std::array<std::int32_t, kModuleCount> lines{};
  for (const std::uint8_t module : m_run->modules()) lines[module] = m_run->status(module).line;
  m_markers->showLines(lines);
}

QString SimulationWindow::outcomeText(RunOutcome outcome) const {
  switch (outcome) {
    case RunOutcome::Stalled:
      return deadlockText();
    case RunOutcome::Breakpoint: {
      const int module = m_run->breakpointModule();
      return tr("Breakpoint: module %1 at line %2, %3 s")
          .arg(module)
          .arg(m_run->status(module).line)
          .arg(seconds(m_run->now()));
    }
    case RunOutcome::Idle:
      return tr("Nothing runs at %1 s: every module waits or has ended").arg(seconds(m_run->now()));
    case RunOutcome::Reached:
      break;
  }
  return tr("At %1 s").arg(seconds(m_run->now()));
}

QString SimulationWindow::deadlockText() const {
  QStringList waits;
  const auto& events = m_run->events();
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    if (event->kind != runtime::EventKind::Stalled) {
      if (!waits.isEmpty()) break;
      continue;
    }
    waits.prepend(tr("module %1 at line %2 %3")
                      .arg(event->module)
                      .arg(event->line)
                      .arg(QString::fromStdString(runtime::describeEvent(*event))));
  }
  return tr("Deadlock at %1 s: %2").arg(seconds(m_run->now()), waits.join(QStringLiteral("; ")));
}

void SimulationWindow::setStatus(const QString& text, bool alarm) {
  m_status->setText(text);
  m_status->setStyleSheet(alarm ? QStringLiteral("QLabel { color: #a00000; font-weight: bold; }")
                                : QString());
}

QString SimulationWindow::statusText() const { return m_status->text(); }

bool SimulationWindow::setStimulusFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    setStatus(tr("Cannot read %1: %2").arg(path, file.errorString()), true);
    return false;
  }
  const QByteArray text = file.readAll();
  const auto parsed = runtime::parseStimuli(std::string_view(text.constData(), text.size()));
  if (!parsed.stimuli) {
    setStatus(tr("%1:%2: %3").arg(path).arg(parsed.line).arg(QString::fromStdString(parsed.error)),
              true);
    return false;
  }
  m_stimulusFile = path;
  m_stimulusLabel->setText(QFileInfo(path).fileName());
  const settings::WriteResult written =
      settings::ConfigFile(m_configFile.toStdString()).writeStimulusFile(path.toStdString());
  setStatus(written.ok() ? tr("Stimuli from %1 at the next restart").arg(path)
                         : QString::fromStdString(written.error),
            !written.ok());
  return true;
}

void SimulationWindow::chooseStimulusFile() {
  const QString path = QFileDialog::getOpenFileName(this, tr("Stimulus file"), m_stimulusFile,
                                                    tr("Stimuli (*.txt);;All files (*)"));
  if (!path.isEmpty() && setStimulusFile(path)) restart();
}

void SimulationWindow::chooseExport() {
  if (!m_run) return;
  const QString path = QFileDialog::getSaveFileName(this, tr("Export"), QString(),
                                                    tr("Picture (*.png *.svg);;Samples (*.csv)"));
  if (path.isEmpty()) return;
  const Result written = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)
                             ? exportSamples(path)
                             : exportPicture(path);
  setStatus(written.ok() ? tr("Wrote %1").arg(path) : QString::fromStdString(written.error),
            !written.ok());
}

Result SimulationWindow::exportPicture(const QString& path) {
  if (!m_run) return Result::failure(tr("Nothing has run yet").toStdString());
  if (!plot::isPlotFileName(path)) {
    return Result::failure(tr("%1 must end in .svg or .png").arg(path).toStdString());
  }
  plot::AxisPlotData picture;
  picture.title = tr("Simulation %1 s").arg(seconds(m_run->now()));
  const auto& times = m_run->sampleTimes();
  for (std::size_t i = 0; i < m_run->modules().size(); ++i) {
    plot::Curve curve{tr("module %1").arg(m_run->modules()[i]), {}};
    curve.points.reserve(static_cast<qsizetype>(times.size()));
    for (std::size_t s = 0; s < times.size(); ++s) {
      curve.points.append(QPointF(static_cast<double>(times[s]) / 1e6, m_run->positions(i)[s]));
    }
    picture.curves.push_back(std::move(curve));
  }
  for (const MessageMark& mark : m_run->messages()) {
    picture.markers.push_back({QString::fromStdString(runtime::messageText(mark.message)),
                               QPointF(static_cast<double>(mark.time) / 1e6, mark.position)});
  }
  return plot::AxisPlot(picture, QSize(1200, 700)).write(path);
}

Result SimulationWindow::exportSamples(const QString& path) {
  if (!m_run) return Result::failure(tr("Nothing has run yet").toStdString());
  std::ofstream out(path.toStdString(), std::ios::binary);
  if (out) m_run->writeCsv(out);
  out.close();
  return out ? Result{} : Result::failure(tr("Cannot write %1").arg(path).toStdString());
}

void SimulationWindow::goToEventLine(const QModelIndex& index) {
  const int line = index.data(EventList::kLineRole).toInt();
  if (line < 1) return;
  m_editor->setCursorPosition(line - 1, 0);
  m_editor->ensureLineVisible(line - 1);
  m_editor->setFocus();
}

}  // namespace qx::shell
