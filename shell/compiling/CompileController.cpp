#include "shell/compiling/CompileController.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QByteArray>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QToolTip>
#include <array>
#include <string>

#include "compiler/Compile.h"
#include "listings/CompileCommand.h"
#include "serial/LocaleTexts.h"
#include "shell/window/MainWindow.h"
#include "shell/window/ProgramDocument.h"
#include "shell/window/ReportPane.h"

namespace qx::shell {

// What the compile thread hands back: the program, the report with its errors, and the preview
// pages already written as lines.
struct CompileOutcome {
  std::unique_ptr<CompiledProgram> program;
  listings::CompileCommandResult result;
  std::vector<std::string> variables;
  std::array<std::vector<std::string>, kModuleCount> pages;
};

namespace {

// The symbol margin beside the line numbers carries the error marks.
constexpr int kErrorMargin = 1;
constexpr int kErrorMarker = 1;
constexpr int kErrorMarginWidth = 14;

// The line at a height of the viewport, in the margins as over the text (where lineAt only
// answers over a character); -1 below the last line.
int lineAtHeight(QsciScintilla& editor, int y) {
  const long height = editor.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL);
  if (height <= 0 || y < 0) return -1;
  const long visible =
      editor.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE) + y / height;
  const int line = static_cast<int>(editor.SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE,
                                                         static_cast<unsigned long>(visible)));
  return visible < editor.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT) ? line : -1;
}

QStringList toLines(const std::vector<std::string>& lines) {
  QStringList result;
  result.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines) result.append(QString::fromStdString(line));
  return result;
}

}  // namespace

CompileController::CompileController(MainWindow& window, const settings::Options& settings,
                                     CompiledProgram& program, QObject* parent)
    : QObject(parent), m_window(window), m_settings(settings), m_program(program) {
  QsciScintilla* editor = m_window.programEditor();
  editor->setMarginType(kErrorMargin, QsciScintilla::SymbolMargin);
  editor->setMarginWidth(kErrorMargin, kErrorMarginWidth);
  editor->markerDefine(QsciScintilla::Circle, kErrorMarker);
  editor->setMarkerBackgroundColor(QColor(220, 40, 40), kErrorMarker);
  editor->setMarkerForegroundColor(QColor(140, 0, 0), kErrorMarker);
  editor->viewport()->installEventFilter(this);
  m_window.report()->viewport()->installEventFilter(this);
}

CompileController::~CompileController() {
  if (m_worker.joinable()) m_worker.join();
  // The windows may go before this object does: nothing of theirs may reach the filter then.
  m_window.programEditor()->viewport()->removeEventFilter(this);
  m_window.report()->viewport()->removeEventFilter(this);
}

void CompileController::compile(Done done) {
  if (m_running) {
    m_queued = true;
    if (done) m_queuedDone.push_back(std::move(done));
    return;
  }
  if (done) m_waiting.push_back(std::move(done));
  start();
}

void CompileController::forgetRequests() {
  m_waiting.clear();
  m_queued = false;
  m_queuedDone.clear();
}

void CompileController::start() {
  m_running = true;
  const settings::Options& now = m_settings;
  listings::CompileCommandOptions options;
  options.buildDir = m_window.storage().buildFolder.toStdString();
  options.parameterListing = now.logParameters;
  options.commandListing = now.logFunctions;
  options.programTable = now.debugFile;
  options.locale = serial::currentLocaleTexts();
  options.programFile = m_window.document().programFile().toStdString();
  options.progress = [this](int position, int maximum) {
    m_progressPosition = position;
    m_progressMaximum = maximum;
    if (!m_progressPosted.exchange(true)) {
      QMetaObject::invokeMethod(this, &CompileController::showProgress, Qt::QueuedConnection);
    }
  };
  // The text as it stands now, as the bytes the file holds (the compiler reads 8-bit text):
  // typing goes on while the compile runs.
  const QByteArray bytes = m_window.document().programBytes();
  std::string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));

  // Before the thread starts, so that a save dialog's event loop cannot show the result early.
  if (now.saveBeforeCompile) m_window.document().save();
  m_window.setStatusText(StatusPanel::Message, QStringLiteral("Compile program..."));

  auto outcome = std::make_shared<CompileOutcome>();
  outcome->program = std::make_unique<CompiledProgram>();
  // The listings begun before the compile show the device count of the compile before it.
  outcome->program->programmedModules = m_program.programmedModules;
  m_worker = std::thread([this, outcome, options = std::move(options), text = std::move(text)] {
    outcome->result = listings::runCompileCommand(*outcome->program, text, options);
    const std::string& separator = options.locale.decimalSeparator;
    outcome->variables = listings::variablesPage(*outcome->program, separator);
    outcome->pages = listings::modulePages(*outcome->program, separator);
    QMetaObject::invokeMethod(
        this, [this, outcome] { show(outcome); }, Qt::QueuedConnection);
  });
  emit started();
}

void CompileController::showProgress() {
  m_progressPosted = false;
  m_window.setProgressRange(m_progressMaximum);
  m_window.setProgress(m_progressPosition);
}

// In two turns of the event loop, the report and then the rest, so that neither holds the
// window still for long with the largest program.
void CompileController::show(const std::shared_ptr<CompileOutcome>& outcome) {
  m_worker.join();
  m_program = std::move(*outcome->program);
  ReportPane* report = m_window.report();
  report->clearLines();
  for (const std::string& line : outcome->result.report) {
    report->appendLine(QString::fromStdString(line));
  }
  report->showFirstError();
  QMetaObject::invokeMethod(
      this, [this, outcome] { showPagesAndMarks(*outcome); }, Qt::QueuedConnection);
}

void CompileController::showPagesAndMarks(const CompileOutcome& outcome) {
  m_window.setVariables(toLines(outcome.variables));
  for (int module = 0; module < kModuleCount; ++module) {
    m_window.setModuleProgram(module, toLines(outcome.pages[static_cast<std::size_t>(module)]));
  }
  m_window.setProgress(0);
  // The report stays as the compile wrote it; a build file that was not written is told here.
  if (!outcome.result.unwrittenFiles.empty()) {
    m_window.setStatusText(
        StatusPanel::Message,
        QString::fromStdString(listings::unwrittenFilesText(outcome.result.unwrittenFiles)));
  }
  markErrors(outcome);
  m_running = false;
  m_progressPosted = false;
  const bool clean = m_program.errorCount == 0;
  emit finished(clean);

  if (m_queued) {
    // Those who waited for this compile wait for the newer one, which compiles what they see.
    m_queued = false;
    for (Done& done : m_queuedDone) m_waiting.push_back(std::move(done));
    m_queuedDone.clear();
    start();
    return;
  }
  std::vector<Done> waiting = std::move(m_waiting);
  m_waiting.clear();
  for (Done& done : waiting) done(clean);
}

void CompileController::markErrors(const CompileOutcome& outcome) {
  QsciScintilla* editor = m_window.programEditor();
  editor->markerDeleteAll(kErrorMarker);
  m_errorMarks.clear();
  m_reportLinks.clear();
  for (const ReportedError& error : outcome.result.errors) {
    m_errorMarks.emplace_back(error.line, QString::fromStdString(error.text));
    m_reportLinks.push_back({static_cast<int>(error.reportLine),
                             QString::fromStdString(outcome.result.report.at(error.reportLine)),
                             error.line});
    if (error.line >= 1) editor->markerAdd(error.line - 1, kErrorMarker);
  }
}

bool CompileController::goToReportLine(int reportLine) {
  const QTextBlock block = m_window.report()->document()->findBlockByNumber(reportLine);
  for (const ReportLink& link : m_reportLinks) {
    // The pane may have been cleared or refilled since: the line must still be the compile's.
    if (link.reportLine != reportLine || !block.isValid() || block.text() != link.reportText) {
      continue;
    }
    if (link.programLine < 1) return false;
    m_window.showProgramLine(link.programLine);
    return true;
  }
  return false;
}

bool CompileController::eventFilter(QObject* watched, QEvent* event) {
  QsciScintilla* editor = m_window.programEditor();
  if (watched == editor->viewport() && event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const int line = lineAtHeight(*editor, help->pos().y()) + 1;
    QStringList texts;
    for (const auto& [marked, text] : m_errorMarks) {
      if (marked == line) texts.append(text);
    }
    if (m_lineTips) texts.append(m_lineTips(line));
    if (!texts.isEmpty()) {
      QToolTip::showText(help->globalPos(), texts.join(QLatin1Char('\n')), editor->viewport());
      return true;
    }
  }
  ReportPane* report = m_window.report();
  if (watched == report->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QTextBlock block = report->cursorForPosition(mouse->position().toPoint()).block();
    if (goToReportLine(block.blockNumber())) return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qx::shell
