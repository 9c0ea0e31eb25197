#pragma once

// The program the main window edits, as a document: its file and the file's format, whether it
// has unsaved changes, the file commands New, Open, Save, Save as and Print, auto-save and
// auto-load. It says what a command changed through its signals, in the order the commands
// always have; the main window shows it. Its questions and dialogs go through the prompts.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include "shell/window/ProgramText.h"

class QsciScintilla;
class QTimer;

namespace qx::shell {

class Prompts;

class ProgramDocument final : public QObject {
  Q_OBJECT

 public:
  // `editor` holds its text; unsaved text is kept in `recoveryFile` (none when empty). The
  // dialogs belong to the editor's window.
  ProgramDocument(QsciScintilla& editor, Prompts& prompts, const QString& recoveryFile,
                  QObject* parent = nullptr);

  // The questions and dialogs from here on go to `prompts` (tests put their own answers).
  void setPrompts(Prompts& prompts) { m_prompts = &prompts; }

  // Empty while the program is untitled.
  QString programFile() const { return m_programFile; }
  const FileFormat& fileFormat() const { return m_fileFormat; }
  // The name to store as the auto-load file at exit; empty means keep the stored one.
  QString autoLoadName() const { return m_programFile; }
  QStringList programLines() const;
  // The text as the bytes Save would write: the file's own encoding and line breaks.
  QByteArray programBytes() const;
  bool hasUnsavedChanges() const;

  // Open without question and dialog: a program named on the command line. False when the
  // file could not be read; the error box has then been shown and nothing changed.
  bool openFile(const QString& path);
  // Start-up: loads `path` when it names an existing file, quietly, without status text or
  // progress. False when nothing was loaded.
  bool autoLoad(const QString& path);
  // Starts the auto-save timer; zero or less stops it.
  void setAutoSaveInterval(int milliseconds);
  int autoSaveInterval() const;
  bool autoSaveActive() const;

  // Unsaved text of any program, named or untitled, is kept in the recovery file a few seconds
  // after typing stops (and by an auto-save tick of an untitled program). The next start offers
  // it with the file it belongs to: loads it (true), or forgets it when the user says no. It
  // goes when the text is saved, or when the user lets the text go.
  bool hasRecoveredProgram() const;
  bool offerRecoveredProgram();
  QString recoveryFile() const { return m_recoveryFile; }
  static constexpr int kRecoveryDelayMs = 3000;
  // The editor ends without asking (a signal, the desktop's logout): unsaved text goes to the
  // recovery file now, the timers stop, and from here on nothing removes the recovery file.
  void keepForNextStart();
  // Writes the recovery file now rather than when the delay ends.
  void keepRecoveryNow() { keepRecovery(); }

  // The window is about to close: asks to save unsaved changes. False when the user chose to
  // stay (Cancel, or a save that did not happen); otherwise auto-save has stopped.
  bool agreeToClose();

  // Held while the window waits for an answer of the user, so that an auto-save tick does not
  // stack a second dialog on the first.
  class DialogGuard {
   public:
    explicit DialogGuard(ProgramDocument& document);
    ~DialogGuard();
    DialogGuard(const DialogGuard&) = delete;
    DialogGuard& operator=(const DialogGuard&) = delete;

   private:
    ProgramDocument& m_document;
    bool m_wasRunning;
  };

 signals:
  // The program file (the title shows it); empty while untitled.
  void programFileChanged(const QString& programFile);
  // The encoding and line breaks the file is written with (the status bar shows the encoding).
  void fileFormatChanged(const FileFormat& format);
  // What a file command tells the user in the status bar's message panel; empty clears it.
  void statusMessage(const QString& text);
  // Another program took the text's place: the preview pages, or the report, no longer fit.
  void previewsOutdated();
  void reportOutdated();
  // A file was read or written by a command: the progress bar runs once, as it always has.
  void fileCommandDone();

 public slots:
  void newProgram();
  void openProgram();
  bool save();
  bool saveAs();
  void printProgram();
  void autoSaveTick();

 private:
  bool askToSaveBeforeReplacing();
  // Reads `path` into the editor and makes it the program file; on failure shows the reason
  // and changes nothing.
  bool loadProgram(const QString& path);
  bool writeProgram(const QString& path);
  // The unsaved text goes to the recovery file, quietly; saved text removes it.
  void keepRecovery();
  void discardRecovery();
  void sweepProgress();
  void updateTitle();
  void markSaved();

  QsciScintilla& m_editor;
  Prompts* m_prompts;
  QTimer* m_autoSaveTimer = nullptr;
  QTimer* m_recoveryTimer = nullptr;  // restarted by every change of the text
  QString m_recoveryFile;
  // A recovery file from an earlier run that has not been offered yet, or an ending that keeps
  // the file as it stands: nothing here writes or removes it then.
  bool m_recoveryAwaitingOffer = false;
  bool m_recoveryFrozen = false;
  QString m_programFile;
  FileFormat m_fileFormat;
  QString m_savedText;                // the editor's text when last opened, saved or cleared
  bool m_fileCommandRunning = false;  // a file command waits for an answer
};

}  // namespace qx::shell
