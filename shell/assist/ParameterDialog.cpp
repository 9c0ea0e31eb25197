/*
 * Builds one fixed-size tool window with four label and edit box pairs and reuses it for each
 * command. prepare() fills it from the command's catalogue row and help, showing only as many
 * pairs as there are parameters. Between prepare() and accept() the widgets themselves hold the
 * state: commandText() reads the command's name back from the group box title and the arguments
 * from the boxes that are not hidden.
 */
#include "shell/assist/ParameterDialog.h"

#include <Qsci/qsciscintilla.h>

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <string>
#include <vector>

#include "help/CommandHelp.h"
#include "shell/editing/CaretLineInsertion.h"

namespace qx::shell {

namespace {

// The view carries its own length and need not end in a zero, so the size is passed along.
QString fromCore(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* unitsNote(std::string_view text, const QRect& place, QWidget* parent) {
  auto* note = new QLabel(fromCore(text), parent);
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  note->setGeometry(place);
  return note;
}

}  // namespace

ParameterDialog::ParameterDialog(QsciScintilla* editor, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_editor(editor) {
  setObjectName(QStringLiteral("TFCommand"));
  setWindowTitle(QStringLiteral("Komendy"));
  setFixedSize(316, 313);
  // The designed window font, 11-pixel sans serif: the longest label fits its 289 px box.
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  // Set before the labels are made, as their heights are measured below from the font they
  // inherit.
  setFont(font);

  m_group = new QGroupBox(this);
  m_group->setObjectName(QStringLiteral("GroupBox"));
  m_group->setGeometry(0, 0, 313, 201);
  for (int i = 0; i < 4; ++i) {
    // The boxes start at 40, 80, 120 and 160; the last ends at 181, inside the 201 px group box.
    const int top = 40 + 40 * i;
    m_edits[i] = new QLineEdit(m_group);
    m_edits[i]->setObjectName(QStringLiteral("param%1").arg(i + 1));
    m_edits[i]->setGeometry(16, top, 289, 21);
    m_labels[i] = new QLabel(m_group);
    m_labels[i]->setObjectName(QStringLiteral("param%1Label").arg(i + 1));
    m_labels[i]->setBuddy(m_edits[i]);
    const int height = m_labels[i]->fontMetrics().height();
    m_labels[i]->setGeometry(16, top - 3 - height, 293, height);  // 3 px above its box
  }

  auto* cancelButton = new QPushButton(QStringLiteral("&Anuluj"), this);
  cancelButton->setObjectName(QStringLiteral("CanelButton"));
  cancelButton->setGeometry(160, 207, 75, 25);
  auto* okButton = new QPushButton(QStringLiteral("&Ok"), this);
  okButton->setObjectName(QStringLiteral("OkButton"));
  okButton->setGeometry(240, 207, 75, 25);
  unitsNote(kLinearUnitsNote, QRect(8, 238, 300, 34), this);
  unitsNote(kRotaryUnitsNote, QRect(8, 274, 300, 34), this);

  connect(okButton, &QPushButton::clicked, this, &ParameterDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &ParameterDialog::cancel);
}

// A tool window has no dialog's default button: Enter presses OK and Esc closes, as in a
// dialog. The edit boxes leave both keys to their window.
void ParameterDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      accept();
      return;
    case Qt::Key_Escape:
      cancel();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

// `id` indexes both tables directly, so it must be a row of each, and the row may have at most
// four parameters.
void ParameterDialog::prepare(std::uint8_t id) {
  const CatalogueRow& command = commandCatalogue()[id];
  const CommandHelp& help = commandHelp()[id];
  m_group->setTitle(fromCore(command.name));
  for (int i = 0; i < 4; ++i) {
    m_labels[i]->hide();
    m_edits[i]->hide();
  }
  // With two parameters, boxes 0 and 1 are shown; boxes 2 and 3 stay hidden and may keep old text,
  // which commandText() skips.
  for (int i = 0; i < command.paramCount; ++i) {
    m_edits[i]->clear();
    m_labels[i]->clear();
    m_labels[i]->show();
    m_edits[i]->show();
  }
  // The first parameter has one label for all commands, so the help holds only the other three:
  // box 3 takes dialogLabels[2].
  m_labels[0]->setText(fromCore(kAddressLabel));
  for (int i = 1; i < 4; ++i) m_labels[i]->setText(fromCore(help.dialogLabels[i - 1]));

  if (!m_placed && m_editor != nullptr) {
    // First shown centred on the main window; afterwards where the user left it.
    QRect frame = geometry();
    frame.moveCenter(m_editor->window()->geometry().center());
    move(frame.topLeft());
    m_placed = true;
  }
  // Comes before windowHandle() is asked for, as the native window may not exist until the first
  // show.
  show();
  raise();
  // activateWindow() does nothing for a tool window whose owner is active.
  if (QWindow* handle = windowHandle()) handle->requestActivate();
  m_edits[0]->setFocus();
}

QString ParameterDialog::commandText() const {
  std::vector<std::string> arguments;
  for (const QLineEdit* edit : m_edits) {
    // isHidden() tells of the box's own state, so the result is the same while the whole dialog is
    // hidden. A shown but empty box still gives an empty argument, which keeps the later ones in
    // position.
    if (!edit->isHidden()) arguments.push_back(edit->text().toStdString());
  }
  return QString::fromStdString(commandCall(m_group->title().toStdString(), arguments));
}

// Needs an editor, while prepare() also works without one. The dialog is not modal, so the caret
// may have moved since prepare().
void ParameterDialog::accept() {
  insertBeforeCaretLine(m_editor, commandText());
  m_editor->setFocus();
  hide();
}

void ParameterDialog::cancel() { hide(); }

}  // namespace qx::shell
