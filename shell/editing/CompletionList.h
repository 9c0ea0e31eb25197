#pragma once

// The completion list of the program editor: Ctrl+Space lists the 32 commands, the entry that
// matches the word at the caret selected; choosing one replaces that word.

#include <QObject>
#include <QStringList>

class QsciScintilla;

namespace qx::shell {

class CompletionList : public QObject {
  Q_OBJECT

 public:
  // Attaches to `editor`, which becomes the owner.
  explicit CompletionList(QsciScintilla* editor);

  static QStringList entries();

  // Opens the list at the caret.
  void open();

  // Puts `entry` in place of the word at the caret and moves the caret after it.
  void choose(const QString& entry);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onSelection(const char* selection, int position);

  QsciScintilla* m_editor = nullptr;
  bool m_listOpen = false;  // the editor's list is ours, not one of QScintilla's own
};

}  // namespace qx::shell
