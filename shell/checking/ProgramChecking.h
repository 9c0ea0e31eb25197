#pragma once

// The program checker in the editor: after each compile and whenever typing pauses, the
// program is checked off the user-interface thread; the findings are marked in the program
// editor (a margin marker of their own beside the error marks and a wavy underline), give the
// editor's tool tip its text, are counted in the status bar and listed in the findings panel.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "checker/ProgramChecker.h"

class QByteArray;
class QMainWindow;
class QStatusBar;
class QTimer;
class QsciScintilla;

namespace qx::shell {

class BackgroundChecker;
class FindingsPanel;

class ProgramChecking final : public QObject {
  Q_OBJECT

 public:
  // Marker numbers of their own: the compile's error mark is 1, the simulation's 20 and 21.
  static constexpr int kWarningMarker = 3;
  static constexpr int kNoteMarker = 4;
  // How long typing must pause before the program is checked again.
  static constexpr int kTypingPauseMs = 400;

  // `programBytes` gives the program as the compiler reads it; `goToLine` shows a line.
  ProgramChecking(QsciScintilla& editor, QMainWindow& window, QStatusBar& statusBar,
                  std::function<QByteArray()> programBytes, std::function<void(int line)> goToLine);
  ~ProgramChecking() override;

  // Checks the program now (after a compile), without waiting for a pause.
  void checkNow();
  [[nodiscard]] const std::vector<Finding>& findings() const { return m_findings; }
  // "warning: ..." and "note: ..." texts of the findings on `line` (1-based).
  [[nodiscard]] QStringList tipsAt(int line) const;
  [[nodiscard]] FindingsPanel& panel() const { return *m_panel; }
  [[nodiscard]] const BackgroundChecker& checker() const { return *m_checker; }
  [[nodiscard]] int warningIndicator() const { return m_warningIndicator; }
  [[nodiscard]] int noteIndicator() const { return m_noteIndicator; }

 signals:
  // The marks now show `findings()`.
  void findingsShown();

 private:
  void showFindings(const std::vector<Finding>& findings);
  void clearMarks();

  QsciScintilla& m_editor;
  std::function<QByteArray()> m_programBytes;
  BackgroundChecker* m_checker = nullptr;
  FindingsPanel* m_panel = nullptr;
  QTimer* m_typingPause = nullptr;
  int m_warningIndicator = -1;
  int m_noteIndicator = -1;
  std::vector<Finding> m_findings;
};

}  // namespace qx::shell
