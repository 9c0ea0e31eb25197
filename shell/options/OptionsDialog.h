#pragma once

// The options dialog "Settings". Its controls are the live settings that the other windows read
// at the moment they need a value; config.ini only carries them from one run to the next.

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

// What the start-up settings ask of the main window. OptionsDialog::startUp calls these in the
// order declared, each only when its condition holds.
class StartupActions {
 public:
  virtual ~StartupActions() = default;

  // AutoLoad is ticked and AutoLoadFile names an existing file: load it as the program.
  virtual void loadProgram(const QString& path) = 0;
  // AutoSave is ticked: arm the auto-save timer with this interval and start it.
  virtual void startAutoSaveTimer(int intervalMs) = 0;
  // Always: the program editor's right-edge marker column.
  virtual void setRightEdgeColumn(int column) = 0;
  // AutoConnect is ticked: run the Connect command.
  virtual void connectLink() = 0;
};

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
  // `configFile` is the full path of config.ini. Builds the controls; startUp() fills them.
  explicit OptionsDialog(const QString& configFile, QWidget* parent = nullptr);

  // Creates config.ini when it is missing, loads the controls from it, writes the connection
  // keys back, then runs the start-up actions. A failed write is reported once through
  // writeFailed; the start-up goes on with the values in hand.
  void startUp(StartupActions& actions);

  // The controls as they stand at this moment. autoLoadFile is the one read at start-up or
  // stored since; an index is -1 when its list has no selection.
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
  // "Unable to write to " + the file's path, at most once per action; the main window shows it.
  void writeFailed(const QString& message);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void createControls();
  void connectControls();
  void load(const settings::Options& options);
  void runStartupActions(StartupActions& actions);
  [[nodiscard]] settings::WriteResult saveConnectionSettings();
  void report(const settings::WriteResult& result);
  void saveDialogSettings();
  void storeDevicePath();
  void refreshSerialPorts();

  settings::ConfigFile m_file;
  std::string m_autoLoadFile;
  QString m_storedDevicePath;
  SerialPortSource m_serialPorts;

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
