/*
 * Asks the user which module addresses should answer and for a short message, by way of a grid of
 * check boxes and a line edit. ask() drives the whole exchange: it fills the widgets from an
 * initial choice, runs the dialog modally and, after OK, reads the widgets back into a new
 * SimulationChoice. The widgets themselves hold the state in between. OK stays disabled while no
 * box is ticked, so an accepted choice has at least one module.
 */
#include "shell/device/SimulatedModulesDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace qx::shell {

namespace {

constexpr int kColumns = 8;
constexpr int kMessageLength = 4;

}  // namespace

SimulatedModulesDialog::SimulatedModulesDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SimulatedModules"));
  setWindowTitle(QStringLiteral("Simulated modules"));

  auto* layout = new QVBoxLayout(this);
  auto* intro =
      new QLabel(QStringLiteral("The editor connects to modules simulated on this computer.\n"
                                "Which addresses answer on the simulated bus?"),
                 this);
  layout->addWidget(intro);

  auto* addresses = new QGroupBox(QStringLiteral("Module addresses"), this);
  auto* grid = new QGridLayout(addresses);
  for (int module = 0; module < static_cast<int>(m_moduleBoxes.size()); ++module) {
    auto* box = new QCheckBox(QString::number(module), addresses);
    box->setObjectName(QStringLiteral("sim%1").arg(module));
    // Fills the grid row by row: with eight columns, address 10 lands in row 1, column 2.
    grid->addWidget(box, module / kColumns, module % kColumns);
    connect(box, &QCheckBox::toggled, this, &SimulatedModulesDialog::updateOkButton);
    m_moduleBoxes[module] = box;
  }
  layout->addWidget(addresses);

  auto* messageRow = new QHBoxLayout;
  auto* messageLabel = new QLabel(QStringLiteral("Message of the first module:"), this);
  m_message = new QLineEdit(this);
  m_message->setObjectName(QStringLiteral("SimMessage"));
  m_message->setMaxLength(kMessageLength);
  m_message->setPlaceholderText(QStringLiteral("none"));
  // Module messages are one to four printable characters.
  m_message->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[ -~]{0,4}")), this));
  messageLabel->setBuddy(m_message);
  messageRow->addWidget(messageLabel);
  messageRow->addWidget(m_message);
  layout->addLayout(messageRow);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_okButton = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // No box has been toggled yet, so the button's first state must be set here, once m_okButton is
  // known.
  updateOkButton();
}

void SimulatedModulesDialog::setChoice(const SimulationChoice& choice) {
  for (QCheckBox* box : m_moduleBoxes) box->setChecked(false);
  // The boxes were all cleared first, so ticks of an earlier choice don't linger. An address
  // beyond the last box is skipped.
  for (const std::uint8_t module : choice.modules) {
    if (module < m_moduleBoxes.size()) m_moduleBoxes[module]->setChecked(true);
  }
  m_message->setText(choice.message);
}

// Walking the boxes by index yields the ascending order SimulationChoice promises, without
// duplicates: ticking 5 and then 2 gives {2, 5}.
SimulationChoice SimulatedModulesDialog::choice() const {
  SimulationChoice result;
  for (std::size_t module = 0; module < m_moduleBoxes.size(); ++module) {
    if (m_moduleBoxes[module]->isChecked()) {
      result.modules.push_back(static_cast<std::uint8_t>(module));
    }
  }
  result.message = m_message->text();
  return result;
}

void SimulatedModulesDialog::updateOkButton() {
  bool any = false;
  for (const QCheckBox* box : m_moduleBoxes) any = any || box->isChecked();
  m_okButton->setEnabled(any);
}

std::optional<SimulationChoice> SimulatedModulesDialog::ask(QWidget* owner,
                                                            const SimulationChoice& initial) {
  SimulatedModulesDialog dialog(owner);
  dialog.setChoice(initial);
  // Closing the window counts as Cancel, since QDialog then rejects.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.choice();
}

}  // namespace qx::shell
