#pragma once

// The editor's connection to the modules, shown on its windows: the commands Connect and
// Disconnect, Program (F5), run, pause and stop, search, change address, go home and the jog
// group, and the simulated bus; what they and the link show goes to the main window, the options
// dialog's connection group, the transmission preview and the change-address window. The
// application connects the commands to the menu; created after those windows, it must be
// destroyed before them.

#include <QPalette>
#include <QString>
#include <functional>
#include <optional>

#include "compiler/Model.h"
#include "serial/DeviceConnection.h"
#include "settings/Options.h"
#include "shell/device/SimulatedModulesDialog.h"
#include "sim/WireSchedule.h"

namespace qx::shell {

class AddressWindow;
class MainWindow;
class OptionsDialog;
class TransmissionPreview;

// The windows the device commands show on; each must outlive the DeviceWindows.
struct DeviceWindowSet {
  MainWindow& main;
  OptionsDialog& options;
  TransmissionPreview& preview;
  AddressWindow& addressWindow;
};

// Status panel 2 while the link is up over the simulated bus.
inline constexpr const char* kTextSimulatedLink = "Connected (sim)";
// Caption of the boxes about the simulated bus.
inline constexpr const char* kCaptionSimulatedModules = "Simulated modules";

class DeviceWindows final : public serial::DeviceConnection {
  Q_OBJECT

 public:
  // Runs the whole Compile command with its report; true when it found no errors.
  using CompileFunction = std::function<bool()>;
  // Asks which modules to simulate, starting from the last choice; nothing when cancelled.
  using SimulationChooser =
      std::function<std::optional<SimulationChoice>(const SimulationChoice& initial)>;

  // `settings` is the application's value, read at each command. Every reference must outlive
  // the object.
  DeviceWindows(const DeviceWindowSet& windows, const settings::Options& settings,
                CompiledProgram& program, CompileFunction compile, QObject* parent = nullptr);
  ~DeviceWindows() override;

  // The Connect command, also run by the AutoConnect start-up: the settings' connection type,
  // baud rate and device (the simulated bus's device while one runs).
  void connectLink();
  // The Disconnect command; it also ends a simulated bus.
  void disconnectLink();
  // Program (F5): compiles, then downloads into the ticked modules.
  void programModules();
  // "Simulated modules...": asks, then starts the bus and connects to it.
  void simulateModules();
  // Starts a simulated bus with `options` (a running one is replaced, the link disconnected
  // first) and connects to it. False when it could not start or the link stayed down; the
  // reason has been shown.
  bool startSimulation(const sim::SimulatorOptions& options);
  // The main window is closing: the link goes down, the supervision and the simulation stop.
  void shutDown();
  // Run, pause and stop program, search devices, go home, and the jog group's moves.
  void runPrograms() { commands().runPrograms(); }
  void pausePrograms() { commands().pausePrograms(); }
  void stopPrograms() { commands().stopPrograms(); }
  void searchDevices() { commands().scanBus(); }
  void goHome() { commands().goHome(); }
  void move(bool right);
  // Change address: checks the link, then shows the change-address window.
  void openAddressChange();
  // The change-address window's OK.
  void changeAddress(int oldAddress, int newAddress);
  // The step box was edited; a module box was clicked.
  void stepTextEdited() { commands().stepTextEdited(); }
  void moduleBoxClicked() { commands().moduleBoxClicked(); }

  serial::SimulatedModules& simulatedBus() { return *m_bus; }
  // The link is up over the simulated bus.
  bool isSimulatedLink() const { return m_simulatedLink; }
  // Replaces the "Simulated modules" dialog (tests answer it themselves).
  void setSimulationChooser(SimulationChooser chooser) { m_chooseSimulation = std::move(chooser); }

  // DeviceView and LinkDisplay.
  bool isModuleSelected(int module) const override;
  void setModuleSelected(int module, bool selected) override;
  void clearReport() override;
  void appendReportLine(std::string_view text) override;
  void replaceLastReportLine(std::string_view text) override;
  void showStatus(link::StatusField field, std::string_view text) override;
  void showMessageBox(std::string_view text, std::string_view caption,
                      link::MessageIcon icon) override;
  void setPositionCaption(std::string_view text) override;
  void setStepInvalid(bool invalid) override;
  void programmingFinished(link::ProgrammingOutcome outcome, std::uint8_t module) override;
  void scanFinished(link::ScanOutcome outcome,
                    const std::array<std::uint8_t, qx::kModuleCount>& moduleFound) override;
  void positionSeriesFinished(std::uint8_t address, float position) override;
  void addressChanged(std::uint8_t oldAddress, std::uint8_t newAddress) override;
  void setConnectionSettingsEnabled(bool enabled) override;
  void setTxLabel(std::string_view text) override;
  void setRxLabel(std::string_view text) override;
  void appendPreviewLine(const link::PreviewLine& line) override;
  void appendMessageLine(std::string_view text) override;
  bool isTxListed() const override;
  bool isRxListed() const override;

 signals:
  // A download ended (after its last report line).
  void downloadFinished(qx::link::ProgrammingOutcome outcome);
  void scanCompleted();
  // The position read-out took `text`.
  void positionShown(const QString& text);
  // A report marked last arrived: the move is over.
  void positionSeriesEnded(int address, float position);
  // A module confirmed its new address.
  void addressConfirmed(int oldAddress, int newAddress);

 private:
  // Compile and Program, off while a download runs.
  void setDownloadCommandsEnabled(bool enabled);
  void showLinkState();
  void showBusProblem(const QString& text);
  void showMessageInReport(const QString& line);
  void leaveSimulatedLink();

  MainWindow& m_window;
  OptionsDialog& m_options;
  TransmissionPreview& m_preview;
  AddressWindow& m_addressWindow;
  const settings::Options& m_settings;
  CompiledProgram& m_program;
  CompileFunction m_compile;
  SimulationChooser m_chooseSimulation;
  SimulationChoice m_lastChoice{{0, 1, 2}, {}};
  serial::SimulatedModules* m_bus = nullptr;
  QPalette m_stepPalette;
  QString m_linkStateText;  // panel 2 as the link last set it
  bool m_simulatedLink = false;
  bool m_latencyAdviceShown = false;
};

}  // namespace qx::shell
