#pragma once

// The editor as a whole, and the one place where its parts are wired: it owns the settings (read
// before any window exists, written only through its SettingsStore) and the compiled program,
// creates the windows in their start-up order, connects every command of the menu and tool bar
// to what runs it, runs the start-up actions of the settings, and at the end stores the window's
// place, the module boxes and the auto-load name.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "compiler/Model.h"
#include "settings/Options.h"
#include "shell/app/SettingsStore.h"
#include "shell/app/Startup.h"
#include "shell/installation/StoragePaths.h"
#include "shell/window/Prompts.h"

namespace qx::shell {

class AddressWindow;
class CompileController;
class DeviceWindows;
class TerminationRequests;
class HintPanel;
class Prompts;
class MainWindow;
class OptionsDialog;
class ParameterDialog;
class ProgramChecking;
class SimulationWindow;
class TransmissionPreview;

class AddressWindow;

// The device commands of the menu and tool bar, the step box, the module boxes, the
// change-address window and the window's closing, connected to `devices`: the device part of the
// application's wiring, open to tests that build the device windows alone.
void connectDeviceCommands(MainWindow& window, AddressWindow& addressWindow,
                           DeviceWindows& devices);

class Application final : public QObject, private StartupActions {
  Q_OBJECT

 public:
  // Creates the windows (the main window shown by the caller), reads the settings and runs
  // the start-up actions. `prompts` replaces the message boxes and file dialogs (tests).
  explicit Application(const StoragePaths& storage, std::unique_ptr<Prompts> prompts = nullptr);
  // Stores the auto-load name, then the module boxes and the window's position, unless
  // storeAtShutdown has done so.
  ~Application() override;

  // What an orderly end stores: the link goes down, the auto-load name, the module boxes and
  // the window's position are written. Once only; later calls do nothing.
  void storeAtShutdown();
  // Ends as Exit does, without asking: unsaved text goes to the recovery file, then
  // storeAtShutdown, whose failure is told on stderr rather than in a box. The caller then
  // leaves the event loop. Returns the line said on stderr.
  QString endWithoutAsking(const QString& why);
  // The desktop's session is ending (logout, shutdown): nothing is asked, the unsaved text is
  // kept and the settings stored, as the session may end the process next.
  void keepWorkForSessionEnd();
  // True once endWithoutAsking ran.
  bool endRequested() const { return m_endRequested; }
  // Follows `requests`, the desktop's session manager and the application's aboutToQuit;
  // `quit` leaves the event loop after endWithoutAsking.
  void endOn(TerminationRequests& requests, std::function<void()> quit);

  MainWindow& window() const { return *m_window; }
  OptionsDialog& options() const { return *m_options; }
  HintPanel& hintPanel() const { return *m_hintPanel; }
  ParameterDialog& parameterDialog() const { return *m_parameterDialog; }
  TransmissionPreview& transmissionPreview() const { return *m_preview; }
  AddressWindow& addressWindow() const { return *m_addressWindow; }
  SimulationWindow& simulationWindow() const { return *m_simulation; }
  DeviceWindows& devices() const { return *m_devices; }
  // The program checker's marks, list and count, kept up to date as the program changes.
  ProgramChecking& checking() const { return *m_checking; }
  CompiledProgram& program() const { return *m_program; }
  // The Compile command, its progress, report, pages and error marks.
  CompileController& compiling() const { return *m_compiling; }
  // The settings as the options dialog last left them.
  const settings::Options& settings() const { return m_store.options(); }

 private:
  // StartupActions, in the order the settings run them.
  void loadProgram(const QString& path) override;
  void startAutoSaveTimer(int intervalMs) override;
  void setRightEdgeColumn(int column) override;
  void connectLink() override;

  void connectCommands();
  void showCompanion(QWidget* window);
  void applyWindowSettings();
  [[nodiscard]] settings::WriteResult storeWindowSettings();
  // The auto-load name, then the module boxes and the window's position; the first failure.
  [[nodiscard]] settings::WriteResult storeSettings();
  void showWriteFailure(const QString& message);
  void showIfFailed(const settings::WriteResult& result);

  // Made and loaded first: the settings are read before any window exists.
  SettingsStore m_store;
  std::unique_ptr<CompiledProgram> m_program;
  std::unique_ptr<MainWindow> m_window;
  OptionsDialog* m_options = nullptr;
  TransmissionPreview* m_preview = nullptr;
  HintPanel* m_hintPanel = nullptr;
  ParameterDialog* m_parameterDialog = nullptr;
  AddressWindow* m_addressWindow = nullptr;
  SimulationWindow* m_simulation = nullptr;
  ProgramChecking* m_checking = nullptr;
  // Destroyed after the device windows and before the windows: it waits for a running compile.
  std::unique_ptr<CompileController> m_compiling;
  // Created last and destroyed first: it disconnects the link before the windows go.
  std::unique_ptr<DeviceWindows> m_devices;
  bool m_stored = false;
  settings::WriteResult m_storedAtShutdown;
  bool m_endRequested = false;
};

}  // namespace qx::shell
