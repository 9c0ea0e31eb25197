/*
 * Saves the caret's line and column, inserts at column 0, then restores them, as inserting may
 * shift the caret.
 */
#include "shell/editing/CaretLineInsertion.h"

#include <Qsci/qsciscintilla.h>

namespace qx::shell {

void insertBeforeCaretLine(QsciScintilla* editor, const QString& text) {
  int line = 0;
  int column = 0;
  editor->getCursorPosition(&line, &column);
  editor->insertAt(text, line, 0);
  editor->setCursorPosition(line, column);
}

}  // namespace qx::shell
