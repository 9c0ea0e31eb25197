#include "shell/window/ProgramDocument.h"

#include <Qsci/qsciscintilla.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>

#include "shell/installation/StoragePaths.h"
#include "shell/window/EditorSetup.h"
#include "shell/window/ProgramPrinter.h"
#include "shell/window/Prompts.h"
#include "shell/window/RecoveryFile.h"

namespace qx::shell {
namespace {

const QString kErrorCaption = applicationCaption();
const QString kSaveQuestion = QStringLiteral("Do you want to save the current program?");

Result<DecodedProgram> readFailure(const QString& reason) {
  return Result<DecodedProgram>::failure(reason.toStdString());
}

// The whole file or the reason it could not be read; nothing is touched on failure.
Result<DecodedProgram> readProgramFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return readFailure(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    return readFailure(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
  }
  // The editor ends its text at a NUL byte, so a later Save would cut the file there.
  if (bytes.contains('\0')) {
    return readFailure(
        QStringLiteral("Cannot open file \"%1\". It holds NUL bytes and is no program text.")
            .arg(path));
  }
  return decodeProgram(bytes);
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

bool hasText(const QStringList& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const QString& line) { return !line.isEmpty(); });
}

QString folderOf(const QString& path) {
  return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

}  // namespace

ProgramDocument::ProgramDocument(QsciScintilla& editor, Prompts& prompts,
                                 const QString& recoveryFile, QObject* parent)
    : QObject(parent), m_editor(editor), m_prompts(&prompts), m_recoveryFile(recoveryFile) {
  m_autoSaveTimer = new QTimer(this);
  m_autoSaveTimer->setObjectName(QStringLiteral("AutoSaveTimer"));
  connect(m_autoSaveTimer, &QTimer::timeout, this, &ProgramDocument::autoSaveTick);
  m_recoveryTimer = new QTimer(this);
  m_recoveryTimer->setObjectName(QStringLiteral("RecoveryTimer"));
  m_recoveryTimer->setSingleShot(true);
  m_recoveryTimer->setInterval(kRecoveryDelayMs);
  connect(m_recoveryTimer, &QTimer::timeout, this, &ProgramDocument::keepRecovery);
  connect(&m_editor, &QsciScintilla::textChanged, m_recoveryTimer, qOverload<>(&QTimer::start));
  m_recoveryAwaitingOffer = hasRecoveredProgram();
  markSaved();
}

ProgramDocument::DialogGuard::DialogGuard(ProgramDocument& document)
    : m_document(document), m_wasRunning(document.m_fileCommandRunning) {
  m_document.m_fileCommandRunning = true;
}

ProgramDocument::DialogGuard::~DialogGuard() { m_document.m_fileCommandRunning = m_wasRunning; }

QStringList ProgramDocument::programLines() const { return editorLines(m_editor); }

QByteArray ProgramDocument::programBytes() const {
  return encodeProgram(programLines(), m_fileFormat).bytes;
}

bool ProgramDocument::hasUnsavedChanges() const { return m_editor.text() != m_savedText; }

void ProgramDocument::markSaved() { m_savedText = m_editor.text(); }

void ProgramDocument::updateTitle() { emit programFileChanged(m_programFile); }

void ProgramDocument::sweepProgress() { emit fileCommandDone(); }

// The text is kept when the user asked to save it and the save did not happen.
bool ProgramDocument::askToSaveBeforeReplacing() {
  const QStringList lines = programLines();
  if (!hasText(lines)) return true;
  if (m_prompts->ask(&m_editor, QStringLiteral("New file"), kSaveQuestion, Choices::YesNo) ==
      Answer::Yes) {
    return save();
  }
  // The user let the text go.
  discardRecovery();
  return true;
}

void ProgramDocument::newProgram() {
  const DialogGuard running(*this);
  if (!askToSaveBeforeReplacing()) return;
  m_programFile.clear();
  setEditorLines(m_editor, {});
  updateTitle();
  emit previewsOutdated();
  emit reportOutdated();
  emit statusMessage(QString());
  markSaved();
}

void ProgramDocument::openProgram() {
  const DialogGuard running(*this);
  if (!askToSaveBeforeReplacing()) return;
  const QString path = m_prompts->chooseFileToOpen(&m_editor, folderOf(m_programFile));
  if (path.isEmpty()) {
    m_prompts->warn(QStringLiteral("Open file"), QStringLiteral("Unable to open file"));
    return;
  }
  openFile(path);
}

bool ProgramDocument::openFile(const QString& path) {
  if (!loadProgram(path)) return false;
  sweepProgress();
  updateTitle();
  emit previewsOutdated();
  emit reportOutdated();
  emit statusMessage(QStringLiteral("The program was open"));
  markSaved();
  return true;
}

bool ProgramDocument::autoLoad(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  if (!loadProgram(path)) return false;
  updateTitle();
  emit previewsOutdated();
  markSaved();
  return true;
}

bool ProgramDocument::loadProgram(const QString& path) {
  const Result<DecodedProgram> read = readProgramFile(path);
  if (!read.ok()) {
    m_prompts->showError(&m_editor, kErrorCaption, QString::fromStdString(read.error));
    return false;
  }
  setEditorLines(m_editor, read->lines);
  m_fileFormat = read->format;
  emit fileFormatChanged(m_fileFormat);
  m_programFile = QFileInfo(path).absoluteFilePath();
  return true;
}

bool ProgramDocument::writeProgram(const QString& path) {
  QStringList lines = programLines();
  FileFormat format = m_fileFormat;
  if (!settleEncoding(*m_prompts, &m_editor, path, lines, format)) return false;
  const EncodedProgram encoded = encodeProgram(lines, format);
  // Written beside the old file and then renamed over it, so a failed write keeps the old
  // file whole.
  QSaveFile file(path);
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly) || file.write(encoded.bytes) != encoded.bytes.size() ||
      !file.commit()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    m_prompts->showError(&m_editor, kErrorCaption,
                         QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    return false;
  }
  m_fileFormat = encoded.format;
  emit fileFormatChanged(m_fileFormat);
  showWrittenLines(m_editor, lines);
  return true;
}

bool ProgramDocument::save() {
  if (m_programFile.isEmpty()) return saveAs();
  if (!writeProgram(m_programFile)) return false;
  discardRecovery();
  sweepProgress();
  updateTitle();
  emit statusMessage(QStringLiteral("The program was saved"));
  markSaved();
  return true;
}

bool ProgramDocument::saveAs() {
  const DialogGuard running(*this);
  const QString path = m_prompts->chooseFileToSave(&m_editor, folderOf(m_programFile));
  if (path.isEmpty()) {
    m_prompts->warn(QStringLiteral("Save file"), QStringLiteral("Unable to save file"));
    return false;
  }
  if (QFileInfo::exists(path) &&
      m_prompts->ask(
          &m_editor, QStringLiteral("Save file"),
          QStringLiteral("The file already exists. \n\rDo you want to replace the existing file?"),
          Choices::YesNo) != Answer::Yes) {
    return false;
  }
  if (!writeProgram(path)) return false;
  discardRecovery();
  m_programFile = QFileInfo(path).absoluteFilePath();
  sweepProgress();
  updateTitle();
  emit statusMessage(QStringLiteral("The program was saved"));
  markSaved();
  return true;
}

void ProgramDocument::setAutoSaveInterval(int milliseconds) {
  if (milliseconds <= 0) {
    m_autoSaveTimer->stop();
    return;
  }
  m_autoSaveTimer->start(milliseconds);
}

int ProgramDocument::autoSaveInterval() const { return m_autoSaveTimer->interval(); }

bool ProgramDocument::autoSaveActive() const { return m_autoSaveTimer->isActive(); }

// A tick that comes while another file command waits for an answer is skipped, rather than
// stack a second dialog on the first.
// An untitled program is never saved through a dialog the user did not ask for: it would take
// the keystrokes typed meanwhile as the file's name.
void ProgramDocument::autoSaveTick() {
  if (m_fileCommandRunning) return;
  if (m_programFile.isEmpty()) {
    keepRecovery();
    return;
  }
  // Nothing to write: the file holds the text, and panel 0 keeps what the user did last (the
  // end of a download).
  if (!hasUnsavedChanges()) return;
  // The encoding question waits for a Save the user gives.
  if (m_fileFormat.encoding == TextEncoding::Windows1250 && !fitsWindows1250(programLines())) {
    return;
  }
  const DialogGuard running(*this);
  save();
}

void ProgramDocument::keepRecovery() {
  m_recoveryTimer->stop();
  if (m_recoveryFile.isEmpty() || m_recoveryAwaitingOffer || m_recoveryFrozen) return;
  const QStringList lines = programLines();
  // An untitled program without text has nothing to keep.
  if (!hasUnsavedChanges() || (m_programFile.isEmpty() && !hasText(lines))) {
    discardRecovery();
    return;
  }
  const Result<> kept = writeRecovery(m_recoveryFile, lines, m_fileFormat, m_programFile);
  if (!kept.ok()) {
    emit statusMessage(QStringLiteral("Auto-save: ") + QString::fromStdString(kept.error));
  }
}

void ProgramDocument::discardRecovery() {
  if (m_recoveryFile.isEmpty() || m_recoveryAwaitingOffer || m_recoveryFrozen) return;
  removeRecovery(m_recoveryFile);
}

void ProgramDocument::keepForNextStart() {
  m_autoSaveTimer->stop();
  keepRecovery();
  m_recoveryFrozen = true;
}

bool ProgramDocument::hasRecoveredProgram() const {
  return !m_recoveryFile.isEmpty() && QFileInfo(m_recoveryFile).isFile();
}

bool ProgramDocument::offerRecoveredProgram() {
  if (!hasRecoveredProgram() || m_recoveryFrozen) return false;
  const DialogGuard running(*this);
  const Result<RecoveredProgram> recovered = readRecovery(m_recoveryFile);
  // A text that cannot be read is offered as untitled; the reason follows a Yes.
  const QString programFile = recovered.ok() ? recovered->programFile : QString();
  const QString question =
      programFile.isEmpty()
          ? QStringLiteral(
                "A program that was never saved was kept when the editor ended.\n\r"
                "Do you want to open it?")
          : QStringLiteral(
                "Changes to %1 that were not saved were kept when the editor ended."
                "\n\rDo you want to open them?")
                .arg(QDir::toNativeSeparators(programFile));
  const Answer answer = m_prompts->ask(&m_editor, kErrorCaption, question, Choices::YesNo);
  // The editor was told to end while the question stood: the file stays for the next start.
  if (m_recoveryFrozen) return false;
  m_recoveryAwaitingOffer = false;
  if (answer != Answer::Yes) {
    discardRecovery();
    return false;
  }
  if (!recovered.ok()) {
    m_prompts->showError(&m_editor, kErrorCaption, QString::fromStdString(recovered.error));
    return false;
  }
  // The program it belongs to, with its changes unsaved: the recovery file stays until saved.
  m_programFile = recovered->programFile;
  setEditorLines(m_editor, recovered->lines);
  m_fileFormat = recovered->format;
  emit fileFormatChanged(m_fileFormat);
  updateTitle();
  emit previewsOutdated();
  emit reportOutdated();
  // Unsaved as long as it differs from what the file holds (an untitled program: from nothing;
  // a file that cannot be read: from a text no editor holds).
  m_savedText.clear();
  if (!m_programFile.isEmpty()) {
    const Result<DecodedProgram> saved = readProgramFile(m_programFile);
    m_savedText = saved.ok() ? saved->lines.join(u'\n') : QString(QChar(u'\0'));
  }
  m_recoveryTimer->stop();
  return true;
}

bool ProgramDocument::agreeToClose() {
  if (hasUnsavedChanges()) {
    const DialogGuard running(*this);
    const Answer answer =
        m_prompts->ask(&m_editor, QStringLiteral("Exit"), kSaveQuestion, Choices::YesNoCancel);
    if (answer == Answer::Cancel || (answer == Answer::Yes && !save())) return false;
    // The user let the text go.
    if (answer == Answer::No) discardRecovery();
  }
  m_autoSaveTimer->stop();
  m_recoveryTimer->stop();
  return true;
}

void ProgramDocument::printProgram() {
  const DialogGuard running(*this);
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(printDocumentName(m_programFile));
  if (!m_prompts->choosePrinter(&m_editor, printer)) return;
  const QString title = m_programFile.isEmpty() ? QStringLiteral("New") : m_programFile;
  if (qx::shell::printProgram(printer, programLines(), title).pages == 0) {
    m_prompts->showError(&m_editor, kErrorCaption, QStringLiteral("Unable to print the program"));
  }
}

}  // namespace qx::shell
