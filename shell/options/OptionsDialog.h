#pragma once

// The options dialog "Settings": the editor of the application's settings value. Every change of
// a control yields the new value at once (settingsEdited), so that Cancel keeps the changes for
// the rest of the run. It neither reads nor writes config.ini: it says when its value is to be
// kept (a connection control changed, OK, the device entered) and its owner writes it.

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

#include "settings/Options.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qx::shell {

struct SerialPortEntry {
  QString location;     // e.g. /dev/ttyUSB0
  QString description;  // the USB product text
};
using SerialPortSource = std::function<QList<SerialPortEntry>()>;

// The serial ports the system lists now.
QList<SerialPortEntry> systemSerialPorts();

class OptionsDialog final : public QDialog {
  Q_OBJECT

 public:
  // Builds the controls; setSettings() fills them.
  explicit OptionsDialog(QWidget* parent = nullptr);

  // Shows `options` in the controls; settingsEdited stays quiet.
  void setSettings(const settings::Options& options);
  // The value last set, with what the controls hold now; an index is -1 when its list has no
  // selection.
  settings::Options settings() const;
  // The serial device to open instead of searching by description; empty: search.
  QString devicePath() const;

  // Group BoxCon, disabled while the link is up.
  void setConnectionBoxEnabled(bool enabled);

  // Where the device list comes from; systemSerialPorts() unless set.
  void setSerialPortSource(SerialPortSource source);

 signals:
  // The user changed a control (or the stored auto-load file changed): the whole new value.
  void settingsEdited(const qx::settings::Options& options);
  // A connection control changed: its keys are to be kept at once.
  void connectionChanged(const qx::settings::Options& options);
  // OK: the dialog's keys are to be kept; once they are, the owner hides the dialog.
  void okPressed(const qx::settings::Options& options);
  // The device entry is done (chosen from the list or typed).
  void deviceEntered(const qx::settings::Options& options);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void createControls();
  void connectControls();
  void announceEdit();
  void refreshSerialPorts();

  settings::Options m_value;
  SerialPortSource m_serialPorts;
  bool m_loading = false;  // setSettings is filling the controls

  QCheckBox* m_logParameters = nullptr;
  QCheckBox* m_logFunctions = nullptr;
  QCheckBox* m_debugFile = nullptr;
  QCheckBox* m_autoSave = nullptr;
  QComboBox* m_autoSaveTime = nullptr;
  QCheckBox* m_saveBeforeCompile = nullptr;
  QCheckBox* m_autoLoad = nullptr;
  QComboBox* m_commentLine = nullptr;
  QComboBox* m_commandHelp = nullptr;
  QCheckBox* m_autoConnect = nullptr;
  QGroupBox* m_connectionBox = nullptr;
  QRadioButton* m_usbConverter = nullptr;
  QRadioButton* m_serialCable = nullptr;
  QButtonGroup* m_connectionType = nullptr;
  QComboBox* m_comPort = nullptr;
  QComboBox* m_baudRate = nullptr;
  QComboBox* m_device = nullptr;
  QLabel* m_version = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QPushButton* m_okButton = nullptr;
};

}  // namespace qx::shell
