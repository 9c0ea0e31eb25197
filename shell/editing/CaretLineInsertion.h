#pragma once

// Putting a command in front of the line that holds an editor's caret.

class QsciScintilla;
class QString;

namespace qx::shell {

// Inserts `text` at the start of the caret line, whatever the caret's column. The caret keeps
// its line and column, and no line is added (an empty editor's one line is the caret line).
void insertBeforeCaretLine(QsciScintilla* editor, const QString& text);

}  // namespace qx::shell
