/*
 * Ties the editor, the background checker and the findings panel together. An edit starts the
 * pause timer, whose timeout calls checkNow(); that hands the program's bytes to the checker, and
 * the answer arrives later in showFindings(). There the findings are stored for tipsAt(), marked
 * in the editor and passed to the panel. The text may have changed while the check ran, so line
 * numbers are tested against the editor before they are marked.
 */
#include "shell/checking/ProgramChecking.h"

#include <Qsci/qsciscintilla.h>

#include <QByteArray>
#include <QMainWindow>
#include <QTimer>

#include "shell/checking/BackgroundChecker.h"
#include "shell/checking/FindingsPanel.h"

namespace qx::shell {

namespace {

const QColor kWarningColour(215, 140, 0);
const QColor kNoteColour(60, 120, 210);

}  // namespace

ProgramChecking::ProgramChecking(QsciScintilla& editor, QMainWindow& window, QStatusBar& statusBar,
                                 std::function<QByteArray()> programBytes,
                                 std::function<void(int line)> goToLine)
    : QObject(&window),
      m_editor(editor),
      m_programBytes(std::move(programBytes)),
      m_checker(new BackgroundChecker(this)),
      m_panel(new FindingsPanel(window, statusBar)),
      m_typingPause(new QTimer(this)) {
  m_editor.markerDefine(QsciScintilla::SmallRectangle, kWarningMarker);
  m_editor.setMarkerBackgroundColor(kWarningColour, kWarningMarker);
  m_editor.setMarkerForegroundColor(kWarningColour.darker(), kWarningMarker);
  m_editor.markerDefine(QsciScintilla::SmallRectangle, kNoteMarker);
  m_editor.setMarkerBackgroundColor(kNoteColour, kNoteMarker);
  m_editor.setMarkerForegroundColor(kNoteColour.darker(), kNoteMarker);
  // Given no number, QScintilla picks a free indicator and returns it; it is kept for filling and
  // clearing.
  m_warningIndicator = m_editor.indicatorDefine(QsciScintilla::SquiggleIndicator);
  m_editor.setIndicatorForegroundColor(kWarningColour, m_warningIndicator);
  m_noteIndicator = m_editor.indicatorDefine(QsciScintilla::SquiggleIndicator);
  m_editor.setIndicatorForegroundColor(kNoteColour, m_noteIndicator);

  m_typingPause->setSingleShot(true);
  m_typingPause->setInterval(kTypingPauseMs);
  // Starting a running timer restarts it: edits at 0, 300 and 600 ms lead to one check, at 1000
  // ms.
  connect(&m_editor, &QsciScintilla::textChanged, m_typingPause, qOverload<>(&QTimer::start));
  connect(m_typingPause, &QTimer::timeout, this, &ProgramChecking::checkNow);
  connect(m_checker, &BackgroundChecker::checked, this, &ProgramChecking::showFindings);
  connect(m_panel, &FindingsPanel::lineChosen, this, std::move(goToLine));
  // Gives the status bar its zero counts before the first check has answered.
  m_panel->showFindings({});
}

ProgramChecking::~ProgramChecking() = default;

void ProgramChecking::checkNow() {
  // A pause still running would otherwise check the same text a second time.
  m_typingPause->stop();
  m_checker->check(m_programBytes());
}

QStringList ProgramChecking::tipsAt(int line) const {
  QStringList tips;
  for (const Finding& finding : m_findings) {
    if (finding.line != line) continue;
    tips << (finding.severity == FindingSeverity::Note ? QStringLiteral("note: ")
                                                       : QStringLiteral("warning: ")) +
                QString::fromStdString(finding.text);
  }
  return tips;
}

// Removes only this class's two markers and two indicators, so marks with other numbers stay.
void ProgramChecking::clearMarks() {
  m_editor.markerDeleteAll(kWarningMarker);
  m_editor.markerDeleteAll(kNoteMarker);
  const int lastLine = qMax(0, m_editor.lines() - 1);
  // The range must reach the end of the last line's text, or an underline there would remain.
  const int lastIndex = m_editor.text(lastLine).size();
  m_editor.clearIndicatorRange(0, 0, lastLine, lastIndex, m_warningIndicator);
  m_editor.clearIndicatorRange(0, 0, lastLine, lastIndex, m_noteIndicator);
}

void ProgramChecking::showFindings(const std::vector<Finding>& findings) {
  m_findings = findings;
  clearMarks();
  for (const Finding& finding : m_findings) {
    const int line = finding.line - 1;
    // Findings count lines from 1, the editor from 0. One outside the present text gets no mark
    // but is still listed in the panel.
    if (line < 0 || line >= m_editor.lines()) continue;
    const bool note = finding.severity == FindingSeverity::Note;
    m_editor.markerAdd(line, note ? kNoteMarker : kWarningMarker);
    // The command itself, from its first character to the end of the line's text.
    const QString text = m_editor.text(line);
    // For "  AB 1\r\n" first becomes 2 and last goes from 8 to 6, so "AB 1" is underlined. On a
    // blank line first runs to the end, the two meet, and only the margin marker is set.
    int first = 0;
    while (first < text.size() && text[first].isSpace()) ++first;
    int last = static_cast<int>(text.size());
    while (last > first && (text[last - 1] == u'\n' || text[last - 1] == u'\r')) --last;
    if (last > first) {
      m_editor.fillIndicatorRange(line, first, line, last,
                                  note ? m_noteIndicator : m_warningIndicator);
    }
  }
  m_panel->showFindings(m_findings);
  // Sent last, so that receivers find the marks, the list and findings() in agreement.
  emit findingsShown();
}

}  // namespace qx::shell
