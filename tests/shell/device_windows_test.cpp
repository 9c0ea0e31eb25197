// The editor's device commands against simulated modules behind a real pseudo-terminal, and
// again against the simulated modules of the editor's own process ("Simulated modules..."):
// connecting, a whole download, the scan, the change of address, the jog, module messages, a
// lost port and the "Simulated modules..." entry.

#include <Qsci/qsciscintilla.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "ScriptedPrompts.h"
#include "link/DeviceTexts.h"
#include "link/Frame.h"
#include "link/Link.h"
#include "listings/CompileCommand.h"
#include "serial/LocaleTexts.h"
#include "serial/SimulatedModules.h"
#include "shell/app/Application.h"
#include "shell/device/AddressWindow.h"
#include "shell/device/DeviceWindows.h"
#include "shell/device/TransmissionPreview.h"
#include "shell/options/OptionsDialog.h"
#include "shell/window/MainWindow.h"
#include "shell/window/ReportPane.h"
#include "sim/PseudoTerminal.h"
#include "sim/PseudoTerminalBus.h"
#include "tests/support/DeviceViewRelay.h"

using namespace qx;
using namespace qx::shell;
using qx::shell::test::PromptCall;
using qx::shell::test::ScriptedPrompts;

namespace {

// Stands between the connection and the device windows: tells each command's end as a signal
// and records the status texts, handing every call on.
class CommandEnds final : public QObject, public qx::test::DeviceViewRelay {
  Q_OBJECT

 public:
  explicit CommandEnds(DeviceWindows& windows) : DeviceViewRelay(windows), m_windows(windows) {
    m_windows.connection().setView(*this);
  }
  ~CommandEnds() override { m_windows.connection().setView(m_windows); }

  void setPositionCaption(std::string_view text) override {
    DeviceViewRelay::setPositionCaption(text);
    emit positionShown(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }
  void programmingFinished(link::ProgrammingOutcome outcome, std::uint8_t module) override {
    DeviceViewRelay::programmingFinished(outcome, module);
    emit downloadFinished(outcome);
  }
  void scanFinished(link::ScanOutcome outcome,
                    const std::array<std::uint8_t, qx::kModuleCount>& found) override {
    DeviceViewRelay::scanFinished(outcome, found);
    if (outcome == link::ScanOutcome::Completed) emit scanCompleted();
  }
  void positionSeriesFinished(std::uint8_t address, float position) override {
    DeviceViewRelay::positionSeriesFinished(address, position);
    emit positionSeriesEnded(address, position);
  }
  void addressChanged(std::uint8_t oldAddress, std::uint8_t newAddress) override {
    DeviceViewRelay::addressChanged(oldAddress, newAddress);
    emit addressConfirmed(oldAddress, newAddress);
  }
  void showStatus(link::StatusField field, std::string_view text) override {
    statusTexts.emplace_back(field, std::string(text));
    DeviceViewRelay::showStatus(field, text);
  }

  // Every status text shown, in order, since the last clear.
  std::vector<std::pair<link::StatusField, std::string>> statusTexts;

 signals:
  void downloadFinished(qx::link::ProgrammingOutcome outcome);
  void scanCompleted();
  void positionShown(const QString& text);
  void positionSeriesEnded(int address, float position);
  void addressConfirmed(int oldAddress, int newAddress);

 private:
  DeviceWindows& m_windows;
};

constexpr int kAnswerWaitMs = 5000;
// A scan of sixteen addresses, most of them silent for four ticks of 100 ms.
constexpr int kScanWaitMs = 15000;

const QString kSeparator(69, u'-');

// Modules 0 (five records), 3 (one record) and 12 (four records).
const char* const kThreeModules =
    "% three modules\n"
    "SetVmax(0,10.5)\n"
    "WaitTime(0,20)\n"
    "SetXmove(0,-30)\n"
    "SetOut(0,1,on)\n"
    "IncVal(0,mem_1)\n"
    "SetVmax(3,2.5)\n"
    "SetVal(12,mem_3,7)\n"
    "SetOut(12,1,on)\n"
    "WaitTime(12,5)\n"
    "SetXmove(12,100)\n";

std::vector<std::uint8_t> bytesOf(const QByteArray& data) {
  return std::vector<std::uint8_t>(data.begin(), data.end());
}

// What the simulated module stored of its last finished download; empty when there is none.
std::vector<std::uint8_t> dumpOf(const sim::SimulatorOptions& options, int module) {
  QFile dump(QString::fromStdString(
      sim::Simulator::dumpPath(options.dumpDirectory, static_cast<std::uint8_t>(module))));
  if (!dump.open(QIODevice::ReadOnly)) return {};
  return bytesOf(dump.readAll());
}

QString previewText(const std::vector<std::uint8_t>& frame) {
  return QString::fromStdString(link::frameText(frame));
}

}  // namespace

// Where the modules of a test answer.
enum class Transport {
  PseudoTerminal,  // a simulator thread behind a pseudo-terminal, opened by the Connect command
  InProcess,       // the editor's "Simulated modules", in its own process
};

class DeviceWindowsTest : public QObject {
  Q_OBJECT

 public:
  explicit DeviceWindowsTest(Transport transport) : m_transport(transport) {}

 private slots:
  void init();
  void cleanup();

  void connectAndDisconnect();
  void connectFindsNoDevice();
  void connectSaysWhyAPortDoesNotOpen();
  void commandsRefusedWhileDown_data();
  void commandsRefusedWhileDown();
  void wholeDownloadOfThreeModules();
  void compileErrorsSendNothing();
  void silentModuleStopsTheDownload();
  void scanTicksExactlyTheAnsweringBoxes();
  void changeOfAddress();
  void jogWithPositionReadouts();
  void stepAndSelectionRefused_data();
  void stepAndSelectionRefused();
  void moduleMessageInTheLowerPane();
  void lostPortTakesTheLinkDownOnce();
  void simulatedModulesEntry();
  void downloadCommandsComeBackHoweverTheDownloadEnds_data();
  void downloadCommandsComeBackHoweverTheDownloadEnds();
  void downloadAfterAFrameCutOffNeedsNoResend();
  void simulatedBusThatEndsIsNotConnectedAgain();
  void downloadsWithThePreviewShown();
  void disconnectDuringADownloadBlamesNoModule();
  void moduleMessagesReachTheReport();

 private:
  // Starts simulated modules and connects to them: through the Connect command behind a
  // pseudo-terminal, or as the editor's "Simulated modules".
  void connectTo(const sim::SimulatorOptions& options);
  // The modules stop under the link, as a pulled converter.
  void stopModules();
  QString panel(StatusPanel which) const { return m_window->statusText(which); }
  QByteArray readConfig() const {
    QFile file(m_folder->filePath("config.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  bool connectionBoxEnabled() const {
    return m_options->findChild<QGroupBox*>("BoxCon")->isEnabled();
  }
  void tickOnly(const QList<int>& modules);
  QList<int> tickedBoxes() const;
  // The compiled records of `module`, one after another, as a finished download dumps them.
  std::vector<std::uint8_t> compiledRecords(int module) const;

  std::unique_ptr<QTemporaryDir> m_folder;
  std::unique_ptr<MainWindow> m_window;
  ScriptedPrompts* m_prompts = nullptr;
  std::unique_ptr<OptionsDialog> m_options;
  qx::settings::Options m_settings;
  std::unique_ptr<TransmissionPreview> m_preview;
  std::unique_ptr<AddressWindow> m_addressWindow;
  std::unique_ptr<CompiledProgram> m_program;
  std::unique_ptr<sim::PseudoTerminalBus> m_bus;
  std::unique_ptr<DeviceWindows> m_controller;
  std::unique_ptr<CommandEnds> m_ends;
  int m_compiles = 0;
  Transport m_transport;
};

void DeviceWindowsTest::init() {
  m_folder = std::make_unique<QTemporaryDir>();
  QVERIFY(m_folder->isValid());
  StoragePaths storage;
  storage.configFile = m_folder->filePath("config.ini");
  storage.buildFolder = m_folder->filePath("build");
  m_window = std::make_unique<MainWindow>(storage);
  auto prompts = std::make_unique<ScriptedPrompts>();
  m_prompts = prompts.get();
  m_window->setPrompts(std::move(prompts));
  m_options = std::make_unique<OptionsDialog>(storage.configFile);
  m_preview = std::make_unique<TransmissionPreview>();
  m_addressWindow = std::make_unique<AddressWindow>();
  m_program = std::make_unique<CompiledProgram>();
  m_bus = std::make_unique<sim::PseudoTerminalBus>();
  m_compiles = 0;

  // The Compile command as the editor runs it, without the preview pages and listings.
  auto compile = [this] {
    ++m_compiles;
    *m_program = CompiledProgram();
    listings::CompileCommandOptions options;
    options.locale = serial::currentLocaleTexts();
    const auto report = listings::runCompileCommand(
        *m_program, m_window->programEditor()->text().toStdString(), options);
    m_window->report()->clearLines();
    for (const std::string& line : report.report) {
      m_window->report()->appendLine(QString::fromStdString(line));
    }
    return m_program->errorCount == 0;
  };
  // The settings value follows the dialog, as the application keeps it.
  m_settings = m_options->settings();
  connect(m_options.get(), &OptionsDialog::settingsEdited, this,
          [this](const qx::settings::Options& edited) { m_settings = edited; });
  m_controller = std::make_unique<DeviceWindows>(
      DeviceWindowSet{*m_window, *m_options, *m_preview, *m_addressWindow}, m_settings, *m_program,
      compile);
  connectDeviceCommands(*m_window, *m_addressWindow, *m_controller);
  m_ends = std::make_unique<CommandEnds>(*m_controller);
  m_window->show();
}

void DeviceWindowsTest::cleanup() {
  m_ends.reset();
  m_controller.reset();
  m_bus.reset();
  m_addressWindow.reset();
  m_preview.reset();
  m_options.reset();
  m_window.reset();
  m_program.reset();
  m_folder.reset();
}

void DeviceWindowsTest::connectTo(const sim::SimulatorOptions& options) {
  if (m_transport == Transport::InProcess) {
    QVERIFY(m_controller->startSimulation(options));
    QVERIFY(m_controller->isSimulatedLink());
    return;
  }
  const Result started = m_bus->start(options);
  QVERIFY2(started.ok(), started.error.c_str());
  m_options->findChild<QComboBox*>("con_device")
      ->setEditText(QString::fromStdString(m_bus->devicePath()));
  m_controller->connectLink();
  QVERIFY(m_controller->link().isConnected());
}

void DeviceWindowsTest::stopModules() {
  if (m_transport == Transport::InProcess) {
    m_controller->simulatedBus().stop();
  } else {
    m_bus->stop();
  }
}

void DeviceWindowsTest::tickOnly(const QList<int>& modules) {
  std::array<bool, shell::kModuleCount> selected{};
  for (const int module : modules) selected[module] = true;
  m_window->setModuleSelection(selected);
}

std::vector<std::uint8_t> DeviceWindowsTest::compiledRecords(int module) const {
  std::vector<std::uint8_t> compiled;
  for (std::uint32_t i = 0; i < m_program->moduleRecordCount[module]; ++i) {
    const DeviceRecord& record = m_program->record(module, static_cast<int>(i));
    compiled.insert(compiled.end(), record.begin(), record.end());
  }
  return compiled;
}

QList<int> DeviceWindowsTest::tickedBoxes() const {
  QList<int> ticked;
  const auto selected = m_window->moduleSelection();
  for (int module = 0; module < shell::kModuleCount; ++module) {
    if (selected[module]) ticked.append(module);
  }
  return ticked;
}

void DeviceWindowsTest::connectAndDisconnect() {
  sim::SimulatorOptions options;
  options.modules = {0};
  connectTo(options);
  QCOMPARE(panel(StatusPanel::Message), QStringLiteral("Trying to connect"));
  QCOMPARE(panel(StatusPanel::Connection), QStringLiteral("Connected"));
  QVERIFY(!connectionBoxEnabled());
  QVERIFY(!m_controller->isSimulatedLink());

  // Connect while connected does nothing at all.
  m_window->setStatusText(StatusPanel::Message, QStringLiteral("untouched"));
  m_window->actions().connectLink->trigger();
  QCOMPARE(panel(StatusPanel::Message), QStringLiteral("untouched"));

  m_window->actions().disconnectLink->trigger();
  QVERIFY(!m_controller->link().isConnected());
  QCOMPARE(panel(StatusPanel::Message), QStringLiteral("The connection was terminated"));
  QCOMPARE(panel(StatusPanel::Connection), QStringLiteral("Disconnected"));
  QVERIFY(connectionBoxEnabled());

  // Disconnect while down still says so in panel 0.
  m_window->setStatusText(StatusPanel::Message, QString());
  m_window->actions().disconnectLink->trigger();
  QCOMPARE(panel(StatusPanel::Message), QStringLiteral("The connection was terminated"));
}

// Panel 0 says "Trying to connect" as ever; the report pane says what stood in the way.
void DeviceWindowsTest::connectSaysWhyAPortDoesNotOpen() {
  const QString notAPort = m_folder->filePath("not-a-port");
  QFile file(notAPort);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();
  m_options->findChild<QComboBox*>("con_device")->setEditText(notAPort);
  m_window->actions().connectLink->trigger();
  QVERIFY(!m_controller->link().isConnected());
  QCOMPARE(panel(StatusPanel::Message), QStringLiteral("Trying to connect"));
  QVERIFY(!m_window->report()->lines().isEmpty());
  const QString line = m_window->report()->lines().last();
  QVERIFY2(line.startsWith(QStringLiteral("Connection: cannot open ") + notAPort + ": "),
           qPrintable(line));
}

void DeviceWindowsTest::connectFindsNoDevice() {
  const QString missing = m_folder->filePath("no-such-tty");
  m_options->findChild<QComboBox*>("con_device")->setEditText(missing);
  m_window->actions().connectLink->trigger();
  QVERIFY(!m_controller->link().isConnected());
  QCOMPARE(panel(StatusPanel::Message), QStringLiteral("Trying to connect"));
  QCOMPARE(panel(StatusPanel::Connection), QStringLiteral("Disconnected"));
  QCOMPARE(m_window->report()->lines(),
           QStringList{QStringLiteral("Connection: cannot open ") + missing + ": no such device"});
  QVERIFY(connectionBoxEnabled());
}

void DeviceWindowsTest::commandsRefusedWhileDown_data() {
  QTest::addColumn<QString>("action");
  for (const char* action : {"Programuj1", "Uruchomprogram1", "Zatrzymajprogram1", "Zakoczprogram1",
                             "Skanujmoduy1", "NadajAdres1", "GoHome", "MoveLeft", "MoveRight"}) {
    QTest::newRow(action) << action;
  }
}

void DeviceWindowsTest::commandsRefusedWhileDown() {
  QFETCH(QString, action);
  m_window->programEditor()->setText(QString::fromLatin1(kThreeModules));
  tickOnly({3});
  auto* command = m_window->findChild<QAction*>(action);
  QVERIFY(command != nullptr);
  command->trigger();
  QCOMPARE(m_prompts->calls.size(), 1);
  QCOMPARE(m_prompts->calls[0].kind, QStringLiteral("warn"));
  QCOMPARE(m_prompts->calls[0].caption, QStringLiteral("Connection"));
  QCOMPARE(m_prompts->calls[0].text, QStringLiteral("No connection"));
  QVERIFY(m_addressWindow->isHidden());
  QCOMPARE(m_preview->txLabel(), QStringLiteral("TX frames:  0"));
  // Program compiles before it looks at the link; the others do not compile.
  QCOMPARE(m_compiles, action == "Programuj1" ? 1 : 0);
}

void DeviceWindowsTest::wholeDownloadOfThreeModules() {
  sim::SimulatorOptions options;
  options.modules = {0, 3, 5, 12};
  options.dumpDirectory = m_folder->filePath("dump").toStdString();
  connectTo(options);
  m_window->programEditor()->setText(QString::fromLatin1(kThreeModules));
  tickOnly({0, 3, 5, 12});

  QSignalSpy finished(m_ends.get(), &CommandEnds::downloadFinished);
  QSignalSpy progress(m_window->progressBar(), &QProgressBar::valueChanged);
  const std::string date = serial::currentLocaleTexts().date;
  // F5 in the editor, as a user starts it.
  m_window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
  m_window->programEditor()->setFocus();
  QTest::keySequence(m_window->programEditor(), QKeySequence(Qt::Key_F5));
  // No compile may rewrite the image while the download sends it.
  QVERIFY(!m_window->actions().compile->isEnabled());
  QVERIFY(!m_window->actions().program->isEnabled());
  QVERIFY(finished.wait(kAnswerWaitMs));
  QCOMPARE(finished.at(0).at(0).value<link::ProgrammingOutcome>(),
           link::ProgrammingOutcome::Success);
  QVERIFY(m_window->actions().compile->isEnabled());
  QVERIFY(m_window->actions().program->isEnabled());
  // Panel 0 tells the end, not the compile or a re-send before it.
  QCOMPARE(panel(StatusPanel::Message), QStringLiteral("Programming completed - SUCCESS"));

  QCOMPARE(m_program->moduleRecordCount[0], 5u);
  QCOMPARE(m_program->moduleRecordCount[3], 1u);
  QCOMPARE(m_program->moduleRecordCount[12], 4u);
  const QStringList report = m_window->report()->lines();
  QCOMPARE(report.size(), 8);
  QVERIFY2(report[0].startsWith(QStringLiteral("Programming started: ") +
                                QString::fromStdString(date) + QStringLiteral(" on ")),
           qPrintable(report[0]));
  const QStringList expected = {
      kSeparator,
      "Programming devices:  0   [5/5]",
      // One record: the last line is still the form written after the header was accepted.
      "Programming device:  3   [1/1]",
      "Programming devices:  5   [no commands to program]",
      "Programming devices: 12   [4/4]",
      kSeparator,
      "Programming completed - SUCCESS",
  };
  QCOMPARE(report.mid(1), expected);

  // What the modules stored is what the compiler produced, record for record.
  for (const int module : {0, 3, 12}) {
    QCOMPARE(dumpOf(options, module), compiledRecords(module));
  }
  QVERIFY(
      !QFile::exists(QString::fromStdString(sim::Simulator::dumpPath(options.dumpDirectory, 5))));

  // The bar went up with every record sent, to the ten of the ticked modules, and back.
  QList<int> values;
  for (const auto& call : progress) values.append(call.at(0).toInt());
  QVERIFY(values.contains(10));
  QCOMPARE(values.last(), 0);
  QCOMPARE(m_window->progressBar()->maximum(), 10);

  // The traffic went to the preview, hidden as it is.
  QVERIFY(m_preview->isHidden());
  const QStringList traffic = m_preview->trafficLines();
  QVERIFY(traffic.contains(previewText(link::composeFrame(12, 1, link::encodeU32(4)))));
  QVERIFY(traffic.contains(
      previewText(link::composeFrame(0, 2, link::recordPayload(4, m_program->record(0, 4))))));
  QVERIFY(m_preview->txLabel().startsWith("TX frames:  "));
  QVERIFY(m_preview->txLabel().mid(12).toInt() >= 13);  // three headers and ten records
}

void DeviceWindowsTest::compileErrorsSendNothing() {
  sim::SimulatorOptions options;
  options.modules = {0};
  connectTo(options);
  m_window->programEditor()->setText(QStringLiteral("SetVmax(0,10.5)\nNoSuchCommand(0)\n"));
  tickOnly({0});
  QSignalSpy finished(m_ends.get(), &CommandEnds::downloadFinished);
  m_window->actions().program->trigger();
  QCOMPARE(m_compiles, 1);
  QVERIFY(m_program->errorCount > 0);
  QVERIFY(!m_window->report()->lines().isEmpty());
  QVERIFY(!m_window->report()->lines().join('\n').contains("Programming"));
  QTest::qWait(300);
  QCOMPARE(finished.count(), 0);
  QCOMPARE(m_preview->txLabel(), QStringLiteral("TX frames:  0"));
  QVERIFY(m_prompts->calls.isEmpty());
}

void DeviceWindowsTest::silentModuleStopsTheDownload() {
  sim::SimulatorOptions options;
  options.modules = {0, 12};  // no module 3
  connectTo(options);
  m_window->programEditor()->setText(QString::fromLatin1(kThreeModules));
  tickOnly({3, 12});
  QSignalSpy finished(m_ends.get(), &CommandEnds::downloadFinished);
  m_window->actions().program->trigger();
  QVERIFY(finished.wait(kAnswerWaitMs));
  QCOMPARE(finished.at(0).at(0).value<link::ProgrammingOutcome>(),
           link::ProgrammingOutcome::NoAnswer);
  QCOMPARE(panel(StatusPanel::Message), QStringLiteral("Device 3 not corresponse"));
  QCOMPARE(m_window->report()->lines().last(),
           QStringLiteral("Programming device:  3   [waiting]"));
  QCOMPARE(m_window->progressBar()->value(), 0);

  // The header went out four times, each re-send after its note; module 12 was never reached.
  const QStringList traffic = m_preview->trafficLines();
  const QString header = previewText(link::composeFrame(3, 1, link::encodeU32(1)));
  QCOMPARE(traffic,
           QStringList({header, "Timeout: send data to  - 1", header, "Timeout: send data to  - 2",
                        header, "Timeout: send data to  - 3", header}));
}

void DeviceWindowsTest::scanTicksExactlyTheAnsweringBoxes() {
  sim::SimulatorOptions options;
  options.modules = {3, 15};
  connectTo(options);
  tickOnly({0, 1, 15});
  QSignalSpy completed(m_ends.get(), &CommandEnds::scanCompleted);
  m_window->actions().searchDevices->trigger();
  QVERIFY(completed.wait(kScanWaitMs));
  QCOMPARE(tickedBoxes(), QList<int>({3, 15}));
  QCOMPARE(panel(StatusPanel::Scan), QStringLiteral("Devices: 2 [0001000000000001]"));
  QCOMPARE(panel(StatusPanel::Message), QStringLiteral("Searching for devices was completed"));
  QVERIFY(!m_controller->link().isSupervising());
}

void DeviceWindowsTest::changeOfAddress() {
  sim::SimulatorOptions options;
  options.modules = {2};
  connectTo(options);
  m_window->actions().changeAddress->trigger();
  QVERIFY(m_addressWindow->isVisible());

  // Equal addresses: the error box, the window stays, nothing is sent.
  m_addressWindow->oldAddressList()->setCurrentIndex(7);
  m_addressWindow->newAddressList()->setCurrentIndex(7);
  QTest::mouseClick(m_addressWindow->okButton(), Qt::LeftButton);
  QCOMPARE(m_prompts->calls.size(), 1);
  QCOMPARE(m_prompts->calls[0].kind, QStringLiteral("error"));
  QCOMPARE(m_prompts->calls[0].caption, QStringLiteral("Change address"));
  QCOMPARE(m_prompts->calls[0].text, QStringLiteral("Addresses can not be equal"));
  QVERIFY(m_addressWindow->isVisible());
  QCOMPARE(m_preview->txLabel(), QStringLiteral("TX frames:  0"));

  QSignalSpy confirmed(m_ends.get(), &CommandEnds::addressConfirmed);
  m_addressWindow->oldAddressList()->setCurrentIndex(2);
  QTest::mouseClick(m_addressWindow->okButton(), Qt::LeftButton);
  QVERIFY(m_addressWindow->isHidden());
  QVERIFY(confirmed.wait(kAnswerWaitMs));
  QCOMPARE(m_prompts->calls.size(), 2);
  QCOMPARE(m_prompts->calls[1].kind, QStringLiteral("inform"));
  QCOMPARE(m_prompts->calls[1].caption, QStringLiteral("Change address"));
  QCOMPARE(m_prompts->calls[1].text, QStringLiteral("Device address 2 was changed to 7"));

  // The module now answers at its new address.
  tickOnly({7});
  QSignalSpy arrived(m_ends.get(), &CommandEnds::positionSeriesEnded);
  m_window->actions().goHome->trigger();
  QVERIFY(arrived.wait(kAnswerWaitMs));
  QCOMPARE(arrived.at(0).at(0).toInt(), 7);
}

void DeviceWindowsTest::jogWithPositionReadouts() {
  sim::SimulatorOptions options;
  options.modules = {1};
  connectTo(options);
  tickOnly({1});
  QSignalSpy shown(m_ends.get(), &CommandEnds::positionShown);
  QSignalSpy ended(m_ends.get(), &CommandEnds::positionSeriesEnded);

  m_window->stepBox()->setEditText(QStringLiteral("3"));
  m_window->actions().moveRight->trigger();
  QVERIFY(ended.wait(kAnswerWaitMs));
  // The simulated axis reports where it stands each time it is asked, from the start of the
  // move until it has come to rest on the target.
  QVERIFY(shown.size() >= 2);
  QCOMPARE(shown.first().at(0).toString(), QStringLiteral("X = 0.00"));
  double previous = 0.0;
  for (const auto& call : shown) {
    const double position = call.at(0).toString().mid(4).toDouble();
    QVERIFY2(position >= previous, qPrintable(call.at(0).toString()));
    previous = position;
  }
  QCOMPARE(m_window->positionReadout(), QStringLiteral("X = 3.00"));

  shown.clear();
  m_window->stepBox()->setCurrentIndex(0);  // "1"
  m_window->actions().moveLeft->trigger();
  QVERIFY(ended.wait(kAnswerWaitMs));
  QCOMPARE(m_window->positionReadout(), QStringLiteral("X = 2.00"));

  m_window->actions().goHome->trigger();
  QVERIFY(ended.wait(kAnswerWaitMs));
  QCOMPARE(m_window->positionReadout(), QStringLiteral("X = 0.00"));

  // Clicking a module box clears the read-out.
  QTest::mouseClick(m_window->moduleBox(1), Qt::LeftButton, {}, QPoint(6, 8));
  QCOMPARE(m_window->positionReadout(), QStringLiteral("X = "));
  QVERIFY(m_prompts->calls.isEmpty());
}

void DeviceWindowsTest::stepAndSelectionRefused_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("step");
  QTest::addColumn<QList<int>>("ticked");
  QTest::addColumn<QString>("box");  // empty: no box, the step box turns light red
  QTest::newRow("left, letters") << "MoveLeft"
                                 << "abc" << QList<int>{1} << QString();
  QTest::newRow("right, two separators") << "MoveRight"
                                         << "1.2.3" << QList<int>{1} << QString();
  QTest::newRow("right, two ticked") << "MoveRight"
                                     << "1" << QList<int>{1, 2} << "Too many devices selected";
  QTest::newRow("left, none ticked") << "MoveLeft"
                                     << "1" << QList<int>{} << "No device selected";
  QTest::newRow("home, two ticked") << "GoHome"
                                    << "1" << QList<int>{0, 15} << "Too many devices selected";
  QTest::newRow("home, none ticked") << "GoHome"
                                     << "1" << QList<int>{} << "No device selected";
}

void DeviceWindowsTest::stepAndSelectionRefused() {
  QFETCH(QString, action);
  QFETCH(QString, step);
  QFETCH(QList<int>, ticked);
  QFETCH(QString, box);
  sim::SimulatorOptions options;
  options.modules = {1, 2};
  connectTo(options);
  tickOnly(ticked);
  const QColor normal = m_window->stepBox()->palette().color(QPalette::Base);
  m_window->stepBox()->setEditText(step);
  m_window->findChild<QAction*>(action)->trigger();
  QTest::qWait(150);
  QCOMPARE(m_preview->txLabel(), QStringLiteral("TX frames:  0"));
  if (box.isEmpty()) {
    QVERIFY(m_prompts->calls.isEmpty());
    QCOMPARE(m_window->stepBox()->palette().color(QPalette::Base), QColor(253, 124, 102));
    // Editing the step gives the box its normal colour back.
    m_window->stepBox()->setEditText(QStringLiteral("2"));
    QCOMPARE(m_window->stepBox()->palette().color(QPalette::Base), normal);
  } else {
    QCOMPARE(m_prompts->calls.size(), 1);
    QCOMPARE(m_prompts->calls[0].kind, QStringLiteral("warn"));
    QCOMPARE(m_prompts->calls[0].caption, QStringLiteral("Control"));
    QCOMPARE(m_prompts->calls[0].text, box);
    QCOMPARE(m_window->stepBox()->palette().color(QPalette::Base), normal);
  }
}

void DeviceWindowsTest::moduleMessageInTheLowerPane() {
  sim::SimulatorOptions options;
  options.modules = {4};
  options.message = "HI";
  options.messageEveryMs = 100;
  // Neither a hidden window nor unticked boxes keep a message out.
  m_preview->txBox()->setChecked(false);
  m_preview->rxBox()->setChecked(false);
  connectTo(options);
  QTRY_VERIFY_WITH_TIMEOUT(!m_preview->messageLines().isEmpty(), kAnswerWaitMs);
  QCOMPARE(m_preview->messageLines().first(), QStringLiteral("Message: HI  "));
  QVERIFY(m_preview->isHidden());
  // The frames that carried them were counted but not listed.
  QVERIFY(m_preview->trafficLines().isEmpty());
  QVERIFY(m_preview->rxLabel() != QStringLiteral("RX frames:  0"));
}

void DeviceWindowsTest::lostPortTakesTheLinkDownOnce() {
  sim::SimulatorOptions options;
  options.modules = {0};
  connectTo(options);
  m_ends->statusTexts.clear();
  stopModules();
  QTRY_VERIFY_WITH_TIMEOUT(!m_controller->link().isConnected(), kAnswerWaitMs);
  QTest::qWait(300);
  const auto count = [&](link::StatusField field, const char* text) {
    int n = 0;
    for (const auto& [shownField, shownText] : m_ends->statusTexts) {
      n += shownField == field && shownText == text;
    }
    return n;
  };
  QCOMPARE(count(link::StatusField::Message, "The connection was terminated"), 1);
  QCOMPARE(count(link::StatusField::LinkState, "Disconnected"), 1);
  QCOMPARE(panel(StatusPanel::Message), QStringLiteral("The connection was terminated"));
  QCOMPARE(panel(StatusPanel::Connection), QStringLiteral("Disconnected"));
  QVERIFY(connectionBoxEnabled());

  m_window->actions().runProgram->trigger();
  QCOMPARE(m_prompts->calls.size(), 1);
  QCOMPARE(m_prompts->calls[0].text, QStringLiteral("No connection"));
}

void DeviceWindowsTest::simulatedModulesEntry() {
  QAction* entry = m_window->actions().simulatedModules;
  QCOMPARE(entry->text(), QStringLiteral("Simulated modules..."));
  auto* menu = m_window->menuBar()->findChild<QMenu*>("Poczenie1");
  const QList<QAction*> entries = menu->actions();
  QCOMPARE(entries.indexOf(entry), entries.indexOf(m_window->actions().disconnectLink) + 1);

  QList<SimulationChoice> asked;
  std::optional<SimulationChoice> answer;
  m_controller->setSimulationChooser([&](const SimulationChoice& initial) {
    asked.append(initial);
    return answer;
  });
  // Cancelled: nothing starts.
  entry->trigger();
  QCOMPARE(asked.size(), 1);
  QVERIFY(!m_controller->simulatedBus().isRunning());
  QVERIFY(!m_controller->link().isConnected());

  answer = SimulationChoice{{1, 4}, QString()};
  entry->trigger();
  QVERIFY(m_controller->simulatedBus().isRunning());
  QVERIFY(m_controller->link().isConnected());
  QVERIFY(m_controller->isSimulatedLink());
  QCOMPARE(panel(StatusPanel::Connection), QString::fromLatin1(kTextSimulatedLink));
  QCOMPARE(panel(StatusPanel::Message), QStringLiteral("Simulated modules: 1, 4"));
  // The tool bar lays the jog group out on its next pass.
  QTRY_VERIFY(m_window->findChild<QToolButton*>("Pos")->isVisible());
  // The polls that keep saying the link is up do not overwrite the simulated state.
  QTest::qWait(50);
  QCOMPARE(panel(StatusPanel::Connection), QString::fromLatin1(kTextSimulatedLink));

  tickOnly({4});
  QSignalSpy ended(m_ends.get(), &CommandEnds::positionSeriesEnded);
  m_window->actions().goHome->trigger();
  QVERIFY(ended.wait(kAnswerWaitMs));
  QCOMPARE(ended.at(0).at(0).toInt(), 4);

  // The next time the dialog starts from this choice.
  entry->trigger();
  QCOMPARE(asked.size(), 3);
  QCOMPARE(asked[2].modules, std::vector<std::uint8_t>({1, 4}));
  QVERIFY(m_controller->link().isConnected());

  m_window->actions().disconnectLink->trigger();
  QVERIFY(!m_controller->link().isConnected());
  QVERIFY(!m_controller->simulatedBus().isRunning());
  QVERIFY(!m_controller->isSimulatedLink());
  QCOMPARE(panel(StatusPanel::Connection), QStringLiteral("Disconnected"));
  QTRY_VERIFY(!m_window->findChild<QToolButton*>("Pos")->isVisible());

  // The choice outlives the editor: config.ini keeps it, and the next controller starts from it.
  QVERIFY(readConfig().contains("SimModules=1,4\r\n"));
  m_ends.reset();
  m_controller.reset();
  m_controller = std::make_unique<DeviceWindows>(
      DeviceWindowSet{*m_window, *m_options, *m_preview, *m_addressWindow}, m_settings, *m_program,
      [] { return true; });
  m_controller->setSimulationChooser([&](const SimulationChoice& initial) {
    asked.append(initial);
    return std::optional<SimulationChoice>();
  });
  m_controller->simulateModules();
  QCOMPARE(asked.last().modules, std::vector<std::uint8_t>({1, 4}));
}

void DeviceWindowsTest::downloadCommandsComeBackHoweverTheDownloadEnds_data() {
  QTest::addColumn<QString>("ending");
  QTest::addColumn<int>("outcome");
  QTest::newRow("a module does not answer")
      << "give-up" << static_cast<int>(link::ProgrammingOutcome::NoAnswer);
  QTest::newRow("the port vanishes")
      << "lost" << static_cast<int>(link::ProgrammingOutcome::ConnectionLost);
  QTest::newRow("Disconnect") << "disconnect"
                              << static_cast<int>(link::ProgrammingOutcome::ConnectionLost);
  QTest::newRow("the window closes")
      << "closing" << static_cast<int>(link::ProgrammingOutcome::ConnectionLost);
}

// Compile and Program rest while a download sends the image, and only then.
void DeviceWindowsTest::downloadCommandsComeBackHoweverTheDownloadEnds() {
  QFETCH(QString, ending);
  QFETCH(int, outcome);
  sim::SimulatorOptions options;
  // Module 3 is missing where it is to stay silent.
  options.modules =
      ending == "give-up" ? std::vector<std::uint8_t>{0, 12} : std::vector<std::uint8_t>{0, 3, 12};
  // Every frame is written twice, so that the download spends time settling as well.
  options.answerDelayMs = 150;
  connectTo(options);
  m_window->programEditor()->setText(QString::fromLatin1(kThreeModules));
  tickOnly({0, 3, 12});
  QSignalSpy finished(m_ends.get(), &CommandEnds::downloadFinished);
  m_window->actions().program->trigger();
  QVERIFY(!m_window->actions().compile->isEnabled());
  QVERIFY(!m_window->actions().program->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(m_controller->commands().sequence().currentRecord >= 2, kAnswerWaitMs);
  if (ending == "lost") {
    stopModules();
  } else if (ending == "disconnect") {
    m_window->actions().disconnectLink->trigger();
  } else if (ending == "closing") {
    m_prompts->answers = {Answer::No};  // the program text is not to be saved
    QVERIFY(m_window->close());
  }
  QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kScanWaitMs);
  QCOMPARE(finished.at(0).at(0).value<link::ProgrammingOutcome>(),
           static_cast<link::ProgrammingOutcome>(outcome));
  QVERIFY(m_window->actions().compile->isEnabled());
  QVERIFY(m_window->actions().program->isEnabled());
  QCOMPARE(m_window->progressBar()->value(), 0);
}

// A frame cut off by the end of a connection is not taken up by the next one: its download is
// answered frame by frame from the first.
void DeviceWindowsTest::downloadAfterAFrameCutOffNeedsNoResend() {
  sim::PseudoTerminal terminal;
  QCOMPARE(QString::fromStdString(terminal.open().error), QString());
  m_options->findChild<QComboBox*>("con_device")
      ->setEditText(QString::fromStdString(terminal.slaveName()));
  m_controller->connectLink();
  QVERIFY(m_controller->link().isConnected());
  // A module's answer begins: preamble, address and length, and the port goes down.
  const std::vector<std::uint8_t> answer = link::composeFrame(3, 2);
  QCOMPARE(::write(terminal.master(), answer.data(), 5), ssize_t(5));
  QTRY_COMPARE_WITH_TIMEOUT(m_controller->link().receiver().position(), std::size_t(5),
                            kAnswerWaitMs);
  m_window->actions().disconnectLink->trigger();

  sim::SimulatorOptions options;
  options.modules = {0, 3, 12};
  connectTo(options);
  m_window->programEditor()->setText(QString::fromLatin1(kThreeModules));
  tickOnly({0, 3, 12});
  QSignalSpy finished(m_ends.get(), &CommandEnds::downloadFinished);
  m_window->actions().program->trigger();
  QVERIFY(finished.wait(kAnswerWaitMs));
  QCOMPARE(finished.at(0).at(0).value<link::ProgrammingOutcome>(),
           link::ProgrammingOutcome::Success);
  for (const QString& line : m_preview->trafficLines()) {
    QVERIFY2(!line.startsWith(QStringLiteral("Timeout")), qPrintable(line));
  }
}

// The simulated modules end when something fails inside them: the editor says so, and the next
// Connect does not open them again.
void DeviceWindowsTest::simulatedBusThatEndsIsNotConnectedAgain() {
  sim::SimulatorOptions options;
  options.modules = {2};
  QVERIFY(m_controller->startSimulation(options));
  QVERIFY(m_controller->connection().eventLoopLink().usesSimulatedModules());

  QSignalSpy ended(&m_controller->simulatedBus(), &serial::SimulatedModules::ended);
  m_controller->simulatedBus().endWithFailure(QStringLiteral("the wire broke"));
  QVERIFY(ended.wait(kAnswerWaitMs));
  QVERIFY(!m_controller->simulatedBus().isRunning());
  QVERIFY(!m_controller->link().isConnected());
  QVERIFY(!m_controller->isSimulatedLink());
  QCOMPARE(panel(StatusPanel::Message), QStringLiteral("Simulated bus: the simulated bus stopped"));

  m_window->actions().connectLink->trigger();
  QVERIFY(!m_controller->connection().eventLoopLink().usesSimulatedModules());
}

// The preview lists every frame while it is shown, and its repaints keep the event loop busy
// while the answers come: every download still ends in SUCCESS with the compiled image.
void DeviceWindowsTest::downloadsWithThePreviewShown() {
  constexpr int kDownloads = 20;
  constexpr int kRecords = 300;
  QString program;
  for (const int module : {0, 3, 7}) {
    for (int i = 0; i < kRecords; ++i) {
      program += QStringLiteral("SetVmax(%1,%2.5)\n").arg(module).arg(i);
    }
  }
  sim::SimulatorOptions options;
  options.modules = {0, 3, 7};
  options.dumpDirectory = m_folder->filePath("dump").toStdString();
  connectTo(options);
  m_preview->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_preview.get()));
  m_window->programEditor()->setText(program);
  tickOnly({0, 3, 7});
  for (int round = 1; round <= kDownloads; ++round) {
    for (const int module : {0, 3, 7}) {
      QFile::remove(QString::fromStdString(
          sim::Simulator::dumpPath(options.dumpDirectory, static_cast<std::uint8_t>(module))));
    }
    QSignalSpy finished(m_ends.get(), &CommandEnds::downloadFinished);
    m_window->actions().program->trigger();
    QVERIFY2(finished.wait(60'000), qPrintable(QStringLiteral("round %1").arg(round)));
    QCOMPARE(finished.at(0).at(0).value<link::ProgrammingOutcome>(),
             link::ProgrammingOutcome::Success);
    QCOMPARE(m_window->report()->lines().last(), QStringLiteral("Programming completed - SUCCESS"));
    for (const int module : {0, 3, 7}) {
      QCOMPARE(dumpOf(options, module), compiledRecords(module));
    }
    QVERIFY(m_controller->link().isConnected());
  }
}

// Disconnect in the middle of a download at 9600 baud: the module did not fail to answer, so
// panel 0 keeps "The connection was terminated" (no give-up text follows it), and the report's
// last line says what the module was left with.
void DeviceWindowsTest::disconnectDuringADownloadBlamesNoModule() {
  sim::SimulatorOptions options;
  options.modules = {0};
  options.baud = 9600;
  connectTo(options);
  QString program;
  for (int i = 0; i < 60; ++i) program += QStringLiteral("SetVmax(0,%1)\n").arg(i + 1);
  m_window->programEditor()->setText(program);
  tickOnly({0});
  m_ends->statusTexts.clear();
  QSignalSpy finished(m_ends.get(), &CommandEnds::downloadFinished);
  m_window->actions().program->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(m_controller->commands().sequence().currentRecord >= 5, kScanWaitMs);
  // Records whose answers were accepted when the link went down.
  const std::uint32_t held = link::confirmedRecords(m_controller->commands().sequence());
  m_window->actions().disconnectLink->trigger();
  QCOMPARE(finished.count(), 1);
  QVERIFY(held >= 4);
  QVERIFY(held < 60);
  // A silent module's give-up comes only from the answer supervision: none is left running.
  QVERIFY(!m_controller->link().isSupervising());
  for (const auto& [field, text] : m_ends->statusTexts) {
    QVERIFY2(text.find("not corresponse") == std::string::npos, text.c_str());
  }
  QCOMPARE(panel(StatusPanel::Message), QStringLiteral("The connection was terminated"));
  QCOMPARE(m_window->report()->lines().last(),
           QStringLiteral("Programming interrupted: device 0 holds %1 of 60 records").arg(held));
}

// With the transmission preview closed, the report pane shows the messages: a download's
// progress line stays last while messages come, and a message repeated at once is counted.
void DeviceWindowsTest::moduleMessagesReachTheReport() {
  ReportPane* report = m_window->report();
  report->appendLine(QStringLiteral("compiled"));
  static_cast<link::DeviceView&>(*m_controller).appendMessageLine("Message: M0  ");
  static_cast<link::DeviceView&>(*m_controller).appendMessageLine("Message: M0  ");
  static_cast<link::DeviceView&>(*m_controller).appendMessageLine("Message: M0  ");
  static_cast<link::DeviceView&>(*m_controller).appendMessageLine("Message: GO  ");
  static_cast<link::DeviceView&>(*m_controller).appendMessageLine("Message: M0  ");
  QCOMPARE(report->lines(),
           (QStringList{"compiled", "Message: M0     (3)", "Message: GO  ", "Message: M0  "}));
  QVERIFY(m_preview->isHidden());
  QCOMPARE(m_preview->messageLines().size(), 5);

  // During a download, against modules that send while it runs.
  sim::SimulatorOptions options;
  options.modules = {0, 5};
  options.baud = 9600;
  options.message = "HI";
  options.messageEveryMs = 20;
  connectTo(options);
  QString program;
  for (int i = 0; i < 40; ++i) program += QStringLiteral("SetVmax(0,%1)\n").arg(i + 1);
  m_window->programEditor()->setText(program);
  tickOnly({0});
  QSignalSpy finished(m_ends.get(), &CommandEnds::downloadFinished);
  m_window->actions().program->trigger();
  QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kScanWaitMs);
  QCOMPARE(finished.at(0).at(0).value<link::ProgrammingOutcome>(),
           link::ProgrammingOutcome::Success);
  // The modules go on sending after the download: its end is where SUCCESS stands.
  const QStringList lines = report->lines();
  const qsizetype end = lines.indexOf(QStringLiteral("Programming completed - SUCCESS"));
  QVERIFY2(end >= 2, qPrintable(lines.join('\n')));
  QCOMPARE(lines.at(end - 1), kSeparator);
  QCOMPARE(lines.at(end - 2), QStringLiteral("Programming devices:  0   [40/40]"));
  const qsizetype started = lines.indexOf(QRegularExpression("Programming started: .*"));
  QVERIFY(started >= 0);
  // One progress line, rewritten to the end: no message took its place.
  QCOMPARE(lines.filter(QRegularExpression("^Programming devices?:  0   \\[")).size(), 1);
  QVERIFY2(
      lines.mid(started, end - started).filter(QRegularExpression("^Message: HI  ")).size() >= 1,
      qPrintable(lines.join('\n')));
}

// Every test over a pseudo-terminal; then those that talk to the modules again in process.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  DeviceWindowsTest overTerminal(Transport::PseudoTerminal);
  const int terminalFailures = QTest::qExec(&overTerminal, argc, argv);
  QStringList arguments = QApplication::arguments();
  if (arguments.size() == 1) {
    arguments << QStringLiteral("wholeDownloadOfThreeModules")
              << QStringLiteral("silentModuleStopsTheDownload")
              << QStringLiteral("scanTicksExactlyTheAnsweringBoxes")
              << QStringLiteral("changeOfAddress") << QStringLiteral("jogWithPositionReadouts")
              << QStringLiteral("moduleMessageInTheLowerPane")
              << QStringLiteral("lostPortTakesTheLinkDownOnce")
              << QStringLiteral("downloadCommandsComeBackHoweverTheDownloadEnds")
              << QStringLiteral("downloadsWithThePreviewShown")
              << QStringLiteral("disconnectDuringADownloadBlamesNoModule")
              << QStringLiteral("moduleMessagesReachTheReport");
  }
  DeviceWindowsTest inProcess(Transport::InProcess);
  const int inProcessFailures = QTest::qExec(&inProcess, arguments);
  return terminalFailures + inProcessFailures;
}

#include "device_windows_test.moc"
