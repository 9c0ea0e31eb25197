/*
 * Shows a command's parameter line while its call is typed and moves the highlight with the caret.
 * Both editor signals lead to follow(), which reads the text from the line's start to the caret,
 * asks callAtCaret() for the enclosing call and shows, updates or closes the tip. Only a typed "("
 * or "," may open a tip; plain caret movement just follows one that is already shown.
 */
#include "shell/editing/CallTips.h"

#include <Qsci/qsciscintilla.h>

#include <string_view>

#include "help/CommandHelp.h"

namespace qx::shell {

CallTips::CallTips(QsciScintilla* editor) : QObject(editor), m_editor(editor) {
  connect(editor, &QsciScintillaBase::SCN_CHARADDED, this,
          [this](int character) { follow(character == '(' || character == ','); });
  connect(editor, &QsciScintilla::cursorPositionChanged, this, [this] { follow(false); });
}

void CallTips::follow(bool mayOpen) {
  if (!mayOpen && !m_shown) return;
  // Scintilla closes the tip itself on most keys.
  if (m_shown && m_editor->SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE) == 0) {
    // The flag is brought in line with the closed tip; a typed "(" or "," may then open it again
    // below.
    m_shown = false;
    if (!mayOpen) return;
  }
  const long caret = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
  const long line = m_editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, caret);
  const long start = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
  const QByteArray before = m_editor->bytes(static_cast<int>(start), static_cast<int>(caret));
  const auto call =
      callAtCaret(std::string_view(before.constData(), static_cast<std::size_t>(caret - start)));
  if (!call) {
    close();
    return;
  }

  const CallTip tip = callTip(call->id);
  // The tip's text and highlight are counted in the document's encoding.
  const QString text = QString::fromStdString(tip.text);
  const auto encode = [this](const QString& part) {
    return m_editor->isUtf8() ? part.toUtf8() : part.toLatin1();
  };
  const long callStart = start + static_cast<long>(call->openParen);
  // Typing arguments leaves the position of "(" unchanged, so an open tip is sent again only for
  // another call or command; otherwise just the highlight moves.
  if (!m_shown || callStart != m_callStart || call->id != m_id) {
    m_editor->SendScintilla(QsciScintillaBase::SCI_CALLTIPSHOW,
                            static_cast<uintptr_t>(callStart + 1), encode(text).constData());
    m_shown = true;
    m_callStart = callStart;
    m_id = call->id;
    m_text = text;
  }
  // With two spans, parameter 1 is highlighted, while parameter 2 becomes -1 and leaves the empty
  // range 0 to 0, which clears the highlight.
  m_parameter =
      call->parameter < static_cast<int>(tip.parameterSpans.size()) ? call->parameter : -1;
  long highlightBegin = 0;
  long highlightEnd = 0;
  if (m_parameter >= 0) {
    const auto [begin, end] = tip.parameterSpans[static_cast<std::size_t>(m_parameter)];
    const std::string_view all(tip.text);
    // Spans are byte offsets into UTF-8 text: with one two-byte letter before it, begin 5 becomes
    // 4 in a Latin-1 document.
    highlightBegin = encode(QString::fromUtf8(all.substr(0, begin))).size();
    highlightEnd =
        highlightBegin + encode(QString::fromUtf8(all.substr(begin, end - begin))).size();
  }
  m_editor->SendScintilla(QsciScintillaBase::SCI_CALLTIPSETHLT,
                          static_cast<unsigned long>(highlightBegin), highlightEnd);
}

void CallTips::close() {
  if (m_shown) m_editor->SendScintilla(QsciScintillaBase::SCI_CALLTIPCANCEL);
  m_shown = false;
  m_parameter = -1;
}

}  // namespace qx::shell
