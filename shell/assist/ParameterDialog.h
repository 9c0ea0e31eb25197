#pragma once

// The parameter dialog "Komendy": one edit box per parameter of a command, labelled with what
// the parameter means; OK puts the finished call in front of the editor's caret line.

#include <QWidget>
#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QsciScintilla;

namespace qx::shell {

class ParameterDialog : public QWidget {
  Q_OBJECT

 public:
  // A tool window that stays on top; `parent` is normally the main window, over which the
  // dialog is first centred.
  explicit ParameterDialog(QsciScintilla* editor, QWidget* parent = nullptr);

  // Clears and labels the edit boxes for command `id` and shows the dialog (not modal).
  void prepare(std::uint8_t id);

  // The call OK inserts: the command name and the shown boxes' texts, unchecked.
  QString commandText() const;

 public slots:
  void accept();  // inserts commandText(), gives the editor the focus and hides the dialog
  void cancel();  // hides the dialog

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QsciScintilla* m_editor = nullptr;
  QGroupBox* m_group = nullptr;
  std::array<QLabel*, 4> m_labels{};
  std::array<QLineEdit*, 4> m_edits{};
  bool m_placed = false;
};

}  // namespace qx::shell
