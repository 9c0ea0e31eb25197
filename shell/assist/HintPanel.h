#pragma once

// The hint panel "Podpowiedzi": a button pair per command. The name button shows the command's
// help (name, description, parameters, picture); the small button inserts the command into the
// editor by the insertion mode of the options.

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "compiler/Catalogue.h"
#include "help/CommandHelp.h"

class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QsciScintilla;

namespace qx::shell {

class CommandPicture;
class ParameterDialog;

class HintPanel : public QWidget {
  Q_OBJECT

 public:
  // `insertionMode` is read at each insertion: 0 blank command, 1 command with commas,
  // 2 completed command through `dialog`, anything else inserts nothing.
  HintPanel(QsciScintilla* editor, std::function<int()> insertionMode, ParameterDialog* dialog,
            QWidget* parent = nullptr);

 public slots:
  void showHelp(std::uint8_t id);
  void insertCommand(std::uint8_t id);

 private:
  QsciScintilla* m_editor = nullptr;
  std::function<int()> m_insertionMode;
  ParameterDialog* m_dialog = nullptr;
  QGroupBox* m_group = nullptr;
  QLabel* m_name = nullptr;
  QFrame* m_shape = nullptr;
  QPlainTextEdit* m_description = nullptr;
  QPlainTextEdit* m_parameters = nullptr;
  std::array<CommandPicture*, kPictureCount> m_pictures{};
};

}  // namespace qx::shell
