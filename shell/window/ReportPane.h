#pragma once

// `ErrorEdit`: the read-only pane that shows the compile report and the programming log, one
// plain line at a time.

#include <QStringList>
#include <QTextEdit>

namespace qx::shell {

class ReportPane : public QTextEdit {
  Q_OBJECT

 public:
  explicit ReportPane(QWidget* parent = nullptr);

  void appendLine(const QString& line);
  // Rewrites the last line in place (a progress line); appends when the pane is empty.
  void replaceLastLine(const QString& line);
  // The line `back` lines before the last (0: the last); empty when there is none.
  QString lineFromEnd(int back) const;
  // Rewrites that line; false when there is none.
  bool replaceLineFromEnd(int back, const QString& line);
  // Puts `line` above the last line, which stays last (a progress line still being rewritten);
  // appends when the pane is empty.
  void insertBeforeLastLine(const QString& line);
  void clearLines();
  QStringList lines() const;
  // Scrolls the first "[Error - line" line into view, with the lines after it; false when the
  // pane holds none.
  bool showFirstError();

 private:
  bool m_empty = true;  // an empty document still has one block
};

}  // namespace qx::shell
