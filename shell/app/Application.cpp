#include "shell/app/Application.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QSessionManager>
#include <QWindow>
#include <cstdio>

#include "listings/CompileCommand.h"
#include "settings/ConfigFile.h"
#include "shell/app/TerminationRequests.h"
#include "shell/assist/HintPanel.h"
#include "shell/checking/ProgramChecking.h"
#include "shell/compiling/CompileController.h"
#include "shell/assist/ParameterDialog.h"
#include "shell/device/AddressWindow.h"
#include "shell/device/DeviceWindows.h"
#include "shell/device/TransmissionPreview.h"
#include "shell/editing/CallTips.h"
#include "shell/editing/CommandLexer.h"
#include "shell/editing/CompletionList.h"
#include "shell/installation/FileNames.h"
#include "shell/options/OptionsDialog.h"
#include "shell/simulation/SimulationWindow.h"
#include "shell/window/MainWindow.h"
#include "shell/window/ProgramDocument.h"
#include "shell/window/Prompts.h"
#include "shell/window/WindowPlacement.h"

namespace qx::shell {

Application::Application(const StoragePaths& storage, std::unique_ptr<Prompts> prompts)
    : m_store(storage.configFile), m_program(std::make_unique<CompiledProgram>()) {
  const settings::WriteResult loaded = m_store.load();
  m_window = std::make_unique<MainWindow>(storage);
  if (prompts) m_window->setPrompts(std::move(prompts));
  applyWindowSettings();

  m_options = new OptionsDialog(m_window.get());
  m_preview = new TransmissionPreview(m_window.get());
  // The hint panel inserts through the parameter dialog, so the dialog comes first.
  m_parameterDialog = new ParameterDialog(m_window->programEditor(), m_window.get());
  m_hintPanel = new HintPanel(
      m_window->programEditor(), [this] { return m_store.options().insertionModeIndex; },
      m_parameterDialog, m_window.get());
  m_addressWindow = new AddressWindow(m_window.get());
  // Compiles in memory: the build files and the image Program sends stay as they are.
  m_simulation = new SimulationWindow(
      m_window->programEditor(),
      [this] {
        const QByteArray bytes = m_window->document().programBytes();
        return listings::compileInMemory(std::string_view(bytes.constData(), bytes.size()));
      },
      fileNameFromBytes(m_store.options().stimulusFile),
      [this](const QString& path) { return m_store.keepStimulusFile(path); }, m_window.get());
  m_devices = std::make_unique<DeviceWindows>(
      DeviceWindowSet{*m_window, *m_options, *m_preview, *m_addressWindow}, m_store.options(),
      *m_program,
      [this](DeviceWindows::CompileDone done) { m_compiling->compile(std::move(done)); });

  QsciScintilla* editor = m_window->programEditor();
  m_window->setProgramLexer(new CommandLexer(CommandLexer::Palette::ProgramEditor, editor));
  m_window->setPreviewLexers([] { return new CommandLexer(CommandLexer::Palette::PreviewPage); });
  new CompletionList(editor);
  new CallTips(editor);
  m_compiling = std::make_unique<CompileController>(*m_window, m_store.options(), *m_program);
  m_checking = new ProgramChecking(
      *editor, *m_window, *m_window->statusBar(),
      [this] { return m_window->document().programBytes(); },
      [this](int line) { m_window->showProgramLine(line); });
  m_compiling->setLineTips([this](int line) { return m_checking->tipsAt(line); });
  // A compile asks for a check at once.
  connect(m_compiling.get(), &CompileController::finished, m_checking, &ProgramChecking::checkNow);

  connectCommands();

  m_store.editWith(*m_options);
  showIfFailed(loaded);
  runStartupActions(m_store.options(), *this);
}

Application::~Application() {
  storeAtShutdown();
  m_devices.reset();
  // A compile still running writes its build files whole before the windows go.
  m_compiling.reset();
}

void Application::storeAtShutdown() {
  if (m_stored) return;
  m_stored = true;
  m_devices->shutDown();
  m_storedAtShutdown = storeSettings();
  // Nobody is asked anything on an end without asking; its line on stderr says it.
  if (!m_endRequested) showIfFailed(m_storedAtShutdown);
}

settings::WriteResult Application::storeSettings() {
  const settings::WriteResult autoLoad =
      m_store.keepAutoLoadFile(m_window->document().autoLoadName());
  const settings::WriteResult window = storeWindowSettings();
  return autoLoad.ok() ? window : autoLoad;
}

QString Application::endWithoutAsking(const QString& why) {
  m_endRequested = true;
  m_window->document().keepForNextStart();
  storeAtShutdown();
  // Said where a terminal may see it: the user who sent the signal learns where the text went.
  const QString stored = m_storedAtShutdown.ok()
                             ? QStringLiteral("settings stored")
                             : QStringLiteral("settings not stored (%1)")
                                   .arg(fileNameFromBytes(m_storedAtShutdown.error));
  const QString kept =
      m_window->document().hasRecoveredProgram()
          ? QStringLiteral("; unsaved text kept in %1").arg(m_window->document().recoveryFile())
          : QString();
  const QString line = QStringLiteral("qxeditor: %1: %2%3").arg(why, stored, kept);
  std::fprintf(stderr, "%s\n", qPrintable(line));
  return line;
}

void Application::keepWorkForSessionEnd() {
  // The logout may still be cancelled: the recovery stays live, the text stays open.
  m_window->document().keepRecoveryNow();
  showIfFailed(storeSettings());
}

void Application::endOn(TerminationRequests& requests, std::function<void()> quit) {
  const auto end = [this, quit = std::move(quit)](const QString& why) {
    if (m_endRequested) return;
    endWithoutAsking(why);
    if (quit) quit();
  };
  connect(&requests, &TerminationRequests::requested, this, end);
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(gui, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { keepWorkForSessionEnd(); });
    connect(gui, &QGuiApplication::saveStateRequest, this,
            [this](QSessionManager&) { keepWorkForSessionEnd(); });
  }
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
          &Application::storeAtShutdown);
  // One that came while the windows were made (a dialog of the start-up) is served now.
  if (!requests.firstRequest().isEmpty()) end(requests.firstRequest());
}

void Application::connectCommands() {
  const MainActions& a = m_window->actions();
  MainWindow* window = m_window.get();
  ProgramDocument* document = &m_window->document();
  QsciScintilla* editor = m_window->programEditor();

  connect(a.newProgram, &QAction::triggered, document, &ProgramDocument::newProgram);
  connect(a.openProgram, &QAction::triggered, document, &ProgramDocument::openProgram);
  connect(a.save, &QAction::triggered, document, &ProgramDocument::save);
  connect(a.saveAs, &QAction::triggered, document, &ProgramDocument::saveAs);
  connect(a.print, &QAction::triggered, document, &ProgramDocument::printProgram);
  connect(a.exit, &QAction::triggered, window, &MainWindow::close);
  connect(a.undo, &QAction::triggered, editor, &QsciScintilla::undo);
  connect(a.redo, &QAction::triggered, editor, &QsciScintilla::redo);
  connect(a.compile, &QAction::triggered, m_compiling.get(), [this] { m_compiling->compile(); });
  // A download must not start from a compile that ends after the window closed.
  connect(window, &MainWindow::closing, m_compiling.get(), &CompileController::forgetRequests);
  connect(a.about, &QAction::triggered, window, &MainWindow::showAbout);
  connect(a.options, &QAction::triggered, this, [this] { showCompanion(m_options); });
  connect(a.communicationSettings, &QAction::triggered, this, [this] { showCompanion(m_options); });
  connect(a.transmissionPreview, &QAction::triggered, this, [this] { showCompanion(m_preview); });
  connect(a.hintPanel, &QAction::triggered, this, [this] { showCompanion(m_hintPanel); });
  connect(a.simulate, &QAction::triggered, this, [this] { showCompanion(m_simulation); });

  connectDeviceCommands(*window, *m_addressWindow, *m_devices);

  connect(&m_store, &SettingsStore::writeFailed, this, &Application::showWriteFailure);
  connect(m_devices.get(), &DeviceWindows::simulatedModulesChosen, this,
          [this](const std::vector<std::uint8_t>& modules) {
            showIfFailed(m_store.keepSimulatedModules(modules));
          });
}

void connectDeviceCommands(MainWindow& window, AddressWindow& addressWindow,
                           DeviceWindows& devices) {
  const MainActions& a = window.actions();
  DeviceWindows* target = &devices;
  QObject::connect(a.connectLink, &QAction::triggered, target, &DeviceWindows::connectLink);
  QObject::connect(a.disconnectLink, &QAction::triggered, target, &DeviceWindows::disconnectLink);
  QObject::connect(a.simulatedModules, &QAction::triggered, target,
                   &DeviceWindows::simulateModules);
  QObject::connect(a.program, &QAction::triggered, target, &DeviceWindows::programModules);
  // The commands that need nothing of the editor go straight to the connection.
  link::DeviceCommands* commands = &devices.commands();
  QObject::connect(a.runProgram, &QAction::triggered, target,
                   [commands] { commands->runPrograms(); });
  QObject::connect(a.pauseProgram, &QAction::triggered, target,
                   [commands] { commands->pausePrograms(); });
  QObject::connect(a.stopProgram, &QAction::triggered, target,
                   [commands] { commands->stopPrograms(); });
  QObject::connect(a.searchDevices, &QAction::triggered, target,
                   [commands] { commands->scanBus(); });
  QObject::connect(a.changeAddress, &QAction::triggered, target, &DeviceWindows::openAddressChange);
  QObject::connect(&addressWindow, &AddressWindow::changeRequested, target,
                   &DeviceWindows::changeAddress);
  QObject::connect(a.moveLeft, &QAction::triggered, target, [target] { target->move(false); });
  QObject::connect(a.moveRight, &QAction::triggered, target, [target] { target->move(true); });
  QObject::connect(a.goHome, &QAction::triggered, target, [commands] { commands->goHome(); });
  QObject::connect(window.stepBox(), &QComboBox::editTextChanged, target,
                   [commands] { commands->stepTextEdited(); });
  QObject::connect(&window, &MainWindow::moduleBoxClicked, target,
                   [commands] { commands->moduleBoxClicked(); });
  QObject::connect(&window, &MainWindow::closing, target, &DeviceWindows::shutDown);
}

void Application::showCompanion(QWidget* window) {
  window->show();
  window->raise();
  // A tool window counts as active while its owner is, so activateWindow() would leave the
  // keyboard with the main window.
  if (QWindow* handle = window->windowHandle()) handle->requestActivate();
}

void Application::loadProgram(const QString& path) { m_window->document().autoLoad(path); }

void Application::startAutoSaveTimer(int intervalMs) {
  m_window->document().setAutoSaveInterval(intervalMs);
}

void Application::setRightEdgeColumn(int column) { m_window->setRightEdgeColumn(column); }

void Application::connectLink() { m_devices->connectLink(); }

void Application::applyWindowSettings() {
  const settings::WindowSettings& stored = m_store.windowAtStart();
  m_window->move(placeOnScreens(QPoint(stored.left, stored.top), m_window->frameGeometry().size(),
                                availableScreenAreas()));
  m_window->setModuleSelection(stored.selectedModules);
}

settings::WriteResult Application::storeWindowSettings() {
  settings::WindowSettings window;
  window.top = m_window->y();
  window.left = m_window->x();
  window.selectedModules = m_window->moduleSelection();
  return m_store.keepWindow(window);
}

void Application::showIfFailed(const settings::WriteResult& result) {
  if (!result.ok()) showWriteFailure(fileNameFromBytes(result.error));
}

void Application::showWriteFailure(const QString& message) {
  // OK in the Settings dialog is where a write fails while the editor runs.
  QWidget* owner = m_options->isVisible() ? static_cast<QWidget*>(m_options) : m_window.get();
  m_window->prompts().showError(owner, applicationCaption(), message);
}

}  // namespace qx::shell
