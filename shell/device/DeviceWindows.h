#pragma once

// The editor's side of the connection to the modules: the commands that need the editor's
// settings, compile or dialogs (Connect, Disconnect, Program (F5), "Simulated modules...", the
// jog group, change address), and the view that puts what the link and the device commands show
// on the main window, the options dialog's connection group, the transmission preview and the
// change-address window. The application connects the menu to these and to the connection's
// commands; created after those windows, it must be destroyed before them.

#include <QObject>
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

class DeviceWindows final : public QObject, public link::DeviceView {
  Q_OBJECT

 public:
  // Told once the compile's result is shown: true when it found no errors.
  using CompileDone = std::function<void(bool clean)>;
  // Starts the whole Compile command with its report, then tells `done`.
  using CompileFunction = std::function<void(CompileDone done)>;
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
  // Program (F5): compiles, then, when the compile found no errors, downloads into the ticked
  // modules.
  void programModules();
  // "Simulated modules...": asks, then starts the bus and connects to it.
  void simulateModules();
  // Starts a simulated bus with `options` (a running one is replaced, the link disconnected
  // first) and connects to it. False when it could not start or the link stayed down; the
  // reason has been shown.
  bool startSimulation(const sim::SimulatorOptions& options);
  // The main window is closing: the link goes down, the supervision and the simulation stop.
  void shutDown();
  // The jog group's moves.
  void move(bool right);
  // Change address: checks the link, then shows the change-address window.
  void openAddressChange();
  // The change-address window's OK.
  void changeAddress(int oldAddress, int newAddress);
  // The link, the commands and the simulated modules, with this as their view.
  serial::DeviceConnection& connection() { return m_connection; }
  link::Link& link() { return m_connection.link(); }
  link::DeviceCommands& commands() { return m_connection.commands(); }
  serial::SimulatedModules& simulatedBus() { return *m_bus; }
  // The link is up over the simulated bus.
  bool isSimulatedLink() const { return m_simulatedLink; }
  // Replaces the "Simulated modules" dialog (tests answer it themselves).
  void setSimulationChooser(SimulationChooser chooser) { m_chooseSimulation = std::move(chooser); }

 signals:
  // "Simulated modules..." was answered: the choice to keep for the next start.
  void simulatedModulesChosen(const std::vector<std::uint8_t>& modules);

 private:
  // DeviceView: everything the link and the commands show, put on the windows.
  bool isModuleSelected(int module) const override;
  void setModuleSelected(int module, bool selected) override;
  void clearReport() override;
  void appendReportLine(std::string_view text) override;
  void replaceLastReportLine(std::string_view text) override;
  void showProgress(std::uint32_t done, std::uint32_t total) override;
  void showStatus(link::StatusField field, std::string_view text) override;
  void showMessageBox(std::string_view text, std::string_view caption,
                      link::MessageIcon icon) override;
  void setPositionCaption(std::string_view text) override;
  void setStepInvalid(bool invalid) override;
  void programmingFinished(link::ProgrammingOutcome outcome, std::uint8_t module) override;
  void setConnectionSettingsEnabled(bool enabled) override;
  void setTxLabel(std::string_view text) override;
  void setRxLabel(std::string_view text) override;
  void appendPreviewLine(const link::PreviewLine& line) override;
  void appendMessageLine(std::string_view text) override;
  bool isTxListed() const override;
  bool isRxListed() const override;

  // Compile and Program, off while a download runs.
  void setDownloadCommandsEnabled(bool enabled);
  // The download of Program, once its compile found no errors.
  void downloadCompiledProgram();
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
  // Last: built with this as its view, it goes first.
  serial::DeviceConnection m_connection;
};

}  // namespace qx::shell
