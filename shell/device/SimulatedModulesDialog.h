#pragma once

// "Simulated modules": asks which module addresses answer on the simulated bus, and whether the
// first of them sends a module message now and then.

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "compiler/Model.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qx::shell {

struct SimulationChoice {
  std::vector<std::uint8_t> modules;  // ascending, at least one
  QString message;                    // 1 to 4 characters; empty: no module speaks unasked
};

class SimulatedModulesDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit SimulatedModulesDialog(QWidget* parent = nullptr);

  // Ticks the boxes of `choice` and fills its message.
  void setChoice(const SimulationChoice& choice);
  SimulationChoice choice() const;

  QCheckBox* moduleBox(int module) const { return m_moduleBoxes.at(module); }
  QLineEdit* messageEdit() const { return m_message; }
  QPushButton* okButton() const { return m_okButton; }

  // Runs the dialog modally from `initial`; nothing when it was cancelled.
  static std::optional<SimulationChoice> ask(QWidget* owner, const SimulationChoice& initial);

 private:
  void updateOkButton();

  std::array<QCheckBox*, kModuleCount> m_moduleBoxes{};
  QLineEdit* m_message = nullptr;
  QPushButton* m_okButton = nullptr;
};

#include "compiler/Model.h"

}  // namespace qx::shell
