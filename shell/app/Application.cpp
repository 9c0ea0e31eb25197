/*
 * Builds the editor's windows and joins them by connecting the menu and tool bar actions to the
 * document, the device windows and the compile command. A compile fills m_program; the report, the
 * variable and module pages and the error marks follow from it, and tooltips and double clicks in
 * the report look their errors up in m_errorMarks. m_settings is the working copy of the options,
 * loaded at start-up and replaced on each edit in the options dialog. At the end storeAtShutdown
 * shuts the device windows down and writes the settings, and only its first call does anything.
 */
#include "shell/app/Application.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSessionManager>
#include <QTextBlock>
#include <QToolTip>
#include <QWindow>
#include <cstdio>

#include "compiler/Compile.h"
#include "listings/CompileCommand.h"
#include "serial/LocaleTexts.h"
#include "settings/ConfigFile.h"
#include "shell/app/TerminationRequests.h"
#include "shell/assist/HintPanel.h"
#include "shell/checking/ProgramChecking.h"
#include "shell/assist/ParameterDialog.h"
#include "shell/device/AddressWindow.h"
#include "shell/device/DeviceWindows.h"
#include "shell/device/TransmissionPreview.h"
#include "shell/editing/CallTips.h"
#include "shell/editing/CommandLexer.h"
#include "shell/editing/CompletionList.h"
#include "shell/options/OptionsDialog.h"
#include "shell/simulation/SimulationWindow.h"
#include "shell/window/MainWindow.h"
#include "shell/window/ProgramDocument.h"
#include "shell/window/Prompts.h"
#include "shell/window/ReportPane.h"
#include "shell/window/WindowPlacement.h"

namespace qx::shell {

namespace {

// The symbol margin beside the line numbers carries the error marks.
constexpr int kErrorMargin = 1;
// A marker number, counted apart from the margin numbers, although both are 1 here.
constexpr int kErrorMarker = 1;
constexpr int kErrorMarginWidth = 14;

// The line at a height of the viewport, in the margins as over the text (where lineAt only
// answers over a character); -1 below the last line.
int lineAtHeight(QsciScintilla& editor, int y) {
  const long height = editor.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL);
  // Also keeps the division below from a row height of zero.
  if (height <= 0 || y < 0) return -1;
  // Counted in display rows, which differ from document lines once lines are folded or wrapped;
  // the next call converts. With rows 16 pixels high, row 10 at the top and y = 40, this gives 10
  // + 2 = 12.
  const long visible =
      editor.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE) + y / height;
  const int line = static_cast<int>(editor.SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE,
                                                         static_cast<unsigned long>(visible)));
  return visible < editor.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT) ? line : -1;
}

QStringList toLines(const std::vector<std::string>& lines) {
  QStringList result;
  result.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines) result.append(QString::fromStdString(line));
  return result;
}

}  // namespace

// The order of the steps matters. The windows are made before connectCommands takes their
// addresses, and the start-up actions come last because they reach the document, the main window
// and the device windows.
Application::Application(const StoragePaths& storage, std::unique_ptr<Prompts> prompts)
    : m_program(std::make_unique<CompiledProgram>()),
      m_window(std::make_unique<MainWindow>(storage)) {
  // Replaced before anything else is done with the window, so that a failure met later in the
  // start-up is already shown through the given prompts.
  if (prompts) m_window->setPrompts(std::move(prompts));
  readWindowSettings();

  m_options = new OptionsDialog(storage.configFile, m_window.get());
  m_preview = new TransmissionPreview(m_window.get());
  // The hint panel inserts through the parameter dialog, so the dialog comes first.
  m_parameterDialog = new ParameterDialog(m_window->programEditor(), m_window.get());
  // The insertion mode is fetched by callback at each use: m_settings is filled only further down
  // and changes with every edit of the options.
  m_hintPanel = new HintPanel(
      m_window->programEditor(), [this] { return m_settings.insertionModeIndex; },
      m_parameterDialog, m_window.get());
  m_addressWindow = new AddressWindow(m_window.get());
  // Compiles in memory: the build files and the image Program sends stay as they are.
  m_simulation = new SimulationWindow(
      m_window->programEditor(),
      [this] {
        const QByteArray bytes = m_window->document().programBytes();
        return listings::compileInMemory(std::string_view(bytes.constData(), bytes.size()));
      },
      storage.configFile, m_window.get());
  // The callback hands on compile()'s result, so the device side runs the same compile as the menu
  // command and learns whether the program has errors.
  m_devices = std::make_unique<DeviceWindows>(
      DeviceWindowSet{*m_window, *m_options, *m_preview, *m_addressWindow}, m_settings, *m_program,
      [this] { return compile(); });

  QsciScintilla* editor = m_window->programEditor();
  m_window->setProgramLexer(new CommandLexer(CommandLexer::Palette::ProgramEditor, editor));
  m_window->setPreviewLexers([] { return new CommandLexer(CommandLexer::Palette::PreviewPage); });
  new CompletionList(editor);
  new CallTips(editor);
  editor->setMarginType(kErrorMargin, QsciScintilla::SymbolMargin);
  editor->setMarginWidth(kErrorMargin, kErrorMarginWidth);
  editor->markerDefine(QsciScintilla::Circle, kErrorMarker);
  editor->setMarkerBackgroundColor(QColor(220, 40, 40), kErrorMarker);
  editor->setMarkerForegroundColor(QColor(140, 0, 0), kErrorMarker);
  // Mouse and tooltip events of a scroll area arrive at its viewport, so the filter sits there and
  // not on the editor or the report itself.
  editor->viewport()->installEventFilter(this);
  m_window->report()->viewport()->installEventFilter(this);
  m_checking = new ProgramChecking(
      *editor, *m_window, *m_window->statusBar(),
      [this] { return m_window->document().programBytes(); },
      [this](int line) { showProgramLine(line); });

  connectCommands();

  // A failed write is told but does not stop the start: the loaded options are used and the
  // start-up actions run all the same.
  const settings::StartupSettings loaded = loadSettings(*m_options);
  m_settings = loaded.options;
  if (!loaded.firstFailure.ok())
    showWriteFailure(QString::fromStdString(loaded.firstFailure.error));
  // `*this` is passed as the StartupActions, so the actions come back as calls of loadProgram,
  // startAutoSaveTimer, setRightEdgeColumn and connectLink.
  runStartupActions(m_settings, *this);
}

Application::~Application() {
  storeAtShutdown();
  // The device windows work on the main window and its companions, so they are destroyed while
  // those still exist.
  m_devices.reset();
  // The windows go before this object does: nothing of theirs may reach the filter then.
  m_window->programEditor()->viewport()->removeEventFilter(this);
  m_window->report()->viewport()->removeEventFilter(this);
}

// Reached from endWithoutAsking, from aboutToQuit and from the destructor, whichever comes first.
// The flag is set before the work, so that a call made while the first is still busy returns at
// once.
void Application::storeAtShutdown() {
  if (m_stored) return;
  m_stored = true;
  m_devices->shutDown();
  storeSettings();
}

// Leaves m_stored alone, so it can run at a session end that is then cancelled and again at the
// real shutdown.
void Application::storeSettings() {
  m_options->storeAutoLoadFile(m_window->document().autoLoadName());
  storeWindowSettings();
}

// The flag is set first, so that endOn's handler ignores a further request while this one is
// served. The text is kept before the settings are stored, and the message comes last, as it names
// the recovery file only if the document has a recovered program by then.
void Application::endWithoutAsking(const QString& why) {
  m_endRequested = true;
  m_window->document().keepForNextStart();
  storeAtShutdown();
  // Said where a terminal may see it: the user who sent the signal learns where the text went.
  const QString kept =
      m_window->document().hasRecoveredProgram()
          ? QStringLiteral("; unsaved text kept in %1").arg(m_window->document().recoveryFile())
          : QString();
  std::fprintf(stderr, "qxeditor: %s: settings stored%s\n", qPrintable(why), qPrintable(kept));
}

// Unlike endWithoutAsking, this sets neither m_endRequested nor m_stored: after a cancelled logout
// the editor goes on, and a later end stores everything again.
void Application::keepWorkForSessionEnd() {
  // The logout may still be cancelled: the recovery stays live, the text stays open.
  m_window->document().keepRecoveryNow();
  storeSettings();
}

// `end` is copied into the connection and so carries its own copy of `quit`, which may be empty.
// With `this` as the context object, the connections made here end with the application object.
void Application::endOn(TerminationRequests& requests, std::function<void()> quit) {
  const auto end = [this, quit = std::move(quit)](const QString& why) {
    // One request is enough: a second signal neither stores again nor calls `quit` again.
    if (m_endRequested) return;
    endWithoutAsking(why);
    if (quit) quit();
  };
  connect(&requests, &TerminationRequests::requested, this, end);
  // Session management belongs to QGuiApplication; under a plain QCoreApplication these two
  // connections are left out.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(gui, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { keepWorkForSessionEnd(); });
    connect(gui, &QGuiApplication::saveStateRequest, this,
            [this](QSessionManager&) { keepWorkForSessionEnd(); });
  }
  // Covers an event loop that is left without endWithoutAsking; after it, m_stored turns this call
  // into nothing.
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
  // Exit closes the window instead of quitting directly, so it takes the same path as the window's
  // own close button.
  connect(a.exit, &QAction::triggered, window, &MainWindow::close);
  connect(a.undo, &QAction::triggered, editor, &QsciScintilla::undo);
  connect(a.redo, &QAction::triggered, editor, &QsciScintilla::redo);
  connect(a.compile, &QAction::triggered, this, [this] { compile(); });
  connect(a.about, &QAction::triggered, window, &MainWindow::showAbout);
  connect(a.options, &QAction::triggered, this, [this] { showCompanion(m_options); });
  // Both commands open the same options dialog.
  connect(a.communicationSettings, &QAction::triggered, this, [this] { showCompanion(m_options); });
  connect(a.transmissionPreview, &QAction::triggered, this, [this] { showCompanion(m_preview); });
  connect(a.hintPanel, &QAction::triggered, this, [this] { showCompanion(m_hintPanel); });
  connect(a.simulate, &QAction::triggered, this, [this] { showCompanion(m_simulation); });

  connectDeviceCommands(*window, *m_addressWindow, *m_devices);

  // The whole copy is replaced, so code that reads m_settings when it runs, such as compile(),
  // sees the edit at its next use.
  connect(m_options, &OptionsDialog::settingsEdited, this,
          [this](const settings::Options& edited) { m_settings = edited; });
  connect(m_options, &OptionsDialog::writeFailed, this, &Application::showWriteFailure);
}

// `target` is the receiver or context of each connection, so Qt drops them all when the device
// windows are destroyed and no lambda runs after that.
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
  // storeAtShutdown calls shutDown again after the window has closed, so shutDown must bear a
  // second call.
  QObject::connect(&window, &MainWindow::closing, target, &DeviceWindows::shutDown);
}

void Application::showCompanion(QWidget* window) {
  // Shown first, because a window that was never shown may have no native handle yet, and the
  // request for the keyboard below would be skipped.
  window->show();
  window->raise();
  // A tool window counts as active while its owner is, so activateWindow() would leave the
  // keyboard with the main window.
  if (QWindow* handle = window->windowHandle()) handle->requestActivate();
}

// Runs the compile command on the document's present text and brings the window up to date with
// the outcome. The result is true when the program has no errors; build files that could not be
// written are told in the status line but do not make it false.
bool Application::compile() {
  const settings::Options& now = m_settings;
  listings::CompileCommandOptions options;
  options.buildDir = m_window->storage().buildFolder.toStdString();
  options.parameterListing = now.logParameters;
  options.commandListing = now.logFunctions;
  options.programTable = now.debugFile;
  options.locale = serial::currentLocaleTexts();
  options.programFile = m_window->document().programFile().toStdString();
  // The range is set before the position, so that the position is taken against the new maximum
  // and not the one of an earlier run.
  options.progress = [this](int position, int maximum) {
    m_window->setProgressRange(maximum);
    m_window->setProgress(position);
  };
  options.beforeCompile = [this, &now] {
    if (now.saveBeforeCompile) m_window->document().save();
    m_window->setStatusText(StatusPanel::Message, QStringLiteral("Compile program..."));
  };
  // showPages reads m_program, so it belongs here, after the compile, and not in beforeCompile.
  options.afterCompile = [this](const std::vector<std::string>& report) {
    m_window->report()->clearLines();
    for (const std::string& line : report)
      m_window->report()->appendLine(QString::fromStdString(line));
    m_window->report()->showFirstError();
    showPages();
  };
  // The bytes as the file holds them: the compiler reads 8-bit text.
  const QByteArray text = m_window->document().programBytes();
  // The view only points into `text`, which therefore has to be a named local that lives until the
  // call returns.
  const listings::CompileCommandResult result = listings::runCompileCommand(
      *m_program, std::string_view(text.constData(), text.size()), options);
  m_window->setProgress(0);
  // The report stays as the compile wrote it; a build file that was not written is told here.
  if (!result.unwrittenFiles.empty()) {
    m_window->setStatusText(
        StatusPanel::Message,
        QString::fromStdString(listings::unwrittenFilesText(result.unwrittenFiles)));
  }
  // Runs after the compile because it reads the new error list; the checker then goes over the
  // program at once.
  markErrors();
  m_checking->checkNow();
  return m_program->errorCount == 0;
}

// Fills the variables page and the module pages from m_program. Every module is set on each run,
// so nothing of an earlier compile stays on a page.
void Application::showPages() {
  const std::string separator = serial::currentLocaleTexts().decimalSeparator;
  m_window->setVariables(toLines(listings::variablesPage(*m_program, separator)));
  const auto pages = listings::modulePages(*m_program, separator);
  // The index is not checked: modulePages has to return at least kModuleCount pages.
  for (int module = 0; module < kModuleCount; ++module) {
    m_window->setModuleProgram(module, toLines(pages[static_cast<std::size_t>(module)]));
  }
}

// Replaces the marks of the previous compile by those of the present error list. m_errorMarks gets
// an entry for each error, in list order, even for one without a usable line, because
// goToReportedError takes an error's position in the list as its index.
void Application::markErrors() {
  QsciScintilla* editor = m_window->programEditor();
  editor->markerDeleteAll(kErrorMarker);
  m_errorMarks.clear();
  for (std::uint32_t i = 0; i < m_program->errorCount; ++i) {
    const CompileError& error = m_program->errorList[i];
    const int line = diagnosticLine(error);
    m_errorMarks.emplace_back(line, QString::fromStdString(diagnosticText(error)));
    if (line >= 1) editor->markerAdd(line - 1, kErrorMarker);
  }
}

bool Application::goToReportedError(const QString& reportLine, int errorIndex) {
  // Static, so the pattern is built once and reused by later calls.
  static const QRegularExpression pattern(QStringLiteral("^\\[Error - line: (\\d+)\\]\\[\\d+\\]"));
  const QRegularExpressionMatch match = pattern.match(reportLine);
  if (!match.hasMatch()) return false;
  int line = match.captured(1).toInt();
  // An unresolved jump reports line 0; the error list knows the jump's own line.
  if (line == 0 && errorIndex >= 0 && errorIndex < static_cast<int>(m_errorMarks.size())) {
    line = m_errorMarks[static_cast<std::size_t>(errorIndex)].first;
  }
  if (line < 1) return false;
  showProgramLine(line);
  return true;
}

// `line` counts from 1, the editor from 0. The editor's page is brought up before the cursor and
// the focus are set, and ensureLineVisible unfolds the line if it is hidden in a fold.
void Application::showProgramLine(int line) {
  QsciScintilla* editor = m_window->programEditor();
  m_window->showProgramEditor();
  editor->setCursorPosition(line - 1, 0);
  editor->ensureLineVisible(line - 1);
  editor->setFocus();
}

// Serves the tooltips over the program text and its margins, and double clicks in the report. It
// returns true only when a tip was shown or a jump was made; any other event goes on to the
// widget, so a double click on an ordinary report line still acts as usual.
bool Application::eventFilter(QObject* watched, QEvent* event) {
  QsciScintilla* editor = m_window->programEditor();
  if (watched == editor->viewport() && event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const int line = lineAtHeight(*editor, help->pos().y()) + 1;
    // A line may have several errors, and the checker may add its own tips; all of them share one
    // tooltip, each on a row of its own.
    QStringList texts;
    for (const auto& [marked, text] : m_errorMarks) {
      if (marked == line) texts.append(text);
    }
    texts.append(m_checking->tipsAt(line));
    if (!texts.isEmpty()) {
      QToolTip::showText(help->globalPos(), texts.join(QLatin1Char('\n')), editor->viewport());
      return true;
    }
  }
  ReportPane* report = m_window->report();
  if (watched == report->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QTextBlock block = report->cursorForPosition(mouse->position().toPoint()).block();
    // Which of the report's error lines this is: they come in the order of the error list.
    int errorIndex = -1;
    // Walks from the first block through the clicked one. Counting starts at -1, so a click on the
    // third error line gives index 2. For the last block next() is invalid, and the validity test
    // ends the loop.
    for (QTextBlock b = report->document()->begin(); b.isValid() && b != block.next();
         b = b.next()) {
      if (b.text().startsWith(QStringLiteral("[Error - line: "))) ++errorIndex;
    }
    if (goToReportedError(block.text(), errorIndex)) return true;
  }
  return QObject::eventFilter(watched, event);
}

void Application::loadProgram(const QString& path) { m_window->document().autoLoad(path); }

void Application::startAutoSaveTimer(int intervalMs) {
  m_window->document().setAutoSaveInterval(intervalMs);
}

void Application::setRightEdgeColumn(int column) { m_window->setRightEdgeColumn(column); }

void Application::connectLink() { m_devices->connectLink(); }

// Runs before the other windows are made. The stored position passes through placeOnScreens with
// the screen areas available now, so it is not applied unchecked.
void Application::readWindowSettings() {
  const settings::ConfigFile file(m_window->storage().configFile.toStdString());
  const settings::WindowSettings stored = file.readWindowSettings();
  m_window->move(placeOnScreens(QPoint(stored.left, stored.top), m_window->frameGeometry().size(),
                                availableScreenAreas()));
  m_window->setModuleSelection(stored.selectedModules);
}

// For a top-level window x() and y() include the frame, as move() does, so the position does not
// drift by the frame's size from one run to the next.
void Application::storeWindowSettings() {
  const settings::ConfigFile file(m_window->storage().configFile.toStdString());
  settings::WindowSettings window;
  window.top = m_window->y();
  window.left = m_window->x();
  window.selectedModules = m_window->moduleSelection();
  const settings::WriteResult result = file.write(window);
  if (!result.ok()) showWriteFailure(QString::fromStdString(result.error));
}

// Needs m_options, so it may be called only once the constructor has made the dialog;
// readWindowSettings, which runs earlier, reports nothing. The open dialog becomes the owner so
// that the message belongs to the window the user is working in.
void Application::showWriteFailure(const QString& message) {
  // OK in the Settings dialog is where a write fails while the editor runs.
  QWidget* owner = m_options->isVisible() ? static_cast<QWidget*>(m_options) : m_window.get();
  m_window->prompts().showError(owner, QStringLiteral("QX-Rur"), message);
}

}  // namespace qx::shell
