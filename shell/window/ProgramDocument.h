#pragma once

// The program the main window edits, as a document: its file and the file's format, whether it
// has unsaved changes, the file commands New, Open, Save, Save as and Print, auto-save and
// auto-load. What a command changes on the window (title, status text, previews, report,
// progress) it shows there itself, in the order the commands always have.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include "shell/window/ProgramText.h"

class QsciScintilla;
class QTimer;

namespace qx::shell {

class MainWindow;

class ProgramDocument final : public QObject {
  Q_OBJECT

 public:
  // `window` shows the document and owns it; `editor` holds its text.
  ProgramDocument(MainWindow& window, QsciScintilla& editor);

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

  // An untitled program that auto-save kept and that was never saved under a name: offered at
  // start. Loads it as the untitled program (true), or forgets it when the user says no.
  bool hasRecoveredProgram() const;
  bool offerRecoveredProgram();
  QString recoveryFile() const { return m_recoveryFile; }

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
  // Auto-save of an untitled program: the text goes to the recovery file, quietly.
  void keepRecovery();
  void discardRecovery();
  void sweepProgress();
  void updateTitle();
  void markSaved();

  MainWindow& m_window;
  QsciScintilla& m_editor;
  QTimer* m_autoSaveTimer = nullptr;
  QString m_recoveryFile;
  QString m_programFile;
  FileFormat m_fileFormat;
  QString m_savedText;                // the editor's text when last opened, saved or cleared
  bool m_fileCommandRunning = false;  // a file command waits for an answer
};

}  // namespace qx::shell
