/*
 * Builds the settings dialog at fixed positions and translates between its controls and a
 * settings::Options value. setSettings() fills the controls from a value, and settings() reads
 * them back on top of the value last given. User edits travel out as signals carrying a fresh
 * settings() result: settingsEdited for each change, and connectionChanged, deviceEntered and
 * okPressed for the steps that ask for more. m_loading silences settingsEdited while setSettings()
 * runs. The device list is refilled from a replaceable source whenever the dialog is shown or the
 * list opens.
 */
#include "shell/options/OptionsDialog.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <utility>

#include "link/Link.h"
#include "serial/SerialDriver.h"
#include "shell/installation/FileNames.h"
#include "shell/installation/Version.h"

namespace qx::shell {

namespace {

// The width is the group boxes plus equal margins: 7 + 273 + 7 = 287.
constexpr int kClientWidth = 287;
constexpr int kClientHeight = 575;
constexpr int kGroupLeft = 7;
constexpr int kGroupWidth = 273;

// The device list is read anew each time it opens, so a converter plugged in meanwhile shows.
class SerialPortBox final : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // May stay empty, in which case the popup opens with the entries it has.
  std::function<void()> beforePopup;

  void showPopup() override {
    if (beforePopup) beforePopup();
    QComboBox::showPopup();
  }
};

// Returns the widget under its own type, so creation, naming and placing fit in one expression.
// The geometry is relative to the parent given to the widget's constructor, which also owns it.
template <typename Widget>
Widget* place(Widget* widget, const char* name, QRect geometry) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(geometry);
  return widget;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption, QRect geometry) {
  return place(new QCheckBox(QString::fromLatin1(caption), parent), name, geometry);
}

QGroupBox* groupBox(QWidget* parent, const char* name, const char* caption, int top, int height) {
  return place(new QGroupBox(QString::fromLatin1(caption), parent), name,
               QRect(kGroupLeft, top, kGroupWidth, height));
}

QComboBox* dropDownList(QWidget* parent, const char* name, QRect geometry,
                        const QStringList& items) {
  auto* list = place(new QComboBox(parent), name, geometry);
  list->addItems(items);
  // Filling an empty combo box selects its first item; this clears that, so nothing appears chosen
  // until setSettings() supplies an index.
  list->setCurrentIndex(-1);
  return list;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
  return place(new QLabel(caption, parent), name, geometry);
}

// __DATE__ is the day this source file was compiled, so an incremental build that leaves it alone
// keeps the earlier date.
QString versionText() {
  return localeVersionText() + QStringLiteral("     [") + QString::fromLatin1(__DATE__) +
         QStringLiteral("]");
}

}  // namespace

QList<SerialPortEntry> systemSerialPorts() {
  QList<SerialPortEntry> ports;
  for (const serial::PortEntry& port : serial::serialPorts()) {
    ports.append({port.location, port.description});
  }
  return ports;
}

OptionsDialog::OptionsDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_serialPorts(systemSerialPorts) {
  setObjectName(QStringLiteral("TFOptions"));
  setWindowTitle(QStringLiteral("Settings"));
  setModal(false);
  setFixedSize(kClientWidth, kClientHeight);
  // The fixed places suit an 8-point font of Arial's width (Liberation Sans on Linux); a wider
  // default sans would cut the captions off.
  QFont designFont(font());
  designFont.setFamilies({QStringLiteral("Arial")});
  designFont.setPointSize(8);
  setFont(designFont);
  // The controls must exist before they are connected, and setting their starting state while
  // nothing is connected announces no edit.
  createControls();
  connectControls();
}

void OptionsDialog::createControls() {
  auto* debugFiles = groupBox(this, "GroupBox2", "Debug files", 4, 86);
  m_logParameters =
      checkBox(debugFiles, "LogParam", "Create a file with paramatrami", {12, 18, 250, 20});
  m_logFunctions =
      checkBox(debugFiles, "LogFunc", "Create a file with the functions", {12, 40, 250, 20});
  m_debugFile =
      checkBox(debugFiles, "DebugFile", "Create a file with a preview program", {12, 62, 250, 20});

  auto* files = groupBox(this, "GroupBox1", "Read/Write Files", 94, 94);
  m_autoSave = checkBox(files, "AutoSave", "Automatically save program", {12, 21, 162, 20});
  QStringList intervals;
  for (const auto& interval : settings::autoSaveIntervals()) {
    // The length is passed along because the text comes as a pointer and size, which need not end
    // in a zero byte.
    intervals << QString::fromLatin1(interval.listText.data(),
                                     static_cast<qsizetype>(interval.listText.size()));
  }
  // The position in this list is what autoSaveIndex stores, so the items must keep the order of
  // autoSaveIntervals().
  m_autoSaveTime = dropDownList(files, "AutoSaveTime", {176, 20, 87, 22}, intervals);
  m_saveBeforeCompile =
      checkBox(files, "SaveCompilation", "Save the program before compilation", {12, 45, 250, 20});
  m_autoLoad = checkBox(files, "AutoLoad", "Automatically load program", {12, 67, 250, 20});

  auto* editor = groupBox(this, "GroupBox3", "Editor", 192, 52);
  label(editor, "Label1", QStringLiteral("Comment line"), {12, 22, 150, 20});
  QStringList columns;
  // The bound is inclusive and counting starts at 0, so an item's index equals its column number.
  for (int column = 0; column <= settings::kLastCommentColumn; ++column) {
    columns << QString::number(column) + QLatin1Char('\t');
  }
  m_commentLine = dropDownList(editor, "CommentLine", {176, 20, 87, 22}, columns);

  auto* addCommand = groupBox(this, "GroupBox5", "Add command", 248, 52);
  // insertionModeIndex is the position in this list; reordering the captions would change what a
  // stored setting means.
  m_commandHelp = dropDownList(
      addCommand, "CommandHelp", {12, 20, 250, 22},
      {QStringLiteral("Insert a blank command"), QStringLiteral("Insert command with commas"),
       QStringLiteral("Insert completed commands")});
  // Catches a caption added or removed without its mode, in debug builds only.
  Q_ASSERT(m_commandHelp->count() == settings::kInsertionModeCount);

  auto* connection = groupBox(this, "GroupBox4", "Connection", 304, 178);
  m_autoConnect =
      checkBox(connection, "AutoConnect", "Automatically connect on startup", {12, 20, 250, 20});
  // A box of its own inside "Connection", so that setConnectionBoxEnabled() can switch off the
  // connection details while "AutoConnect" stays usable.
  m_connectionBox = place(new QGroupBox(QStringLiteral("Connection type"), connection), "BoxCon",
                          {8, 44, 257, 126});
  m_usbConverter =
      place(new QRadioButton(QStringLiteral("Harnel (USB <->RS485 Converter)"), m_connectionBox),
            "con_usb", {10, 20, 237, 20});
  m_serialCable = place(new QRadioButton(QStringLiteral("Port COM (FTDI)"), m_connectionBox),
                        "con_rs", {10, 42, 150, 20});
  // The explicit group keeps the two buttons exclusive and lets setSettings() lift that rule for a
  // moment.
  m_connectionType = new QButtonGroup(this);
  m_connectionType->addButton(m_usbConverter);
  m_connectionType->addButton(m_serialCable);
  m_serialCable->setChecked(true);
  QStringList comPorts;
  // The names start at 1 but the indexes at 0, so COM1 is stored as comPortIndex 0.
  for (int port = 1; port <= settings::kComPortCount; ++port)
    comPorts << QStringLiteral("COM%1").arg(port);
  // Kept for the file only: the link never opens a COM port by number.
  m_comPort = dropDownList(m_connectionBox, "con_com", {170, 41, 77, 22}, comPorts);
  m_comPort->hide();
  label(m_connectionBox, "Label2", QStringLiteral("Baudrate"), {10, 68, 66, 20});
  QStringList bauds;
  // baudIndex is a position in supportedBaudRates(), not the rate itself.
  for (const std::uint32_t baud : link::supportedBaudRates()) bauds << QString::number(baud);
  m_baudRate = dropDownList(m_connectionBox, "con_br", {80, 67, 167, 22}, bauds);
  label(m_connectionBox, "DeviceLabel", QStringLiteral("Device"), {10, 95, 66, 20});
  auto* device = place(new SerialPortBox(m_connectionBox), "con_device", {80, 94, 167, 22});
  device->setEditable(true);
  // Without this, pressing Enter would add the typed path to the list as a new item.
  device->setInsertPolicy(QComboBox::NoInsert);
  device->lineEdit()->setPlaceholderText(QStringLiteral("search by description"));
  // Runs just before the popup appears, so the new entries are in place when it is laid out.
  device->beforePopup = [this] { refreshSerialPorts(); };
  m_device = device;

  auto* version = groupBox(this, "GroupBox6", "Program version", 486, 44);
  m_version = label(version, "ver", versionText(), {12, 18, 250, 20});

  m_cancelButton =
      place(new QPushButton(QStringLiteral("&Anuluj"), this), "CanelButton", {124, 540, 75, 25});
  m_okButton = place(new QPushButton(QStringLiteral("&Ok"), this), "OkButton", {205, 540, 75, 25});
  // Enter presses OK wherever the keyboard is, the device box included (its path is finished
  // first), as in any dialog; not the button that has the focus.
  m_cancelButton->setAutoDefault(false);
  // Push buttons in a dialog are auto-default from the start, and a focused one would take Enter
  // over from the default button.
  m_okButton->setAutoDefault(false);
  m_okButton->setDefault(true);
}

void OptionsDialog::connectControls() {
  // The values are read at the moment of the click; closing the dialog is not done here.
  connect(m_okButton, &QPushButton::clicked, this, [this] { emit okPressed(settings()); });
  connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::hide);
  // Only what the user does asks for a write: setSettings fills the controls quietly.
  const auto connectionChanged = [this] { emit this->connectionChanged(settings()); };
  connect(m_usbConverter, &QRadioButton::clicked, this, connectionChanged);
  connect(m_serialCable, &QRadioButton::clicked, this, connectionChanged);
  connect(m_comPort, &QComboBox::activated, this, connectionChanged);
  connect(m_baudRate, &QComboBox::activated, this, connectionChanged);
  // Picking an item puts its whole text, description included, into the edit field. The item's
  // data holds the location alone, so it is put there before settings() reads the path:
  // "/dev/ttyUSB0  Converter" becomes "/dev/ttyUSB0".
  connect(m_device, &QComboBox::activated, this, [this](int index) {
    if (index >= 0) m_device->setEditText(m_device->itemData(index).toString());
    emit deviceEntered(settings());
  });
  // Covers a path typed by hand, which is reported when Enter is pressed or the field loses the
  // focus, not at each letter.
  connect(m_device->lineEdit(), &QLineEdit::editingFinished, this,
          [this] { emit deviceEntered(settings()); });

  // The value follows every control, before anything is written for it.
  for (QCheckBox* box : {m_logParameters, m_logFunctions, m_debugFile, m_autoSave,
                         m_saveBeforeCompile, m_autoLoad, m_autoConnect}) {
    // Qt emits toggled() before clicked(), and a direct connection runs inside the emit, so the
    // edit is announced before any handler of the click.
    connect(box, &QCheckBox::toggled, this, &OptionsDialog::announceEdit, Qt::DirectConnection);
  }
  for (QComboBox* list : {m_autoSaveTime, m_commentLine, m_commandHelp, m_comPort, m_baudRate}) {
    // currentIndexChanged() precedes activated() in the same way, so for the port and baud lists
    // settingsEdited goes out before connectionChanged.
    connect(list, &QComboBox::currentIndexChanged, this, &OptionsDialog::announceEdit);
  }
  // Switching from one radio button to the other toggles this one either way, so a switch is
  // announced once instead of twice.
  connect(m_usbConverter, &QRadioButton::toggled, this, &OptionsDialog::announceEdit);
  connect(m_device, &QComboBox::editTextChanged, this, &OptionsDialog::announceEdit);
}

void OptionsDialog::setSettings(const settings::Options& options) {
  // Setting the controls fires the same change signals as a user's edit, and halfway through,
  // settings() would mix old and new values. The flag mutes announceEdit() until the function is
  // left, by whatever way.
  const QScopedValueRollback loading(m_loading, true);
  // Kept whole so that fields without a control survive the round trip through settings().
  m_value = options;
  m_logParameters->setChecked(options.logParameters);
  m_logFunctions->setChecked(options.logFunctions);
  m_autoSave->setChecked(options.autoSave);
  m_autoSaveTime->setCurrentIndex(options.autoSaveIndex);  // outside the list: no selection
  m_autoLoad->setChecked(options.autoLoad);
  m_debugFile->setChecked(options.debugFile);
  m_saveBeforeCompile->setChecked(options.saveBeforeCompile);
  m_commentLine->setCurrentIndex(options.commentLineIndex);
  m_autoConnect->setChecked(options.autoConnect);
  m_commandHelp->setCurrentIndex(options.insertionModeIndex);
  // ConRS is applied after ConUsb: both set leaves con_rs, neither clears both.
  for (const auto& [button, checked] : {std::pair{m_usbConverter, options.usbConverter},
                                        std::pair{m_serialCable, options.serialCable}}) {
    // Checking a button makes the group uncheck the other, and unchecking one that is already off
    // changes nothing, so both cases can go straight through.
    if (checked || !button->isChecked()) {
      button->setChecked(checked);
    } else {
      // An exclusive group refuses to uncheck its checked button. With con_rs on and both options
      // false, the con_usb pass changes nothing, and this branch then clears con_rs, leaving
      // neither selected.
      m_connectionType->setExclusive(false);
      button->setChecked(false);
      m_connectionType->setExclusive(true);
    }
  }
  m_comPort->setCurrentIndex(options.comPortIndex);
  m_baudRate->setCurrentIndex(options.baudIndex);
  // The path is kept in the system's file name encoding and decoded for display; settings()
  // encodes it again.
  m_device->setEditText(fileNameFromBytes(options.devicePath));
}

// The one gate for settingsEdited: it sends the complete current value, not just the changed
// field.
void OptionsDialog::announceEdit() {
  if (!m_loading) emit settingsEdited(settings());
}

// Starts from the last value given to setSettings() and overwrites every field that has a control.
// A list without a selection gives -1, so whoever receives the result must expect that index.
settings::Options OptionsDialog::settings() const {
  settings::Options options = m_value;
  options.logParameters = m_logParameters->isChecked();
  options.logFunctions = m_logFunctions->isChecked();
  options.autoSave = m_autoSave->isChecked();
  options.autoSaveIndex = m_autoSaveTime->currentIndex();
  options.autoLoad = m_autoLoad->isChecked();
  options.debugFile = m_debugFile->isChecked();
  options.saveBeforeCompile = m_saveBeforeCompile->isChecked();
  options.commentLineIndex = m_commentLine->currentIndex();
  options.autoConnect = m_autoConnect->isChecked();
  options.insertionModeIndex = m_commandHelp->currentIndex();
  options.usbConverter = m_usbConverter->isChecked();
  options.serialCable = m_serialCable->isChecked();
  options.comPortIndex = m_comPort->currentIndex();
  options.baudIndex = m_baudRate->currentIndex();
  options.devicePath = fileNameBytes(devicePath());
  return options;
}

// Spaces around a typed or pasted path are dropped here, while the field itself keeps showing
// them.
QString OptionsDialog::devicePath() const { return m_device->currentText().trimmed(); }

void OptionsDialog::setConnectionBoxEnabled(bool enabled) { m_connectionBox->setEnabled(enabled); }

// The new source is first asked at the next refresh; entries already listed stay until then.
void OptionsDialog::setSerialPortSource(SerialPortSource source) {
  m_serialPorts = std::move(source);
}

// Replaces the list but keeps the text in the field, so a path that is no longer plugged in, or
// only half typed, is not lost.
void OptionsDialog::refreshSerialPorts() {
  const QString path = m_device->currentText();
  // Clearing and refilling changes the edit text several times; without the blocker each change
  // would be announced as a user's edit, as m_loading is not set here.
  const QSignalBlocker blocker(m_device);
  m_device->clear();
  for (const SerialPortEntry& port : m_serialPorts()) {
    // A port without a description shows its location alone, with no trailing spaces.
    const QString text = port.description.isEmpty()
                             ? port.location
                             : port.location + QStringLiteral("  ") + port.description;
    // The location travels as item data, which is what the activated handler puts into the field.
    m_device->addItem(text, port.location);
  }
  // The first item added to the empty box became current and filled the field. Clearing the
  // selection empties the field, so the saved text must be put back after it, not before.
  m_device->setCurrentIndex(-1);
  m_device->setEditText(path);
  // The descriptions are longer than the box; the open list shows them whole.
  m_device->view()->setMinimumWidth(m_device->view()->sizeHintForColumn(0) + 8);
}

// Refreshes before the dialog appears, so the list is current even if its popup is never opened.
void OptionsDialog::showEvent(QShowEvent* event) {
  refreshSerialPorts();
  QDialog::showEvent(event);
}

}  // namespace qx::shell
