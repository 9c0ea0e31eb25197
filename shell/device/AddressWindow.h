#pragma once

// `TFAdres`, the change-address window: the module's old and new address chosen from two lists.
// OK asks for the change; whoever sends it hides the window once the command has gone out.

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace qx::shell {

class AddressWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit AddressWindow(QWidget* parent = nullptr);

  // Shown first centred on `window`; afterwards where the user left it.
  void setCentreOn(QWidget* window) { m_centreOn = window; }

  int oldAddress() const;
  int newAddress() const;
  QComboBox* oldAddressList() const { return m_oldAddress; }
  QComboBox* newAddressList() const { return m_newAddress; }
  QPushButton* okButton() const { return m_okButton; }
  QPushButton* cancelButton() const { return m_cancelButton; }

 signals:
  // OK: the module at `oldAddress` is to take `newAddress` (equal values included; the receiver
  // refuses them).
  void changeRequested(int oldAddress, int newAddress);

 protected:
  void showEvent(QShowEvent* event) override;
  // Esc closes the window as Cancel does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* m_oldLabel = nullptr;
  QLabel* m_newLabel = nullptr;
  QComboBox* m_oldAddress = nullptr;
  QComboBox* m_newAddress = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QPushButton* m_okButton = nullptr;
  QPointer<QWidget> m_centreOn;
  bool m_placed = false;
};

}  // namespace qx::shell
