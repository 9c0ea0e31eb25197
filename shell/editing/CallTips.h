#pragma once

// Parameter help while a call is typed: after "Name(" the command's parameter line shows
// under the caret, the parameter being typed highlighted; it follows the caret and closes
// when the caret leaves the call.

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

class QsciScintilla;

namespace qx::shell {

class CallTips : public QObject {
  Q_OBJECT

 public:
  // Attaches to `editor`, which becomes the owner.
  explicit CallTips(QsciScintilla* editor);

  // What the tip shows now: empty when closed; -1 when the caret is past the last parameter.
  QString shownText() const { return m_shown ? m_text : QString(); }
  int highlightedParameter() const { return m_shown ? m_parameter : -1; }

 private:
  void follow(bool mayOpen);
  void close();

  QsciScintilla* m_editor = nullptr;
  bool m_shown = false;
  long m_callStart = -1;  // document position of the call's "("
  std::uint8_t m_id = 0;
  int m_parameter = -1;
  QString m_text;
};

}  // namespace qx::shell
