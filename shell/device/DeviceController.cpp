/*
 * Joins the main window's device commands to the link: actions become calls on commands() or
 * host(), and what the link reports comes back as panel texts, report lines, prompts and signals.
 * Connect opens the simulated bus while that runs, and otherwise the device from the options;
 * m_simulatedLink remembers which, and decides the connection text and whether the jog group is
 * hidden again. A download first compiles, then needs a connection, and keeps Compile and Program
 * disabled until programmingFinished(). Whoever takes the link down must also call
 * leaveSimulatedLink(), or the window would still treat the next link as simulated.
 */
#include "shell/device/DeviceController.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

#include "link/DeviceTexts.h"
#include "serial/LocaleTexts.h"
#include "serial/SerialDriver.h"
#include "settings/Options.h"
#include "shell/device/AddressWindow.h"
#include "shell/window/MainWindow.h"
#include "shell/options/OptionsDialog.h"
#include "shell/window/Prompts.h"
#include "shell/window/ReportPane.h"
#include "shell/device/SimulatedBus.h"
#include "shell/device/TransmissionPreview.h"

namespace qx::shell {

namespace {

QString fromCore(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The return after the switch serves only a value outside the three named fields; it then lands in
// the message panel.
StatusPanel panelOf(link::StatusField field) {
  switch (field) {
    case link::StatusField::Message:
      return StatusPanel::Message;
    case link::StatusField::LinkState:
      return StatusPanel::Connection;
    case link::StatusField::ScanResult:
      return StatusPanel::Scan;
  }
  return StatusPanel::Message;
}

// The con_br rate, or nothing for an index outside the list: the converter keeps its rate.
std::optional<std::uint32_t> chosenBaudRate(const settings::Options& options) {
  const auto rates = link::supportedBaudRates();
  // Valid indices run from 0 to size() - 1. The negative case is tested on the signed value,
  // before the cast to an unsigned type.
  if (options.baudIndex < 0 || static_cast<std::size_t>(options.baudIndex) >= rates.size()) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(rates[static_cast<std::size_t>(options.baudIndex)]);
}

// Why Connect failed when the port itself had nothing to say: the device named in the options,
// or a converter with the description, is not there, or it took none of the settings.
std::string missingDeviceText(const QString& devicePath, link::ConnectionType type) {
  const std::string refused = ": it refused the connection settings";
  if (!devicePath.isEmpty()) {
    return devicePath.toStdString() +
           (QFileInfo::exists(devicePath) ? refused : ": no such device");
  }
  const std::string description(link::converterDescription(type));
  const std::vector<serial::PortEntry> ports = serial::serialPorts();
  const bool attached = std::any_of(ports.begin(), ports.end(), [&](const serial::PortEntry& port) {
    return port.description.toStdString() == description;
  });
  return "the converter \"" + description + "\"" + (attached ? refused : ": none is attached");
}

// Gives "1, 2, 5" for modules 1, 2 and 5, and an empty string for none. QString::number() takes
// the byte as an integer, so digits appear and not a character.
QString moduleList(const std::vector<std::uint8_t>& modules) {
  QStringList numbers;
  for (const std::uint8_t module : modules) numbers.append(QString::number(module));
  return numbers.join(QStringLiteral(", "));
}

}  // namespace

// The step box's palette is copied here, before setStepInvalid() can colour the box, so that the
// normal look can be brought back later.
DeviceController::DeviceController(MainWindow& window, OptionsDialog& options,
                                   TransmissionPreview& preview, AddressWindow& addressWindow,
                                   CompiledProgram& program, CompileFunction compile,
                                   QObject* parent)
    : DeviceHost(program, parent),
      m_window(window),
      m_options(options),
      m_preview(preview),
      m_addressWindow(addressWindow),
      m_program(program),
      m_compile(std::move(compile)),
      m_bus(new SimulatedBus(this)),
      m_stepPalette(window.stepBox()->palette()) {
  m_preview.setCentreOn(&m_window);
  m_addressWindow.setCentreOn(&m_window);
  commands().setDecimalSeparator(serial::currentLocaleTexts().decimalSeparator);
  connectLinkSignals();
  connectActions();
  addSimulationEntry();
  m_lastChoice.modules =
      storedSimulatedModules(m_window.storage().configFile, std::move(m_lastChoice.modules));
}

DeviceController::~DeviceController() {
  // The windows may already be on their way out: nothing is shown any more.
  QObject::disconnect(&host(), nullptr, this, nullptr);
  // The link is closed directly and not through disconnectLink(), which would reach the main
  // window by way of leaveSimulatedLink().
  link().disconnect();
  link().stopSupervision();
  m_bus->stop();
}

void DeviceController::connectLinkSignals() {
  serial::LinkHost& linkHost = host();
  connect(&linkHost, &serial::LinkHost::statusShown, this, &DeviceController::showPanelText);
  connect(&linkHost, &serial::LinkHost::connectionSettingsEnabled, this,
          [this](bool enabled) { m_options.setConnectionBoxEnabled(enabled); });
  connect(&linkHost, &serial::LinkHost::txLabel, this,
          [this](const QString& text) { m_preview.setTxLabel(text); });
  connect(&linkHost, &serial::LinkHost::rxLabel, this,
          [this](const QString& text) { m_preview.setRxLabel(text); });
  connect(&linkHost, &serial::LinkHost::previewLine, this,
          [this](const link::PreviewLine& line) { m_preview.appendTrafficLine(line); });
  connect(&linkHost, &serial::LinkHost::messageLine, this,
          [this](const QString& text) { m_preview.appendMessageLine(text); });

  // The preview's present choice is handed over once; the two connections below only carry later
  // changes. Without this the host would not learn the initial state until the user toggles it.
  linkHost.setTxListed(m_preview.isTxListed());
  linkHost.setRxListed(m_preview.isRxListed());
  connect(&m_preview, &TransmissionPreview::txListedChanged, this,
          [this](bool listed) { host().setTxListed(listed); });
  connect(&m_preview, &TransmissionPreview::rxListedChanged, this,
          [this](bool listed) { host().setRxListed(listed); });

  connect(m_bus, &SimulatedBus::problem, this, &DeviceController::showBusProblem);
  connect(m_bus, &SimulatedBus::ended, this, [this] {
    // Nothing answers on that port any more: a link still open on it goes down, and the next
    // Connect opens the device of the options.
    if (m_simulatedLink) host().disconnectLink();
    // Does nothing when the disconnect text has already passed through showPanelText(), which
    // clears the simulated state itself.
    leaveSimulatedLink();
    // Comes last, so that a message shown while disconnecting does not replace it.
    showBusProblem(QStringLiteral("the simulated bus stopped"));
  });
}

void DeviceController::showBusProblem(const QString& text) {
  m_window.setStatusText(StatusPanel::Message, QStringLiteral("Simulated bus: ") + text);
}

void DeviceController::connectActions() {
  const MainActions& a = m_window.actions();
  connect(a.connectLink, &QAction::triggered, this, &DeviceController::connectLink);
  connect(a.disconnectLink, &QAction::triggered, this, &DeviceController::disconnectLink);
  connect(a.program, &QAction::triggered, this, &DeviceController::programModules);
  connect(a.runProgram, &QAction::triggered, this, [this] { commands().runPrograms(); });
  connect(a.pauseProgram, &QAction::triggered, this, [this] { commands().pausePrograms(); });
  connect(a.stopProgram, &QAction::triggered, this, [this] { commands().stopPrograms(); });
  connect(a.searchDevices, &QAction::triggered, this, [this] { commands().scanBus(); });
  // The window opens only when the commands allow an address change. Raising it also brings a
  // window that is already open to the front.
  connect(a.changeAddress, &QAction::triggered, this, [this] {
    if (!commands().openAddressChange()) return;
    m_addressWindow.show();
    m_addressWindow.raise();
  });
  connect(&m_addressWindow, &AddressWindow::changeRequested, this,
          &DeviceController::changeAddress);
  connect(a.moveLeft, &QAction::triggered, this, [this] { move(false); });
  connect(a.moveRight, &QAction::triggered, this, [this] { move(true); });
  connect(a.goHome, &QAction::triggered, this, [this] { commands().goHome(); });
  // Reacts to every change of the text, typed or picked from the list, not only to a finished
  // entry.
  connect(m_window.stepBox(), &QComboBox::editTextChanged, this,
          [this] { commands().stepTextEdited(); });
  connect(&m_window, &MainWindow::moduleBoxClicked, this,
          [this] { commands().moduleBoxClicked(); });
  connect(&m_window, &MainWindow::closing, this, &DeviceController::shutDown);
}

// The action is made and connected even if the menu is not found; it is then just not listed
// there.
void DeviceController::addSimulationEntry() {
  m_simulatedModulesAction = new QAction(QStringLiteral("Simulated modules..."), this);
  m_simulatedModulesAction->setObjectName(QStringLiteral("SimulatedModules"));
  connect(m_simulatedModulesAction, &QAction::triggered, this, &DeviceController::simulateModules);
  // Beside Connect and Disconnect, which it stands in for.
  auto* menu = m_window.menuBar()->findChild<QMenu*>(QStringLiteral("Poczenie1"));
  if (menu == nullptr) return;
  const QList<QAction*> entries = menu->actions();
  // indexOf() gives -1 when Disconnect is not in this menu. With Disconnect at index 1 of three
  // entries, the new action goes before entry 2; when Disconnect is last or absent, `before` is
  // null and insertAction() appends.
  const qsizetype disconnect = entries.indexOf(m_window.actions().disconnectLink);
  QAction* before =
      disconnect >= 0 && disconnect + 1 < entries.size() ? entries[disconnect + 1] : nullptr;
  menu->insertAction(before, m_simulatedModulesAction);
}

void DeviceController::connectLink() {
  // Connecting twice is harmless: an open link stays as it is, so a caller who wants another
  // device must disconnect first.
  if (link().isConnected()) return;
  const settings::Options settings = m_options.settings();
  // A running simulated bus takes precedence over the device chosen in the options.
  const bool simulated = m_bus->isRunning();
  setDevicePath((simulated ? m_bus->devicePath() : m_options.devicePath()).toStdString());
  link::ConnectOptions options;
  options.connectionType =
      settings.usbConverter ? link::ConnectionType::Usb : link::ConnectionType::Rs;
  options.baudRate = chosenBaudRate(settings);
  // Set first, so that panel 2 says what kind of link came up.
  m_simulatedLink = simulated;
  // The outcome is not returned here; it is read from isConnected() below.
  host().connectLink(options);
  // Panel 0 keeps "Trying to connect"; the report pane says what stood in the way.
  const serial::SerialDriver& driver = host().driver();
  // The simulated mark was set before the attempt, so a failure has to take it back. The driver's
  // own explanation is preferred, and missingDeviceText() works one out only when the driver gives
  // none.
  if (!link().isConnected()) {
    leaveSimulatedLink();
    appendReportLine("Connection: cannot open " +
                     (driver.openProblem().empty()
                          ? missingDeviceText(m_options.devicePath(), options.connectionType)
                          : driver.openProblem()));
    return;
  }
  // Said once: it holds for every connection to that converter until it is mended.
  const serial::ReceiveLatency& latency = driver.receiveLatency();
  if (!latency.advice.empty() && !m_latencyAdviceShown) {
    m_latencyAdviceShown = true;
    appendReportLine("Connection: " + serial::describeLatency(latency));
  }
}

// The link closes while the bus still runs, so its port does not vanish under an open link.
// Stopping the bus also makes the next Connect use the device from the options.
void DeviceController::disconnectLink() {
  host().disconnectLink();
  leaveSimulatedLink();
  m_bus->stop();
}

// Runs when the main window is closing but still exists, so unlike the destructor it may still
// change the window through leaveSimulatedLink().
void DeviceController::shutDown() {
  link().disconnect();
  link().stopSupervision();
  leaveSimulatedLink();
  m_bus->stop();
}

// The compile comes first and must succeed; only then is the connection demanded. Either refusal
// returns before the progress bar or the commands are touched.
void DeviceController::programModules() {
  if (!m_compile || !m_compile()) return;
  if (!commands().requireConnection()) return;
  // Counts the records of the ticked modules as the bar's maximum, each module capped at
  // kRecordsPerModule. Two ticked modules with 10 and 20 records, both under the cap, give 30;
  // unticked ones add nothing.
  std::uint32_t total = 0;
  for (int module = 0; module < qx::kModuleCount; ++module) {
    if (isModuleSelected(module)) {
      total += std::min<std::uint32_t>(m_program.moduleRecordCount[module], kRecordsPerModule);
    }
  }
  m_recordsSent = 0;
  // With no records to send the maximum is still 1, so the range is never empty.
  m_window.setProgressRange(static_cast<int>(std::max<std::uint32_t>(total, 1)));
  m_window.setProgress(0);
  // Read again for each download, so the date, time and decimal separator are those in force now
  // and not those at construction.
  const listings::LocaleTexts locale = serial::currentLocaleTexts();
  commands().setDecimalSeparator(locale.decimalSeparator);
  // The download may already be over when this returns. The state is therefore asked for
  // afterwards, and the commands are disabled only if one is really in progress; otherwise nothing
  // later would enable them again.
  commands().startProgramming(locale.date, locale.time);
  // A compile now would rewrite the image the download is still sending.
  setDownloadCommandsEnabled(!commands().isProgramming());
}

void DeviceController::setDownloadCommandsEnabled(bool enabled) {
  m_window.actions().compile->setEnabled(enabled);
  m_window.actions().program->setEnabled(enabled);
}

void DeviceController::simulateModules() {
  // A chooser function, when set, takes the place of the dialog and gets the same last choice to
  // start from.
  const std::optional<SimulationChoice> choice =
      m_chooseSimulation ? m_chooseSimulation(m_lastChoice)
                         : SimulatedModulesDialog::ask(&m_window, m_lastChoice);
  // Cancelling and choosing no module count alike: the last choice, the stored modules and any
  // present link stay as they were.
  if (!choice || choice->modules.empty()) return;
  m_lastChoice = *choice;
  // A failure to store the choice is shown but does not stop the simulation; only remembering the
  // modules has failed.
  if (const QString failure = storeSimulatedModules(m_window.storage().configFile, choice->modules);
      !failure.isEmpty()) {
    m_window.prompts().showError(&m_window, QStringLiteral("QX-Rur"), failure);
  }
  sim::SimulatorOptions options;
  options.modules = choice->modules;
  // Bytes take their wire time at the rate the link is set to, as on a real bus.
  options.baud = chosenBaudRate(m_options.settings()).value_or(0);
  options.message = choice->message.toStdString();
  startSimulation(options);
}

// Returns true only with the bus running and the link up on it. An open link must go down first,
// because connectLink() returns at once while connected and would leave the old link in place.
bool DeviceController::startSimulation(const sim::SimulatorOptions& options) {
  if (link().isConnected()) host().disconnectLink();
  leaveSimulatedLink();
  // An empty string means the bus has started; otherwise it holds the text to show.
  const QString error = m_bus->start(options);
  if (!error.isEmpty()) {
    m_window.prompts().showError(&m_window, QString::fromLatin1(kCaptionSimulatedModules), error);
    return false;
  }
  // The bus is running by now, so this picks its port and marks the link as simulated.
  connectLink();
  if (!link().isConnected()) {
    // A bus left running without a link would divert the next Connect from the device in the
    // options.
    m_bus->stop();
    return false;
  }
  m_window.setStatusText(StatusPanel::Message,
                         QStringLiteral("Simulated modules: ") + moduleList(options.modules));
  // The moves can be tried on simulated modules without harm.
  m_window.setJogGroupVisible(true);
  return true;
}

// May be called at any time and repeatedly: without a simulated link it returns early, so the jog
// group of a real link is not touched.
void DeviceController::leaveSimulatedLink() {
  if (!m_simulatedLink) return;
  m_simulatedLink = false;
  m_window.setJogGroupVisible(false);
}

// The link state is recognised by its text. "Connected" is replaced by the simulated wording on a
// simulated link, and the disconnected text ends the simulated state however the link went down.
// Other texts pass unchanged.
void DeviceController::showPanelText(link::StatusField field, const QString& text) {
  if (field == link::StatusField::LinkState) {
    if (text == fromCore(link::kTextConnected) && m_simulatedLink) {
      m_window.setStatusText(StatusPanel::Connection, QString::fromLatin1(kTextSimulatedLink));
      return;
    }
    if (text == fromCore(link::kTextDisconnected)) leaveSimulatedLink();
  }
  m_window.setStatusText(panelOf(field), text);
}

// The window is hidden only if the command was accepted; after a refusal it stays open with both
// choices, ready to be corrected.
void DeviceController::changeAddress(int oldAddress, int newAddress) {
  if (commands().changeAddress(static_cast<std::uint8_t>(oldAddress),
                               static_cast<std::uint8_t>(newAddress))) {
    m_addressWindow.hide();
  }
}

// The step goes on as the text in the box, with the decimal separator of the moment; this function
// neither parses nor checks it.
void DeviceController::move(bool right) {
  const std::string step = m_window.stepBox()->currentText().toStdString();
  const std::string separator = serial::currentLocaleTexts().decimalSeparator;
  if (right) {
    commands().moveRight(step, separator);
  } else {
    commands().moveLeft(step, separator);
  }
}

// The check box itself holds the selection, with no copy kept here, so a user's click and
// setModuleSelected() have the same effect. `module` counts from 0.
bool DeviceController::isModuleSelected(int module) const {
  return m_window.moduleBox(module)->isChecked();
}

void DeviceController::setModuleSelected(int module, bool selected) {
  m_window.moduleBox(module)->setChecked(selected);
}

void DeviceController::clearReport() { m_window.report()->clearLines(); }

void DeviceController::appendReportLine(std::string_view text) {
  m_window.report()->appendLine(fromCore(text));
}

// During a download each rewrite moves the bar on by one: with a total of 30, the first sets 1 and
// the thirtieth 30. Outside a download only the text changes.
void DeviceController::replaceLastReportLine(std::string_view text) {
  m_window.report()->replaceLastLine(fromCore(text));
  // Rewritten once for every record sent.
  if (commands().isProgramming()) m_window.setProgress(static_cast<int>(++m_recordsSent));
}

void DeviceController::showStatus(link::StatusField field, std::string_view text) {
  showPanelText(field, fromCore(text));
}

// The icon picks the kind of prompt. Errors and information are passed a null parent, unlike the
// errors of the simulation commands, which belong to the main window.
void DeviceController::showMessageBox(std::string_view text, std::string_view caption,
                                      link::MessageIcon icon) {
  Prompts& prompts = m_window.prompts();
  switch (icon) {
    case link::MessageIcon::Warning:
      prompts.warn(fromCore(caption), fromCore(text));
      return;
    case link::MessageIcon::Error:
      prompts.showError(nullptr, fromCore(caption), fromCore(text));
      return;
    case link::MessageIcon::Information:
      prompts.inform(nullptr, fromCore(caption), fromCore(text));
      return;
  }
}

// The caption is both shown and sent out as a signal, so listeners get exactly the text on
// display.
void DeviceController::setPositionCaption(std::string_view text) {
  const QString caption = fromCore(text);
  m_window.setPositionReadout(caption);
  emit positionShown(caption);
}

// Each call starts from the palette saved at construction, so `false` restores the normal look and
// a repeated `true` changes nothing further.
void DeviceController::setStepInvalid(bool invalid) {
  QComboBox* box = m_window.stepBox();
  QPalette colours = m_stepPalette;
  if (invalid) {
    const link::Rgb& red = link::kInvalidStepColour;
    colours.setColor(QPalette::Base, QColor(red.red, red.green, red.blue));
  }
  box->setPalette(colours);
}

// Outcomes other than the two named here leave the message panel as it is, so an earlier text
// about the failure can stay readable.
void DeviceController::programmingFinished(link::ProgrammingOutcome outcome, std::uint8_t) {
  m_window.setProgress(0);
  // Panel 0 would still show the compile's or a re-send's text.
  if (outcome == link::ProgrammingOutcome::Success) {
    m_window.setStatusText(StatusPanel::Message, fromCore(link::kTextProgrammingSuccess));
  } else if (outcome == link::ProgrammingOutcome::NothingToProgram) {
    m_window.setStatusText(StatusPanel::Message, fromCore(link::kTextProgrammingError));
  }
  // Every outcome frees the commands, and does so before the signal, so a receiver finds them
  // enabled again.
  setDownloadCommandsEnabled(true);
  emit downloadFinished(outcome);
}

// Only a completed scan is announced; listeners hear nothing of any other outcome, and the module
// array is not passed on.
void DeviceController::scanFinished(link::ScanOutcome outcome,
                                    const std::array<std::uint8_t, qx::kModuleCount>&) {
  if (outcome == link::ScanOutcome::Completed) emit scanCompleted();
}

void DeviceController::positionSeriesFinished(std::uint8_t address, float position) {
  emit positionSeriesEnded(address, position);
}

// Changes nothing in the window here; the confirmed addresses are only passed on to listeners.
void DeviceController::addressChanged(std::uint8_t oldAddress, std::uint8_t newAddress) {
  emit addressConfirmed(oldAddress, newAddress);
}

}  // namespace qx::shell
