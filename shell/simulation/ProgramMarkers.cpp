/*
 * Marks in an editor's symbol margin the lines that modules stand on and the breakpoints, and
 * names those modules in a tool tip. showLines() stores the lines that tipAt() later searches; a
 * click in the margin goes through toggleBreakpoint(), which changes the set and its marker
 * together and then emits breakpointsChanged(). Lines count from 1 here and from 0 in the editor,
 * hence the steps of 1 wherever the two meet.
 */
#include "shell/simulation/ProgramMarkers.h"

#include <Qsci/qsciscintilla.h>

#include <QHelpEvent>
#include <QToolTip>

namespace qx::shell {

namespace {

constexpr int kSymbolMarginWidth = 14;

}  // namespace

ProgramMarkers::ProgramMarkers(QsciScintilla* editor, QObject* parent)
    : QObject(parent), m_editor(editor) {
  // The application gives the editor its symbol margin; a bare editor gets one here.
  if (m_editor->marginWidth(kSymbolMargin) == 0) {
    m_editor->setMarginType(kSymbolMargin, QsciScintilla::SymbolMargin);
    m_editor->setMarginWidth(kSymbolMargin, kSymbolMarginWidth);
  }
  // The editor emits marginClicked only for a margin made sensitive.
  m_editor->setMarginSensitivity(kSymbolMargin, true);
  m_editor->markerDefine(QsciScintilla::RightArrow, kCurrentLineMarker);
  m_editor->setMarkerBackgroundColor(QColor(40, 160, 60), kCurrentLineMarker);
  m_editor->setMarkerForegroundColor(QColor(0, 90, 20), kCurrentLineMarker);
  m_editor->markerDefine(QsciScintilla::Circle, kBreakpointMarker);
  m_editor->setMarkerBackgroundColor(QColor(150, 0, 150), kBreakpointMarker);
  m_editor->setMarkerForegroundColor(QColor(90, 0, 90), kBreakpointMarker);
  connect(m_editor, &QsciScintilla::marginClicked, this,
          [this](int margin, int line, Qt::KeyboardModifiers) {
            if (margin == kSymbolMargin) toggleBreakpoint(line + 1);
          });
  // Tool tip events reach the viewport, the widget under the mouse, rather than the editor around
  // it.
  m_editor->viewport()->installEventFilter(this);
}

ProgramMarkers::~ProgramMarkers() {
  // The editor may be gone first; then there is nothing left to undo.
  if (!m_editor) return;
  m_editor->viewport()->removeEventFilter(this);
  m_editor->markerDeleteAll(kCurrentLineMarker);
  m_editor->markerDeleteAll(kBreakpointMarker);
}

void ProgramMarkers::showLines(const std::array<std::int32_t, kModuleCount>& lines) {
  // Equal lines leave the markers as they are, so repeated calls cost no redrawing while no module
  // moves on.
  if (lines == m_lines) return;
  m_lines = lines;
  m_editor->markerDeleteAll(kCurrentLineMarker);
  for (const std::int32_t line : m_lines) {
    if (line > 0) m_editor->markerAdd(line - 1, kCurrentLineMarker);
  }
}

// The empty braces make an array of zeros, and 0 stands for no line.
void ProgramMarkers::clearLines() { showLines({}); }

QString ProgramMarkers::tipAt(int line) const {
  QStringList modules;
  for (int module = 0; module < kModuleCount; ++module) {
    if (line > 0 && m_lines[static_cast<std::size_t>(module)] == line) {
      modules << tr("module %1").arg(module);
    }
  }
  return modules.join(QStringLiteral(", "));
}

bool ProgramMarkers::isCommandLine(int line) const {
  if (line < 1 || line > m_editor->lines()) return false;
  const QString text = m_editor->text(line - 1).trimmed();
  // Comments begin with "%", named parameters with "#"; a command is a name and a bracket.
  return !text.isEmpty() && !text.startsWith(u'%') && !text.startsWith(u'#') && text.contains(u'(');
}

bool ProgramMarkers::toggleBreakpoint(int line) {
  // Removal comes first and does not ask for a command, so a breakpoint can still be taken off
  // after its line was edited into a comment.
  if (m_breakpoints.erase(line) != 0) {
    m_editor->markerDelete(line - 1, kBreakpointMarker);
  } else {
    if (!isCommandLine(line)) return false;
    m_breakpoints.insert(line);
    m_editor->markerAdd(line - 1, kBreakpointMarker);
  }
  emit breakpointsChanged();
  return true;
}

bool ProgramMarkers::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
  const auto* help = static_cast<QHelpEvent*>(event);
  int marginsWidth = 0;
  // Adds up the margins up to and including the symbol margin. With a sum of 44, a tip at x = 43
  // is looked up here and one at x = 44 is passed on.
  for (int margin = 0; margin <= kSymbolMargin; ++margin) {
    marginsWidth += m_editor->marginWidth(margin);
  }
  if (help->pos().x() >= marginsWidth) return QObject::eventFilter(watched, event);
  const long position = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT,
                                                static_cast<unsigned long>(help->pos().x()),
                                                static_cast<long>(help->pos().y()));
  const int line = static_cast<int>(m_editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                                            static_cast<unsigned long>(position))) +
                   1;
  const QString tip = tipAt(line);
  // A line no module stands on keeps the margin's other tool tips (the compile's error marks).
  if (tip.isEmpty()) return QObject::eventFilter(watched, event);
  QToolTip::showText(help->globalPos(), tip, m_editor->viewport());
  return true;
}

}  // namespace qx::shell
