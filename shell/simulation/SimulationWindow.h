#pragma once

// The Simulation window: the compiled program run on the module runtime with a stimulus file,
// played, paused, stepped or run to a time; positions over time, a table of the modules, the
// events, inputs switched by hand and breakpoints in the program editor. It runs every
// programmed module unless the user chooses modules in the window itself. It never changes the
// program text, the build files or the compile that Program downloads.

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "compiler/Model.h"
#include "compiler/Result.h"
#include "runtime/Run.h"
#include "runtime/Runtime.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class QsciScintilla;

namespace qx::shell {

class ElidedLabel;
class EventList;
class EventView;
class LivePlot;
class ModuleTable;
class ProgramMarkers;

enum class PlaySpeed : std::uint8_t { RealTime, TenTimes, Fastest };

class SimulationWindow final : public QWidget {
  Q_OBJECT

 public:
  // Compiles the program text for the simulation alone; nullptr when it has errors.
  using CompileFunction = std::function<std::unique_ptr<CompiledProgram>()>;

  SimulationWindow(QsciScintilla* editor, CompileFunction compile, QString configFile,
                   QWidget* parent);
  ~SimulationWindow() override;

  // The Project menu's "Simulate" (Ctrl+F9); its owner connects it to show().
  static QAction* createAction(QObject* parent);

  // Compiles and runs from time 0 again; false (and says why) on compile or stimulus errors.
  bool restart();
  void play();
  void pause();
  void stepCommand();
  // Runs as fast as it can to `time`, then pauses there.
  void runTo(runtime::Microseconds time);
  void setSpeed(PlaySpeed speed);
  // The period the axes are sampled on from the next restart (100 ms, as `qx try` samples).
  void setSamplePeriod(runtime::Microseconds period) { m_samplePeriod = period; }
  // Reads the stimuli from `path` from the next restart on and keeps the choice in config.ini;
  // false when the file cannot be read or parsed.
  bool setStimulusFile(const QString& path);
  // Runs only `modules` (those with a program among them) from the next restart on.
  void chooseModules(std::vector<std::uint8_t> modules);
  // Runs every programmed module from the next restart on, as a new window does.
  void chooseAllModules();
  // Runs to the time the "Run to" box holds, or says why it is not a time.
  void runToTypedTime();
  // Shows the whole run in the plot again after zooming or panning.
  void showWholeRun();
  // Switches the input by hand, on if off and off if on.
  void toggleInput(int module, int input);
  // Write the picture (.png, .svg) or the samples (CSV) as `qx try` does, or say why not.
  Result exportPicture(const QString& path);
  Result exportSamples(const QString& path);

  [[nodiscard]] const runtime::Run* run() const { return m_run.get(); }
  [[nodiscard]] bool playing() const { return m_ticker.isActive(); }
  [[nodiscard]] QString statusText() const;
  [[nodiscard]] QString statusToolTip() const;
  [[nodiscard]] ProgramMarkers& markers() const { return *m_markers; }

 protected:
  void showEvent(QShowEvent* event) override;

 signals:
  // The run stands: paused by the user, at a breakpoint, at a stall, or at the time asked for.
  void stopped();

 private:
  void buildControls();
  void tick();
  void stopPlaying(const QString& why);
  void refreshViews();
  // Hands the plot the samples it has not shown yet, a bounded number per call.
  void plotSamples();
  void setStatus(const QString& text, bool alarm = false);
  // Why a run stopped short: a stall, a breakpoint, nothing left to run.
  [[nodiscard]] QString outcomeText(runtime::RunOutcome outcome);
  [[nodiscard]] QString deadlockText();
  // The stall, one text per module that waits; each row's text goes to its event's tool tip.
  [[nodiscard]] QStringList stallTexts();
  [[nodiscard]] QString waitText(const runtime::StalledModule& stalled) const;
  [[nodiscard]] std::vector<std::uint8_t> modulesToRun(const CompiledProgram& program) const;
  void fillModuleMenu();
  void showChosenModules();
  void restartWithNewChoice();
  // Restarts when nothing has run yet; false when that fails or stalls at once.
  [[nodiscard]] bool startedWithoutStall();
  void fitTableRows();
  // Within the available area of its screen, however large it was left or stored.
  void keepOnScreen();
  void chooseStimulusFile();
  // The stimuli in the file at `path`, or nothing and the status says why.
  [[nodiscard]] std::optional<runtime::Stimuli> readStimuli(const QString& path);
  void chooseExport();
  void goToEventLine(const QModelIndex& index);

  QsciScintilla* m_editor;
  CompileFunction m_compile;
  QString m_configFile;
  QString m_stimulusFile;

  std::unique_ptr<CompiledProgram> m_program;
  std::unique_ptr<runtime::Run> m_run;
  std::size_t m_plottedSamples = 0;
  std::size_t m_plottedMessages = 0;
  bool m_programChanged = false;
  bool m_compileFailed = false;
  // The modules the user chose in the window; none: every programmed module.
  std::optional<std::vector<std::uint8_t>> m_chosenModules;

  QTimer m_ticker;
  QTimer m_plotCatchUp;
  QElapsedTimer m_wallClock;
  QElapsedTimer m_sinceRefresh;
  PlaySpeed m_speed = PlaySpeed::RealTime;
  runtime::Microseconds m_samplePeriod = 100000;
  runtime::Microseconds m_anchor = 0;  // the virtual time when the wall clock started
  runtime::Microseconds m_goal = runtime::kNever;

  LivePlot* m_plot = nullptr;
  ModuleTable* m_table = nullptr;
  EventView* m_eventView = nullptr;
  EventList* m_events = nullptr;
  ProgramMarkers* m_markers = nullptr;
  ElidedLabel* m_status = nullptr;
  QString m_statusTip;
  QSplitter* m_splitter = nullptr;
  QPushButton* m_modulesButton = nullptr;
  QMenu* m_modulesMenu = nullptr;
  ElidedLabel* m_stimulusLabel = nullptr;
  QWidget* m_changedBar = nullptr;
  QComboBox* m_speedBox = nullptr;
  QLineEdit* m_runToTime = nullptr;
};

}  // namespace qx::shell
