#pragma once

// The Compile command in the editor (F9, and the compile before a download): the program's text
// is taken as it stands, compiled with its build files on a thread of its own, and then shown on
// the main window: progress while it runs, then the report, the preview pages, the build files
// that were not written and the error marks in the program editor's margin, with their words
// as tool tips and the report's error lines leading to their program lines.

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "compiler/Model.h"
#include "settings/Options.h"

namespace qx::shell {

class MainWindow;
struct CompileOutcome;

class CompileController final : public QObject {
  Q_OBJECT

 public:
  // Told with true when the compile found no errors, once its result is shown.
  using Done = std::function<void(bool clean)>;
  // Further tool-tip texts for a program line (1-based) beside the compile's own.
  using LineTips = std::function<QStringList(int line)>;

  // `settings` is read at each compile; the compiled program goes to `program`. Both and
  // `window` must outlive the controller.
  CompileController(MainWindow& window, const settings::Options& settings, CompiledProgram& program,
                    QObject* parent = nullptr);
  // Waits for a compile still running, so that its build files are written whole; its result
  // is not shown any more.
  ~CompileController() override;

  // Starts the Compile command. While one runs, the request waits for it and then compiles the
  // text as it stands then; requests made meanwhile share that one compile.
  void compile(Done done = {});
  bool isRunning() const { return m_running; }
  // A request waits for the running compile.
  bool isQueued() const { return m_queued; }
  // The window closes: a waiting request is dropped and nobody hears of the running compile,
  // whose result (and build files) still come.
  void forgetRequests();

  // Where the errors of the last compile are, one entry per error: line (1-based) and text.
  const std::vector<std::pair<int, QString>>& errorMarks() const { return m_errorMarks; }
  // Puts the caret on the program line of the error the report pane's line `reportLine`
  // (0-based) tells; false when that line tells no error of the last compile.
  bool goToReportLine(int reportLine);
  void setLineTips(LineTips tips) { m_lineTips = std::move(tips); }

 signals:
  // The text has been taken and the compile runs.
  void started();
  // The result of a compile is shown.
  void finished(bool clean);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct ReportLink {
    int reportLine = 0;
    QString reportText;  // the line as the report pane showed it
    int programLine = 0;
  };

  void start();
  void showProgress();
  void show(const std::shared_ptr<CompileOutcome>& outcome);
  void showPagesAndMarks(const CompileOutcome& outcome);
  void markErrors(const CompileOutcome& outcome);

  MainWindow& m_window;
  const settings::Options& m_settings;
  CompiledProgram& m_program;
  std::thread m_worker;
  bool m_running = false;  // from the request's save to the result shown
  // The latest progress of the running compile; one update at a time waits in the event queue.
  std::atomic<int> m_progressPosition{0};
  std::atomic<int> m_progressMaximum{0};
  std::atomic<bool> m_progressPosted{false};
  std::vector<Done> m_waiting;  // told when the running compile's result is shown
  bool m_queued = false;
  std::vector<Done> m_queuedDone;
  std::vector<std::pair<int, QString>> m_errorMarks;
  std::vector<ReportLink> m_reportLinks;
  LineTips m_lineTips;
};

}  // namespace qx::shell
