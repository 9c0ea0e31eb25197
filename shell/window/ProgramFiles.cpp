// The program file commands of the main window: New, Open, Save, Save as, auto-save and
// auto-load, and printing.

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProgressBar>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>

#include "shell/editing/EditorSetup.h"
#include "shell/window/MainWindow.h"
#include "shell/window/ProgramPrinter.h"
#include "shell/window/Prompts.h"
#include "shell/window/ReportPane.h"

namespace qx::shell {
namespace {

const QString kErrorCaption = QStringLiteral("QX-Rur");
const QString kSaveQuestion = QStringLiteral("Do you want to save the current program?");

struct ReadResult {
  bool ok = false;
  DecodedProgram program;
  QString error;
};

// The whole file or the reason it could not be read; nothing is touched on failure.
ReadResult readProgramFile(const QString& path) {
  ReadResult result;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    result.error = QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString());
    return result;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    result.error = QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString());
    return result;
  }
  // The editor ends its text at a NUL byte, so a later Save would cut the file there.
  if (bytes.contains('\0')) {
    result.error =
        QStringLiteral("Cannot open file \"%1\". It holds NUL bytes and is no program text.")
            .arg(path);
    return result;
  }
  result.program = decodeProgram(bytes);
  result.ok = true;
  return result;
}

// A Windows-1250 program with characters the code page lacks is written as the user chooses;
// false when the user chose not to save.
bool settleEncoding(Prompts& prompts, QWidget* owner, const QString& path, QStringList& lines,
                    FileFormat& format) {
  if (format.encoding != TextEncoding::Windows1250 || fitsWindows1250(lines)) return true;
  switch (prompts.chooseEncoding(owner, QFileInfo(path).fileName())) {
    case EncodingChoice::KeepWindows1250:
      lines = replaceOutsideWindows1250(lines);
      return true;
    case EncodingChoice::SaveAsUtf8:
      format.encoding = TextEncoding::Utf8;
      format.byteOrderMark = false;
      return true;
    case EncodingChoice::Cancel:
      break;
  }
  return false;
}

// The editor shows what was written; one undo step brings the replaced characters back.
void showWrittenLines(QsciScintilla& editor, const QStringList& lines) {
  if (editorLines(editor) == lines) return;
  int line = 0;
  int index = 0;
  editor.getCursorPosition(&line, &index);
  editor.selectAll();
  editor.replaceSelectedText(lines.join(u'\n'));
  editor.setCursorPosition(line, index);
}

QString folderOf(const QString& path) {
  return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

}  // namespace

QStringList MainWindow::programLines() const { return editorLines(*m_programEdit); }

QByteArray MainWindow::programBytes() const {
  return encodeProgram(programLines(), m_fileFormat).bytes;
}

bool MainWindow::hasUnsavedChanges() const { return m_programEdit->text() != m_savedText; }

void MainWindow::markSaved() { m_savedText = m_programEdit->text(); }

void MainWindow::updateTitle() { setWindowTitle(windowTitleFor(m_programFile)); }

void MainWindow::sweepProgress() {
  QProgressBar* bar = progressBar();
  for (int position = 0; position <= 100; ++position) bar->setValue(position);
  bar->setValue(0);
}

// The text is kept when the user asked to save it and the save did not happen.
bool MainWindow::askToSaveBeforeReplacing() {
  const QStringList lines = programLines();
  const bool hasText =
      std::any_of(lines.begin(), lines.end(), [](const QString& line) { return !line.isEmpty(); });
  if (!hasText) return true;
  if (prompts().ask(this, QStringLiteral("New file"), kSaveQuestion, Choices::YesNo) ==
      Answer::Yes) {
    return save();
  }
  return true;
}

void MainWindow::newProgram() {
  const QScopedValueRollback running(m_fileCommandRunning, true);
  if (!askToSaveBeforeReplacing()) return;
  m_programFile.clear();
  setEditorLines(*m_programEdit, {});
  updateTitle();
  clearPreviews();
  m_report->clearLines();
  setStatusText(StatusPanel::Message, QString());
  markSaved();
}

void MainWindow::openProgram() {
  const QScopedValueRollback running(m_fileCommandRunning, true);
  if (!askToSaveBeforeReplacing()) return;
  const QString path = prompts().chooseFileToOpen(this, folderOf(m_programFile));
  if (path.isEmpty()) {
    prompts().warn(QStringLiteral("Open file"), QStringLiteral("Unable to open file"));
    return;
  }
  openFile(path);
}

bool MainWindow::openFile(const QString& path) {
  if (!loadProgram(path)) return false;
  sweepProgress();
  updateTitle();
  clearPreviews();
  m_report->clearLines();
  setStatusText(StatusPanel::Message, QStringLiteral("The program was open"));
  markSaved();
  return true;
}

bool MainWindow::autoLoad(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  if (!loadProgram(path)) return false;
  updateTitle();
  clearPreviews();
  markSaved();
  return true;
}

bool MainWindow::loadProgram(const QString& path) {
  const ReadResult read = readProgramFile(path);
  if (!read.ok) {
    prompts().showError(this, kErrorCaption, read.error);
    return false;
  }
  setEditorLines(*m_programEdit, read.program.lines);
  m_fileFormat = read.program.format;
  setStatusText(StatusPanel::Spare, encodingName(m_fileFormat));
  m_programFile = QFileInfo(path).absoluteFilePath();
  return true;
}

bool MainWindow::writeProgram(const QString& path) {
  QStringList lines = programLines();
  FileFormat format = m_fileFormat;
  if (!settleEncoding(prompts(), this, path, lines, format)) return false;
  const EncodedProgram encoded = encodeProgram(lines, format);
  // Written beside the old file and then renamed over it, so a failed write keeps the old
  // file whole.
  QSaveFile file(path);
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly) || file.write(encoded.bytes) != encoded.bytes.size() ||
      !file.commit()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    prompts().showError(this, kErrorCaption,
                        QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    return false;
  }
  m_fileFormat = encoded.format;
  setStatusText(StatusPanel::Spare, encodingName(m_fileFormat));
  showWrittenLines(*m_programEdit, lines);
  return true;
}

bool MainWindow::save() {
  if (m_programFile.isEmpty()) return saveAs();
  if (!writeProgram(m_programFile)) return false;
  sweepProgress();
  updateTitle();
  setStatusText(StatusPanel::Message, QStringLiteral("The program was saved"));
  markSaved();
  return true;
}

bool MainWindow::saveAs() {
  const QScopedValueRollback running(m_fileCommandRunning, true);
  const QString path = prompts().chooseFileToSave(this, folderOf(m_programFile));
  if (path.isEmpty()) {
    prompts().warn(QStringLiteral("Save file"), QStringLiteral("Unable to save file"));
    return false;
  }
  if (QFileInfo::exists(path) &&
      prompts().ask(
          this, QStringLiteral("Save file"),
          QStringLiteral("The file already exists. \n\rDo you want to replace the existing file?"),
          Choices::YesNo) != Answer::Yes) {
    return false;
  }
  if (!writeProgram(path)) return false;
  m_programFile = QFileInfo(path).absoluteFilePath();
  sweepProgress();
  updateTitle();
  setStatusText(StatusPanel::Message, QStringLiteral("The program was saved"));
  markSaved();
  return true;
}

void MainWindow::setAutoSaveInterval(int milliseconds) {
  if (milliseconds <= 0) {
    m_autoSaveTimer->stop();
    return;
  }
  m_autoSaveTimer->start(milliseconds);
}

int MainWindow::autoSaveInterval() const { return m_autoSaveTimer->interval(); }

bool MainWindow::autoSaveActive() const { return m_autoSaveTimer->isActive(); }

// A tick that comes while another file command waits for an answer is skipped, rather than
// stack a second dialog on the first.
void MainWindow::autoSaveTick() {
  if (m_fileCommandRunning) return;
  // The encoding question waits for a Save the user gives.
  if (m_fileFormat.encoding == TextEncoding::Windows1250 && !fitsWindows1250(programLines()))
    return;
  const QScopedValueRollback running(m_fileCommandRunning, true);
  save();
}

void MainWindow::printProgram() {
  const QScopedValueRollback running(m_fileCommandRunning, true);
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(printDocumentName(m_programFile));
  if (!prompts().choosePrinter(this, printer)) return;
  const QString title = m_programFile.isEmpty() ? QStringLiteral("New") : m_programFile;
  if (qx::shell::printProgram(printer, programLines(), title).pages == 0) {
    prompts().showError(this, kErrorCaption, QStringLiteral("Unable to print the program"));
  }
}

}  // namespace qx::shell
