/*
 * Gives QScintilla editors one look and moves their text in and out as lists of lines. Both set-up
 * functions begin with setUpCommon and then add what differs between them. installLexer can run at
 * any later time; it applies the fonts, the preview's black paper and the gutter width again,
 * because a lexer brings its own styles.
 */
#include "shell/window/EditorSetup.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include "shell/window/ProgramText.h"

namespace qx::shell {
namespace {

// QScintilla reads only point sizes; the designed pixel sizes are those of a 96 dpi screen.
QFont courierNew(int pixels) {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  // At 96 dpi, 13 px become 9.75 points and 11 px become 8.25, so a whole-number size would miss
  // both.
  font.setPointSizeF(pixels * 72.0 / 96.0);
  return font;
}

// Wide enough for the line count and one digit more, never fewer than four.
void fitLineNumberGutter(QsciScintilla& editor) {
  // Up to 999 lines the gutter stays four digits wide; 1000 lines have four digits and get five.
  // The zeros are measured in the margin's font, so that font is set before this runs.
  const int digits = QString::number(editor.lines()).size();
  editor.setMarginWidth(0, QString(qMax(4, digits + 1), u'0'));
}

void setUpCommon(QsciScintilla& editor) {
  editor.setUtf8(true);
  editor.setFont(editorFont());
  editor.setMarginsFont(gutterFont());
  editor.setMarginType(0, QsciScintilla::NumberMargin);
  editor.setMarginLineNumbers(0, true);
  editor.setMarginWidth(1, 0);
  fitLineNumberGutter(editor);
  // The editor is also the connection's context, so the captured reference is not used once the
  // editor is gone.
  QObject::connect(&editor, &QsciScintilla::linesChanged, &editor,
                   [&editor] { fitLineNumberGutter(editor); });
  editor.setEolMode(QsciScintilla::EolUnix);
  editor.setTabWidth(4);
  editor.setIndentationsUseTabs(true);
  editor.setWrapMode(QsciScintilla::WrapNone);
  // The horizontal scroll bar follows the longest line instead of a fixed 2000 pixels.
  editor.SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTH, 1);
  editor.SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTHTRACKING, true);
}

}  // namespace

QFont editorFont() { return courierNew(13); }
QFont gutterFont() { return courierNew(11); }

void setUpProgramEditor(QsciScintilla& editor) {
  setUpCommon(editor);
  editor.setObjectName(QStringLiteral("ProgramEdit"));
  editor.setTabIndents(false);
  editor.setEdgeMode(QsciScintilla::EdgeLine);
  editor.setEdgeColumn(50);
}

void setUpPreviewEditor(QsciScintilla& editor) {
  setUpCommon(editor);
  editor.setReadOnly(true);
  editor.setEdgeMode(QsciScintilla::EdgeNone);
  editor.setPaper(Qt::black);
  editor.setColor(Qt::white);
  editor.setCaretForegroundColor(Qt::white);
}

void installLexer(QsciScintilla& editor, QsciLexer* lexer, EditorKind kind) {
  QsciLexer* previous = editor.lexer();
  if (lexer) {
    lexer->setParent(&editor);
    lexer->setDefaultFont(editorFont());
    // Style -1 stands for all the lexer's styles.
    lexer->setFont(editorFont(), -1);
    if (kind == EditorKind::Preview) {
      lexer->setDefaultPaper(Qt::black);
      lexer->setPaper(Qt::black, -1);
    }
  }
  editor.setLexer(lexer);
  // Only a lexer owned by this editor is deleted, and only after the editor has let go of it.
  // Installing the same lexer again keeps it.
  if (previous && previous != lexer && previous->parent() == &editor) previous->deleteLater();
  if (!lexer) {
    // Without a highlighter the editor falls back to its own font and colours.
    editor.setFont(editorFont());
    if (kind == EditorKind::Preview) {
      editor.setPaper(Qt::black);
      editor.setColor(Qt::white);
    }
  }
  editor.setMarginsFont(gutterFont());
  fitLineNumberGutter(editor);
}

void setEditorLines(QsciScintilla& editor, const QStringList& lines) {
  const bool readOnly = editor.isReadOnly();
  editor.setReadOnly(false);
  editor.setText(lines.join(u'\n'));
  editor.setReadOnly(readOnly);
  // This also makes the new text count as unmodified.
  editor.SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
}

QStringList editorLines(const QsciScintilla& editor) { return splitLines(editor.text()); }

}  // namespace qx::shell
