#pragma once

// The look of the program editor and of the seventeen read-only preview editors, and their
// text as lines.

#include <QFont>
#include <QStringList>

class QsciLexer;
class QsciScintilla;

namespace qx::shell {

QFont editorFont();  // Courier New, 13 px
QFont gutterFont();  // Courier New, 11 px; also the report pane's font

// Line-number gutter, tab width 4 with the Tab key inserting a tab, right-edge line, LF inside
// the editor whatever the file holds.
void setUpProgramEditor(QsciScintilla& editor);
// Read-only, black, white text, line numbers, no right edge.
void setUpPreviewEditor(QsciScintilla& editor);

// Gives a highlighter the editors' font, and for a preview editor the black paper; the
// highlighter's colours stay its own. The editor takes the lexer over.
enum class EditorKind { Program, Preview };
void installLexer(QsciScintilla& editor, QsciLexer* lexer, EditorKind kind);

// Replaces the whole text, also of a read-only editor, and forgets the undo history.
void setEditorLines(QsciScintilla& editor, const QStringList& lines);
// At least one line: an empty editor holds one empty line.
QStringList editorLines(const QsciScintilla& editor);

}  // namespace qx::shell
