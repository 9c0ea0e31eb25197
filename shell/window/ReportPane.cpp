/*
 * Keeps a list of plain lines in a read-only text edit, one document block for each line. A
 * cleared document still has one block, so m_empty tells "no lines" from "one empty line", and the
 * methods that add, read or rewrite lines consult it. Edits go through cursors of their own, which
 * leaves the widget's visible cursor to showFirstError.
 */
#include "shell/window/ReportPane.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "shell/window/EditorSetup.h"

namespace qx::shell {

ReportPane::ReportPane(QWidget* parent) : QTextEdit(parent) {
  setObjectName(QStringLiteral("ErrorEdit"));
  setReadOnly(true);
  setLineWrapMode(QTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFont(gutterFont());
  document()->setDocumentMargin(2);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::white);
  colours.setColor(QPalette::Text, Qt::black);
  setPalette(colours);
}

void ReportPane::appendLine(const QString& line) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  // The first line goes into the block that is already there; a new block here would leave an
  // empty line on top.
  if (!m_empty) cursor.insertBlock();
  cursor.insertText(line);
  m_empty = false;
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ReportPane::replaceLastLine(const QString& line) {
  if (m_empty) {
    appendLine(line);
    return;
  }
  QTextCursor cursor(document()->lastBlock());
  // The selection stops before the block's end, so insertText replaces the text and the number of
  // lines stays the same.
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(line);
}

QString ReportPane::lineFromEnd(int back) const {
  if (m_empty) return {};
  QTextBlock block = document()->lastBlock();
  // Stepping back past the first line gives an invalid block, which ends the loop and yields an
  // empty text.
  for (int i = 0; i < back && block.isValid(); ++i) block = block.previous();
  return block.isValid() ? block.text() : QString();
}

bool ReportPane::replaceLineFromEnd(int back, const QString& line) {
  if (m_empty) return false;
  QTextBlock block = document()->lastBlock();
  for (int i = 0; i < back && block.isValid(); ++i) block = block.previous();
  if (!block.isValid()) return false;
  QTextCursor cursor(block);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(line);
  return true;
}

void ReportPane::insertBeforeLastLine(const QString& line) {
  if (m_empty) {
    appendLine(line);
    return;
  }
  QTextCursor cursor(document()->lastBlock());
  // The cursor stands at the start of the last line: "new" before "50%" makes "new50%", and the
  // block break then splits it into "new" and "50%".
  cursor.insertText(line);
  cursor.insertBlock();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ReportPane::clearLines() {
  // clear() leaves one empty block, so the flag has to be set with it.
  clear();
  m_empty = true;
}

QStringList ReportPane::lines() const {
  if (m_empty) return {};
  QStringList result;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    result.append(block.text());
  }
  return result;
}

bool ReportPane::showFirstError() {
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    if (!block.text().startsWith(QStringLiteral("[Error - line"))) continue;
    // To the end first, so that the error line comes to stand at the top of the pane.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    setTextCursor(QTextCursor(block));
    ensureCursorVisible();
    return true;
  }
  return false;
}

}  // namespace qx::shell
