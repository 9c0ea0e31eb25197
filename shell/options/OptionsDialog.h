#pragma once

// The options dialog "Settings": the editor of the application's settings value. Every change of
// a control yields the new value at once (settingsEdited), so that Cancel keeps the changes for
// the rest of the run; the dialog writes config.ini at its moments: the connection keys on each
// change, the dialog keys on OK, the device when its entry is done.

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <string>

#include "settings/ConfigFile.h"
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
  // `configFile` is the full path of config.ini. Builds the controls; setSettings() fills them.
  explicit OptionsDialog(const QString& configFile, QWidget* parent = nullptr);

  // The full path of the config.ini it writes.
  QString configFile() const;
  // Shows `options` in the controls; nothing is written and settingsEdited stays quiet.
  void setSettings(const settings::Options& options);
  // The value the controls hold. autoLoadFile is the one set or stored since; an index is -1
  // when its list has no selection.
  settings::Options settings() const;
  // The serial device to open instead of searching by description; empty: search.
  QString devicePath() const;

  // Group BoxCon, disabled while the link is up.
  void setConnectionBoxEnabled(bool enabled);

  // At exit: writes `programFile` to AutoLoadFile unless it is empty.
  void storeAutoLoadFile(const QString& programFile);

  // Where the device list comes from; systemSerialPorts() unless set.
  void setSerialPortSource(SerialPortSource source);

 signals:
  // The user changed a control (or the stored auto-load file changed): the whole new value.
  void settingsEdited(const qx::settings::Options& options);
  // "Unable to write to " + the file's path, at most once per action; the main window shows it.
  void writeFailed(const QString& message);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void createControls();
  void connectControls();
  void announceEdit();
  [[nodiscard]] settings::WriteResult saveConnectionSettings();
  void report(const settings::WriteResult& result);
  void saveDialogSettings();
  void storeDevicePath();
  void refreshSerialPorts();

  settings::ConfigFile m_file;
  std::string m_autoLoadFile;
  QString m_storedDevicePath;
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
