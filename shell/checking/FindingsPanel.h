#pragma once

// The checker's findings as a list in a dock at the foot of the main window, one row a finding,
// where a double click goes to its line; and their count at the right end of the status bar's
// message panel, where a click shows or hides the list.

#include <QDockWidget>
#include <vector>

#include "checker/ProgramChecker.h"

class QLabel;
class QListWidget;
class QMainWindow;
class QStatusBar;

namespace qx::shell {

class FindingsPanel final : public QDockWidget {
  Q_OBJECT

 public:
  // Docks itself, hidden, in `window` and puts its count into `statusBar`.
  FindingsPanel(QMainWindow& window, QStatusBar& statusBar);

  void showFindings(const std::vector<Finding>& findings);
  [[nodiscard]] QListWidget* list() const { return m_list; }
  [[nodiscard]] QLabel* countLabel() const { return m_count; }
  // "2 warnings, 1 note" or "no findings".
  static QString countText(const std::vector<Finding>& findings);
  // The status bar's form: a warning sign and the warnings, an information sign and the notes.
  static QString shortCountText(const std::vector<Finding>& findings);

 signals:
  // A row was double-clicked: its program line, 1-based.
  void lineChosen(int line);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeCount();

  QMainWindow& m_window;
  QStatusBar& m_statusBar;
  bool m_sized = false;
  QListWidget* m_list = nullptr;
  QLabel* m_count = nullptr;
};

}  // namespace qx::shell
