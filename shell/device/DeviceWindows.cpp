#include "shell/device/DeviceWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <algorithm>

#include "link/DeviceTexts.h"
#include "serial/LocaleTexts.h"
#include "serial/SerialDriver.h"
#include "settings/Options.h"
#include "shell/device/AddressWindow.h"
#include "shell/device/TransmissionPreview.h"
#include "shell/options/OptionsDialog.h"
#include "shell/window/MainWindow.h"
#include "shell/window/Prompts.h"
#include "shell/window/ReportPane.h"

namespace qx::shell {

namespace {

QString fromCore(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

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
  if (options.baudIndex < 0 || static_cast<std::size_t>(options.baudIndex) >= rates.size()) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(rates[static_cast<std::size_t>(options.baudIndex)]);
}

// Why Connect failed when the port itself had nothing to say: the device named in the settings,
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

QString moduleList(const std::vector<std::uint8_t>& modules) {
  QStringList numbers;
  for (const std::uint8_t module : modules) numbers.append(QString::number(module));
  return numbers.join(QStringLiteral(", "));
}

}  // namespace

DeviceWindows::DeviceWindows(const DeviceWindowSet& windows, const settings::Options& settings,
                             CompiledProgram& program, CompileFunction compile, QObject* parent)
    : QObject(parent),
      m_window(windows.main),
      m_options(windows.options),
      m_preview(windows.preview),
      m_addressWindow(windows.addressWindow),
      m_settings(settings),
      m_program(program),
      m_compile(std::move(compile)),
      m_stepPalette(windows.main.stepBox()->palette()),
      m_connection(program, *this) {
  m_bus = &m_connection.simulatedModules();
  m_preview.setCentreOn(&m_window);
  m_addressWindow.setCentreOn(&m_window);
  commands().setDecimalSeparator(serial::currentLocaleTexts().decimalSeparator);
  m_lastChoice.modules =
      storedSimulatedModules(m_window.storage().configFile, std::move(m_lastChoice.modules));

  connect(m_bus, &serial::SimulatedModules::problem, this, &DeviceWindows::showBusProblem);
  connect(m_bus, &serial::SimulatedModules::ended, this, [this] {
    // Nothing answers on that port any more: a link still open on it goes down, and the next
    // Connect opens the device of the options.
    if (m_simulatedLink) m_connection.disconnectLink();
    leaveSimulatedLink();
    showBusProblem(QStringLiteral("the simulated bus stopped"));
  });
}

// The connection goes first: it takes the link down and stops the simulation, showing nothing.
DeviceWindows::~DeviceWindows() = default;

void DeviceWindows::showBusProblem(const QString& text) {
  m_window.setStatusText(StatusPanel::Message, QStringLiteral("Simulated bus: ") + text);
}

void DeviceWindows::connectLink() {
  if (link().isConnected()) return;
  const settings::Options& settings = m_settings;
  const bool simulated = m_bus->isRunning();
  // The simulated modules answer in this process, without a port.
  m_connection.eventLoopLink().useSimulatedModules(simulated);
  m_connection.setDevicePath(settings.devicePath);
  link::ConnectOptions options;
  options.connectionType =
      settings.usbConverter ? link::ConnectionType::Usb : link::ConnectionType::Rs;
  options.baudRate = chosenBaudRate(settings);
  // Set first, so that panel 2 says what kind of link came up.
  m_simulatedLink = simulated;
  m_connection.connectLink(options);
  // Panel 0 keeps "Trying to connect"; the report pane says what stood in the way.
  const serial::SerialDriver& driver = m_connection.serialDriver();
  if (!link().isConnected()) {
    leaveSimulatedLink();
    const QString devicePath = QFile::decodeName(QByteArray::fromStdString(settings.devicePath));
    appendReportLine("Connection: cannot open " +
                     (simulated ? std::string("the simulated modules")
                      : driver.openProblem().empty()
                          ? missingDeviceText(devicePath, options.connectionType)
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

void DeviceWindows::disconnectLink() {
  m_connection.disconnectLink();
  leaveSimulatedLink();
  m_bus->stop();
}

void DeviceWindows::shutDown() {
  link().disconnect();
  link().stopSupervision();
  leaveSimulatedLink();
  m_bus->stop();
}

void DeviceWindows::programModules() {
  if (!m_compile || !m_compile()) return;
  if (!commands().requireConnection()) return;
  const listings::LocaleTexts locale = serial::currentLocaleTexts();
  commands().setDecimalSeparator(locale.decimalSeparator);
  commands().startProgramming(locale.date, locale.time);
  // A compile now would rewrite the image the download is still sending.
  setDownloadCommandsEnabled(!commands().isProgramming());
}

void DeviceWindows::setDownloadCommandsEnabled(bool enabled) {
  m_window.actions().compile->setEnabled(enabled);
  m_window.actions().program->setEnabled(enabled);
}

void DeviceWindows::simulateModules() {
  const std::optional<SimulationChoice> choice =
      m_chooseSimulation ? m_chooseSimulation(m_lastChoice)
                         : SimulatedModulesDialog::ask(&m_window, m_lastChoice);
  if (!choice || choice->modules.empty()) return;
  m_lastChoice = *choice;
  if (const Result stored = storeSimulatedModules(m_window.storage().configFile, choice->modules);
      !stored.ok()) {
    m_window.prompts().showError(&m_window, QStringLiteral("QX-Rur"),
                                 QString::fromStdString(stored.error));
  }
  sim::SimulatorOptions options;
  options.modules = choice->modules;
  // Bytes take their wire time at the rate the link is set to, as on a real bus.
  options.baud = chosenBaudRate(m_settings).value_or(0);
  options.message = choice->message.toStdString();
  startSimulation(options);
}

bool DeviceWindows::startSimulation(const sim::SimulatorOptions& options) {
  if (link().isConnected()) m_connection.disconnectLink();
  leaveSimulatedLink();
  if (const Result started = m_bus->start(options); !started.ok()) {
    m_window.prompts().showError(&m_window, QString::fromLatin1(kCaptionSimulatedModules),
                                 QString::fromStdString(started.error));
    return false;
  }
  connectLink();
  if (!link().isConnected()) {
    m_bus->stop();
    return false;
  }
  m_window.setStatusText(StatusPanel::Message,
                         QStringLiteral("Simulated modules: ") + moduleList(options.modules));
  // The moves can be tried on simulated modules without harm.
  m_window.setJogGroupVisible(true);
  return true;
}

void DeviceWindows::leaveSimulatedLink() {
  if (!m_simulatedLink) return;
  m_simulatedLink = false;
  m_window.setJogGroupVisible(false);
}

// Panel 2 says "Connected (sim)" while the link is up over the simulated bus.
void DeviceWindows::showLinkState() {
  m_window.setStatusText(StatusPanel::Connection, m_simulatedLink && link().isConnected()
                                                      ? QString::fromLatin1(kTextSimulatedLink)
                                                      : m_linkStateText);
}

void DeviceWindows::openAddressChange() {
  if (!commands().openAddressChange()) return;
  m_addressWindow.show();
  m_addressWindow.raise();
}

void DeviceWindows::changeAddress(int oldAddress, int newAddress) {
  if (commands().changeAddress(static_cast<std::uint8_t>(oldAddress),
                               static_cast<std::uint8_t>(newAddress))) {
    m_addressWindow.hide();
  }
}

void DeviceWindows::move(bool right) {
  const std::string step = m_window.stepBox()->currentText().toStdString();
  const std::string separator = serial::currentLocaleTexts().decimalSeparator;
  if (right) {
    commands().moveRight(step, separator);
  } else {
    commands().moveLeft(step, separator);
  }
}

bool DeviceWindows::isModuleSelected(int module) const {
  return m_window.moduleBox(module)->isChecked();
}

void DeviceWindows::setModuleSelected(int module, bool selected) {
  m_window.moduleBox(module)->setChecked(selected);
}

void DeviceWindows::clearReport() { m_window.report()->clearLines(); }

void DeviceWindows::appendReportLine(std::string_view text) {
  m_window.report()->appendLine(fromCore(text));
}

void DeviceWindows::replaceLastReportLine(std::string_view text) {
  m_window.report()->replaceLastLine(fromCore(text));
}

void DeviceWindows::showProgress(std::uint32_t done, std::uint32_t total) {
  // The compile uses the same bar: the range is set again at the start and at the end.
  if (done == 0) m_window.setProgressRange(static_cast<int>(total));
  m_window.setProgress(static_cast<int>(done));
}

void DeviceWindows::showStatus(link::StatusField field, std::string_view text) {
  if (field != link::StatusField::LinkState) {
    m_window.setStatusText(panelOf(field), fromCore(text));
    return;
  }
  m_linkStateText = fromCore(text);
  showLinkState();
}

// The link locks the connection settings while it is up and frees them once it is down.
void DeviceWindows::setConnectionSettingsEnabled(bool enabled) {
  m_options.setConnectionBoxEnabled(enabled);
  if (enabled && !link().isConnected()) leaveSimulatedLink();
  showLinkState();
}

void DeviceWindows::setTxLabel(std::string_view text) { m_preview.setTxLabel(fromCore(text)); }

void DeviceWindows::setRxLabel(std::string_view text) { m_preview.setRxLabel(fromCore(text)); }

void DeviceWindows::appendPreviewLine(const link::PreviewLine& line) {
  m_preview.appendTrafficLine(line);
}

void DeviceWindows::appendMessageLine(std::string_view text) {
  const QString line = fromCore(text);
  m_preview.appendMessageLine(line);
  showMessageInReport(line);
}

// The report pane shows module messages whether or not the preview is open. A download's last
// line is its progress, rewritten record by record: messages go above it. A message repeated
// at once is counted on its line, so that a program sending in a loop does not bury the report.
void DeviceWindows::showMessageInReport(const QString& line) {
  ReportPane* report = m_window.report();
  const int back = commands().isProgramming() ? 1 : 0;
  const QString previous = report->lineFromEnd(back);
  if (previous == line || previous.startsWith(line + QStringLiteral("   ("))) {
    const qsizetype open = previous.lastIndexOf(u'(');
    const int count = previous == line ? 1 : previous.mid(open + 1).chopped(1).toInt();
    report->replaceLineFromEnd(back, line + QStringLiteral("   (%1)").arg(count + 1));
    return;
  }
  if (back == 1) {
    report->insertBeforeLastLine(line);
  } else {
    report->appendLine(line);
  }
}

bool DeviceWindows::isTxListed() const { return m_preview.isTxListed(); }

bool DeviceWindows::isRxListed() const { return m_preview.isRxListed(); }

void DeviceWindows::showMessageBox(std::string_view text, std::string_view caption,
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

void DeviceWindows::setPositionCaption(std::string_view text) {
  m_window.setPositionReadout(fromCore(text));
}

void DeviceWindows::setStepInvalid(bool invalid) {
  QComboBox* box = m_window.stepBox();
  QPalette colours = m_stepPalette;
  if (invalid) {
    const link::Rgb& red = link::kInvalidStepColour;
    colours.setColor(QPalette::Base, QColor(red.red, red.green, red.blue));
  }
  box->setPalette(colours);
}

void DeviceWindows::programmingFinished(link::ProgrammingOutcome outcome, std::uint8_t) {
  // Panel 0 would still show the compile's or a re-send's text.
  if (outcome == link::ProgrammingOutcome::Success) {
    m_window.setStatusText(StatusPanel::Message, fromCore(link::kTextProgrammingSuccess));
  } else if (outcome == link::ProgrammingOutcome::NothingToProgram) {
    m_window.setStatusText(StatusPanel::Message, fromCore(link::kTextProgrammingError));
  } else if (outcome == link::ProgrammingOutcome::ConnectionLost) {
    // The module was not at fault: no re-send text or give-up may stand there.
    m_window.setStatusText(StatusPanel::Message, fromCore(link::kTextConnectionTerminated));
  }
  setDownloadCommandsEnabled(true);
}

}  // namespace qx::shell
