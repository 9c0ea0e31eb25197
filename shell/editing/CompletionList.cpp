/*
 * Offers the command list on Ctrl+Space and replaces the whole word at the caret with the chosen
 * entry. The event filter catches the key and calls open(), which sets up Scintilla's
 * autocompletion list and shows it. A pick comes back through onSelection(), which cancels
 * Scintilla's own insertion and leaves the replacement to choose(). m_listOpen links these steps,
 * so that selections from other lists in the same editor are left alone.
 */
#include "shell/editing/CompletionList.h"

#include <Qsci/qsciscintilla.h>

#include <QKeyEvent>
#include <string_view>

#include "help/CommandHelp.h"

namespace qx::shell {

namespace {

bool isOpenKey(const QKeyEvent* key) {
  // The keypad flag is ignored, but any further modifier, as in Ctrl+Shift+Space, makes it a
  // different key.
  return key->key() == Qt::Key_Space &&
         (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

struct CaretWord {
  long begin;  // document positions
  long end;
  long caret;
};

// The word at the caret by the completion list's own boundaries.
CaretWord caretWord(const QsciScintilla* editor) {
  const long caret = editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
  const long line = editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, caret);
  const long start = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
  const long end = editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
  const QByteArray text = editor->bytes(static_cast<int>(start), static_cast<int>(end));
  // bytes() ends with a terminating zero.
  const std::string_view view(text.constData(), static_cast<std::size_t>(end - start));
  // completionWord() works with offsets in the line, so the caret goes in relative to the line's
  // start and the start is added back to the result.
  const WordRange word = completionWord(view, static_cast<std::size_t>(caret - start));
  return {start + static_cast<long>(word.begin), start + static_cast<long>(word.end), caret};
}

}  // namespace

CompletionList::CompletionList(QsciScintilla* editor) : QObject(editor), m_editor(editor) {
  setObjectName(QStringLiteral("SynCompletionProposal1"));
  editor->installEventFilter(this);
  connect(editor, qOverload<const char*, int>(&QsciScintillaBase::SCN_AUTOCSELECTION), this,
          &CompletionList::onSelection);
  connect(editor, &QsciScintillaBase::SCN_AUTOCCANCELLED, this, [this] { m_listOpen = false; });
}

QStringList CompletionList::entries() {
  QStringList list;
  for (std::uint8_t id : completionOrder()) list << QString::fromStdString(completionEntry(id));
  return list;
}

void CompletionList::open() {
  const CaretWord word = caretWord(m_editor);
  // Scintilla separates entries by spaces unless told otherwise, which would break up an entry
  // that contains one.
  m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETSEPARATOR, static_cast<long>('\n'));
  // Shown in our order; Scintilla keeps a sorted copy to find the typed word.
  m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETORDER,
                          static_cast<long>(QsciScintillaBase::SC_ORDER_CUSTOM));
  m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETIGNORECASE, 1L);
  // The list stays open when the typed text matches no entry.
  m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETAUTOHIDE, 0L);
  // A single match is still shown as a list instead of being inserted at once.
  m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETCHOOSESINGLE, 0L);
  // Typing one of these characters closes the list without choosing.
  m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSTOPS, "()[]. ");
  m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETMAXHEIGHT, 8L);
  const QByteArray list = entries().join('\n').toLatin1();
  m_listOpen = true;
  // Scintilla wants the number of bytes already typed before the caret: a word beginning at 10
  // with the caret at 13 gives 3. The part after the caret plays no role in the matching.
  m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSHOW,
                          static_cast<uintptr_t>(word.caret - word.begin), list.constData());
}

// The word is looked up again here, so characters typed while the list was open are replaced too.
void CompletionList::choose(const QString& entry) {
  const CaretWord word = caretWord(m_editor);
  const QByteArray text = entry.toLatin1();
  m_editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE,
                          static_cast<unsigned long>(word.begin), word.end);
  m_editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<uintptr_t>(text.size()),
                          text.constData());
  // The caret lands behind the new text: a word at 10 replaced by 8 bytes puts it at 18, wherever
  // it stood in the old word.
  m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                          static_cast<unsigned long>(word.begin + text.size()));
}

void CompletionList::onSelection(const char* selection, int) {
  if (!m_listOpen) return;
  m_listOpen = false;
  // Scintilla would replace only the typed part; the whole word goes.
  const QString entry = QString::fromLatin1(selection);
  // The selection is copied before this call because its buffer belongs to the notification.
  // Cancelling inside the notification keeps Scintilla from inserting the entry itself.
  m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCCANCEL);
  choose(entry);
}

bool CompletionList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_editor) {
    if (event->type() == QEvent::ShortcutOverride && isOpenKey(static_cast<QKeyEvent*>(event))) {
      event->accept();  // the key is the editor's, not a window shortcut's
      return true;
    }
    // Returning true consumes the key press, so no space reaches the text.
    if (event->type() == QEvent::KeyPress && isOpenKey(static_cast<QKeyEvent*>(event))) {
      open();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qx::shell
