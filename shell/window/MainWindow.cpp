/*
 * Builds the main window and keeps its controls in step with the program document and the window's
 * size. The constructor creates the actions first, then the menus and tool bar that share them,
 * then the editors, and last the document that works on the program editor. From then on the
 * document's signals drive the title, status texts, previews and report. The controls in the
 * client area have no layout manager: an event filter catches each resize of that area, and
 * applyLayout places them by the arithmetic in Layout.
 */
#include "shell/window/MainWindow.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMenuBar>
#include <QProgressBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "link/DeviceTexts.h"
#include "shell/installation/Version.h"
#include "shell/window/EditorSetup.h"
#include "shell/window/CompactTabs.h"
#include "shell/window/MenuKeys.h"
#include "shell/window/ProgramDocument.h"
#include "shell/window/Prompts.h"
#include "shell/window/RecoveryFile.h"
#include "shell/window/ReportPane.h"
#include "shell/window/ToolIcons.h"

namespace qx::shell {
namespace {

// x of the module boxes: four groups of four, 16 px apart, 16 px between the groups.
constexpr std::array<int, kModuleCount> kModuleBoxLeft = {224, 240, 256, 272, 304, 320, 336, 352,
                                                          384, 400, 416, 432, 464, 480, 496, 512};
// These are client-area coordinates: the tool bar ends at y = 29, the tabs begin at 32, the
// numbers fill 32 to 41, and the boxes start at 42 just below them.
constexpr int kModuleBoxTop = 42;
constexpr int kModuleLabelTop = 32;
constexpr int kCheckIndicator = 13;
constexpr QSize kToolButtonSize(24, 21);
constexpr int kToolBarHeight = 29;
constexpr int kSpacerWidth = 12;

// The owner deletes the action. A shortcut works only once the action has been added to a widget
// of the window, which createMenus does for every action that has one.
QAction* makeAction(QObject* owner, const char* name, const QString& caption,
                    const QKeySequence& shortcut = {}) {
  auto* action = new QAction(caption, owner);
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcut(shortcut);
  action->setShortcutContext(Qt::WindowShortcut);
  return action;
}

QAction* makeAction(QObject* owner, const char* name, const QString& caption, ToolPicture picture,
                    const QKeySequence& shortcut = {}) {
  QAction* action = makeAction(owner, name, caption, shortcut);
  action->setIcon(toolIcon(picture));
  return action;
}

QsciScintilla* makePreviewEditor(QWidget* page, const QString& name) {
  auto* editor = new QsciScintilla(page);
  setUpPreviewEditor(*editor);
  editor->setObjectName(name);
  return editor;
}

}  // namespace

// An empty name stands for a program without a file and gives "QX editor  -  [New]".
QString windowTitleFor(const QString& programFile) {
  return QStringLiteral("QX editor  -  [") +
         (programFile.isEmpty() ? QStringLiteral("New") : programFile) + QStringLiteral("]");
}

QString aboutText() {
  return QStringLiteral("QX editor \n\rversion: ") + localeVersionText() + QStringLiteral(" EN");
}

// The order of the calls below matters: the menus and tool bar use the actions, the tool bar,
// pages and module row are children of the client area, and the document needs the program editor
// that createPages makes.
MainWindow::MainWindow(const StoragePaths& storage, QWidget* parent)
    : QMainWindow(parent), m_storage(storage), m_prompts(std::make_unique<DialogPrompts>(this)) {
  setObjectName(QStringLiteral("TFMain"));
  setWindowIcon(toolIcon(ToolPicture::Application));

  m_statusPanels = new StatusPanels(this);
  setStatusBar(m_statusPanels);

  // The form's own font, 11 px, keeps the two tab buttons left of the module row and the
  // status texts inside their panels.
  QFont formFont = font();
  formFont.setPixelSize(11);
  m_statusPanels->setFont(formFont);

  m_client = new QWidget(this);
  m_client->setObjectName(QStringLiteral("ClientArea"));
  m_client->setFont(formFont);
  setCentralWidget(m_client);
  // From here on a resize of the client area runs applyLayout, which uses the tool bar, pages and
  // module row without checking for them. They all have to exist before the first such event, so
  // nothing in the constructor may show the window.
  m_client->installEventFilter(this);

  createActions();
  createMenus();
  createToolBar();
  createPages();
  createModuleRow();

  m_document =
      new ProgramDocument(*m_programEdit, *m_prompts, recoveryFileOf(m_storage), this);
  // The signals are connected only now, after the document's constructor has run, so the title and
  // the encoding are set once by hand below. Later changes arrive through the signals.
  showDocumentChanges();
  setWindowTitle(windowTitleFor(QString()));
  setStatusText(StatusPanel::Spare, encodingName(m_document->fileFormat()));
  // The window is not visible yet; the editor gets the keyboard when it is shown.
  m_programEdit->setFocus();

  // The designed sizes are outer sizes; ours exclude the frame and caption but include the
  // menu bar.
  const int menuHeight = menuBar()->sizeHint().height();
  // With a menu bar 22 px high this is 22 - 54 = -32, so the window starts at 800 x 749. Taking
  // the menu bar off and adding the 54 back gives the designed 781, which is the reckoning
  // applyLayout makes.
  const int chrome = menuHeight - kFrameHeight;
  setMinimumSize(kMinimumWidth - kFrameWidth, kMinimumHeight + chrome);
  resize(kDesignedWidth - kFrameWidth, kDesignedHeight + chrome);
}

MainWindow::~MainWindow() = default;

// Every action that also has a tool button is given a picture, because the buttons show icons
// only. Move left, Move right and Go home have no menu entry and are reached through the tool bar
// alone.
void MainWindow::createActions() {
  MainActions& a = m_actions;
  a.newProgram = makeAction(this, "Nowy1", "New", ToolPicture::New, QKeySequence("Ctrl+N"));
  a.openProgram = makeAction(this, "Otwrz1", "Open", ToolPicture::Open, QKeySequence("Ctrl+O"));
  a.save = makeAction(this, "Zapisz1", "Save", ToolPicture::Save, QKeySequence("Ctrl+S"));
  a.saveAs = makeAction(this, "Zapiszjako1", "Save as...", ToolPicture::SaveAs);
  a.print = makeAction(this, "Drukuj1", "Print", ToolPicture::Print, QKeySequence("Ctrl+P"));
  a.exit = makeAction(this, "Wyj1", "Exit");
  a.undo = makeAction(this, "Cofnij1", "Undo", ToolPicture::Undo, QKeySequence("Ctrl+Z"));
  a.redo = makeAction(this, "Ponw1", "Redo", ToolPicture::Redo, QKeySequence("Shift+Ctrl+Z"));
  a.options = makeAction(this, "Opcje1", "Options");
  a.compile = makeAction(this, "Kompiluj1", "Compile", ToolPicture::Compile, QKeySequence("F9"));
  a.simulate =
      makeAction(this, "Simulate", "Simulate", ToolPicture::Simulate, QKeySequence("Ctrl+F9"));
  a.program = makeAction(this, "Programuj1", "Program", ToolPicture::Program, QKeySequence("F5"));
  a.runProgram = makeAction(this, "Uruchomprogram1", "Run program", ToolPicture::Run);
  a.pauseProgram = makeAction(this, "Zatrzymajprogram1", "Pause program", ToolPicture::Pause);
  a.stopProgram = makeAction(this, "Zakoczprogram1", "Stop program", ToolPicture::Stop);
  a.connectLink = makeAction(this, "Pocz1", "Connect", ToolPicture::Connect, QKeySequence("F6"));
  a.disconnectLink =
      makeAction(this, "Rozacz1", "Disconnect", ToolPicture::Disconnect, QKeySequence("Shift+F6"));
  a.simulatedModules = makeAction(this, "SimulatedModules", "Simulated modules...");
  a.searchDevices =
      makeAction(this, "Skanujmoduy1", "Search devices", ToolPicture::Search, QKeySequence("F7"));
  a.changeAddress = makeAction(this, "NadajAdres1", "Change address", ToolPicture::ChangeAddress);
  a.transmissionPreview =
      makeAction(this, "Podgldtransmisji1", "Transmission preview", QKeySequence("F8"));
  a.communicationSettings = makeAction(this, "Ustawieniakomunikacji1", "Communication settings");
  a.hintPanel = makeAction(this, "Panelpodpiowiedzikomend1", "Help", ToolPicture::Help);
  a.about = makeAction(this, "Oprogramie1", "About...");
  a.moveLeft = makeAction(this, "MoveLeft", "Move left", ToolPicture::MoveLeft);
  a.moveRight = makeAction(this, "MoveRight", "Move right", ToolPicture::MoveRight);
  a.goHome = makeAction(this, "GoHome", "Go home", ToolPicture::Home);
}

// The menus hold the same action objects as the tool buttons, so enabling, disabling or renaming
// an action shows in both places.
void MainWindow::createMenus() {
  const MainActions& a = m_actions;
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  auto addMenu = [bar](const char* name, const QString& caption) {
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
  };

  QMenu* file = addMenu("Plik1", "&File");
  file->addActions({a.newProgram, a.openProgram});
  file->addSeparator();
  file->addActions({a.save, a.saveAs});
  file->addSeparator();
  file->addAction(a.print);
  file->addSeparator();
  file->addAction(a.exit);

  QMenu* edit = addMenu("Edycja1", "&Edit");
  edit->addActions({a.undo, a.redo});
  edit->addSeparator();
  edit->addAction(a.options);

  QMenu* project = addMenu("Program1", "&Project");
  project->addActions({a.compile, a.simulate});
  project->addSeparator();
  project->addAction(a.program);
  project->addSeparator();
  project->addActions({a.runProgram, a.pauseProgram, a.stopProgram});

  QMenu* connection = addMenu("Poczenie1", "&Connection");
  // Simulated modules stands beside Connect and Disconnect, which it stands in for.
  connection->addActions({a.connectLink, a.disconnectLink, a.simulatedModules});
  connection->addSeparator();
  connection->addActions({a.searchDevices, a.changeAddress});
  connection->addSeparator();
  connection->addAction(a.transmissionPreview);
  connection->addSeparator();
  connection->addAction(a.communicationSettings);

  QMenu* extra = addMenu("Dodatki1", "E&xtra");
  extra->addActions({a.hintPanel, a.about});
  enableMenuKeys(*bar);
}

void MainWindow::createToolBar() {
  // The tool bar is a plain child of the client area and is not docked in the main window. Its
  // place therefore comes from setGeometry, here and in applyLayout, and its height counts in the
  // coordinates of the controls below it.
  m_toolBar = new QToolBar(m_client);
  m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
  m_toolBar->setMovable(false);
  m_toolBar->setFloatable(false);
  m_toolBar->setIconSize(QSize(16, 16));
  m_toolBar->layout()->setSpacing(0);
  m_toolBar->setContentsMargins(0, 0, 0, 0);
  m_toolBar->layout()->setContentsMargins(2, 2, 2, 2);
  m_toolBar->setGeometry(0, 0, kDesignedWidth - kFrameWidth, kToolBarHeight);

  // Returns the entry that the tool bar makes for the button, not the action passed in. A widget
  // in a tool bar is shown or hidden through that entry, which leaves the command itself untouched
  // in any other place that shows it.
  auto addButton = [this](const char* name, QAction* action) {
    auto* button = new QToolButton(m_toolBar);
    button->setObjectName(QString::fromLatin1(name));
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFixedSize(kToolButtonSize);
    return m_toolBar->addWidget(button);
  };
  // The count is shared by all calls of addSpacer, so the gaps are named Spacer1, Spacer2 and so
  // on from left to right.
  int spacers = 0;
  auto addSpacer = [this, &spacers] {
    auto* spacer = new QToolButton(m_toolBar);
    spacer->setObjectName(QStringLiteral("Spacer%1").arg(++spacers));
    spacer->setAutoRaise(true);
    // A disabled flat button takes up room without reacting to the mouse, and so serves as a gap.
    spacer->setEnabled(false);
    spacer->setFixedSize(kSpacerWidth, kToolButtonSize.height());
    return m_toolBar->addWidget(spacer);
  };

  const MainActions& a = m_actions;
  addButton("NewButton", a.newProgram);
  addButton("OpenButton", a.openProgram);
  addButton("SaveButton", a.save);
  addButton("SaveAsButton", a.saveAs);
  addButton("PrintButton", a.print);
  addSpacer();
  addButton("UndoButton", a.undo);
  addButton("RedoButton", a.redo);
  addSpacer();
  addButton("CompileButton", a.compile);
  addButton("SimulateButton", a.simulate);
  addButton("SpeedButton11", a.program);
  addSpacer();
  addButton("SpeedButton10", a.runProgram);
  addButton("SpeedButton9", a.pauseProgram);
  addButton("SpeedButton17", a.stopProgram);
  addSpacer();
  addButton("SpeedButton16", a.connectLink);
  addButton("SpeedButton18", a.disconnectLink);
  addButton("SpeedButton25", a.searchDevices);
  addButton("SpeedButton19", a.changeAddress);
  addSpacer();
  addButton("HelpButton", a.hintPanel);

  m_positionReadout = new QToolButton(m_toolBar);
  m_positionReadout->setObjectName(QStringLiteral("Pos"));
  m_positionReadout->setAutoRaise(true);
  // The button only displays text; disabled, it cannot be pressed. Its fixed width keeps the
  // buttons to its right from moving when the position changes.
  m_positionReadout->setEnabled(false);
  m_positionReadout->setToolButtonStyle(Qt::ToolButtonTextOnly);
  m_positionReadout->setFixedSize(120, kToolButtonSize.height());
  m_positionReadout->setText(QStringLiteral("X =           "));
  m_jogGroup.append(m_toolBar->addWidget(m_positionReadout));
  m_jogGroup.append(addButton("SpeedButton21", a.moveLeft));
  m_stepBox = new QComboBox(m_toolBar);
  m_stepBox->setObjectName(QStringLiteral("move"));
  m_stepBox->setEditable(true);
  // Both ends are included, and index 0 below selects the smallest step.
  for (int step = link::kSmallestStep; step <= link::kLargestStep; ++step) {
    m_stepBox->addItem(QString::number(step));
  }
  m_stepBox->setCurrentIndex(0);
  m_stepBox->setFixedHeight(kToolButtonSize.height());
  m_jogGroup.append(m_toolBar->addWidget(m_stepBox));
  m_jogGroup.append(addButton("SpeedButton24", a.moveRight));
  // Hidden until asked for. This has to follow the last append, because setJogGroupVisible reaches
  // only the entries already in the group.
  setJogGroupVisible(false);
  addSpacer();
  addButton("SpeedButton22", a.goHome);
}

// The pages are created without a parent because addTab takes them over. The editors get no layout
// on their pages; applyLayout gives them their size.
void MainWindow::createPages() {
  const MainLayout& l = m_layout;

  m_programTabs = new CompactTabs(m_client);
  m_programTabs->setObjectName(QStringLiteral("ProgramTabs"));
  m_programTabs->setDocumentMode(true);
  auto* editorPage = new QWidget;
  editorPage->setObjectName(QStringLiteral("TabSheet2"));
  auto* previewPage = new QWidget;
  previewPage->setObjectName(QStringLiteral("TabSheet3"));
  m_programTabs->addTab(editorPage, QStringLiteral("Program editor"));
  m_programTabs->addTab(previewPage, QStringLiteral("Program preview"));
  // A click on "Program editor" is to type there: the keyboard goes on to the editor rather than
  // staying with the tab bar. Queued, so that it comes after the click has switched the page.
  connect(
      m_programTabs, &QTabWidget::tabBarClicked, this,
      [this](int index) {
        // Both tests are needed: the index tells which tab was clicked, and the current page tells
        // what is showing when the queued call arrives. If the page has changed again by then, the
        // keyboard stays where it is.
        if (index == 0 && m_programTabs->currentIndex() == 0) m_programEdit->setFocus();
      },
      Qt::QueuedConnection);

  m_programEdit = new QsciScintilla(editorPage);
  setUpProgramEditor(*m_programEdit);

  m_program = new CompactTabs(previewPage);
  m_program->setObjectName(QStringLiteral("Program"));
  m_program->setTabPosition(QTabWidget::South);
  m_program->setUsesScrollButtons(true);
  // Tab index, module number and place in m_modulePreviews are the same, 0 to 15; the variables
  // page follows as index 16. Inserting a tab before these would break that match.
  for (int module = 0; module < kModuleCount; ++module) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("QX%1").arg(module));
    m_modulePreviews[module] = makePreviewEditor(page, QStringLiteral("qx%1edit").arg(module));
    m_program->addTab(page, QStringLiteral("QX%1").arg(module));
  }
  auto* variablesPage = new QWidget;
  variablesPage->setObjectName(QStringLiteral("TabSheet1"));
  m_variablesPreview = makePreviewEditor(variablesPage, QStringLiteral("const_val"));
  m_program->addTab(variablesPage, QStringLiteral("Variables"));

  m_report = new ReportPane(m_client);
  m_report->setGeometry(l.errorEdit.left, l.errorEdit.top, l.errorEdit.width, l.errorEdit.height);
}

// The boxes and their numbers are children of the client area, not of a tab page, so they stay
// visible whichever page is showing.
void MainWindow::createModuleRow() {
  QFont numberFont = font();
  numberFont.setPixelSize(9);
  for (int module = 0; module < kModuleCount; ++module) {
    auto* box = new QCheckBox(m_client);
    box->setObjectName(QStringLiteral("m%1").arg(module));
    box->setGeometry(kModuleBoxLeft[module], kModuleBoxTop, 16, 16);
    m_moduleBoxes[module] = box;
    // clicked comes from the user alone, while toggled would also report the changes made by
    // setModuleSelection. The readout is emptied before the signal goes out, so a receiver can
    // write the new position without having it wiped afterwards.
    connect(box, &QCheckBox::clicked, this, [this, module] {
      setPositionReadout(QStringLiteral("X = "));
      emit moduleBoxClicked(module);
    });

    auto* label = new QLabel(QString::number(module), m_client);
    // The names count from 1 and the modules from 0: Panel1 carries the number 0.
    label->setObjectName(QStringLiteral("Panel%1").arg(module + 1));
    label->setFont(numberFont);
    label->setAlignment(Qt::AlignCenter);
    const int width = module < 10 ? 9 : 11;
    // The number is centred over the 13 px indicator, not over the 16 px box. Module 3 starts at
    // 272 + (13 - 9) / 2 = 274, and module 10, with its wider label, at 416 + (13 - 11) / 2 = 417.
    label->setGeometry(kModuleBoxLeft[module] + (kCheckIndicator - width) / 2, kModuleLabelTop,
                       width, 9);
    m_moduleLabels[module] = label;
  }
}

// The assignment destroys the previous prompts, so the document has to be given the new ones at
// once, before it can ask anything. The pointer must not be null, as it is dereferenced here.
void MainWindow::setPrompts(std::unique_ptr<Prompts> prompts) {
  m_prompts = std::move(prompts);
  m_document->setPrompts(*m_prompts);
}

// Called once, after the document and the controls it reports to have been created. A second call
// would connect everything twice.
void MainWindow::showDocumentChanges() {
  ProgramDocument* document = m_document;
  connect(document, &ProgramDocument::programFileChanged, this,
          [this](const QString& file) { setWindowTitle(windowTitleFor(file)); });
  connect(document, &ProgramDocument::fileFormatChanged, this, [this](const FileFormat& format) {
    setStatusText(StatusPanel::Spare, encodingName(format));
  });
  connect(document, &ProgramDocument::statusMessage, this,
          [this](const QString& text) { setStatusText(StatusPanel::Message, text); });
  connect(document, &ProgramDocument::previewsOutdated, this, &MainWindow::clearPreviews);
  connect(document, &ProgramDocument::reportOutdated, m_report, &ReportPane::clearLines);
  connect(document, &ProgramDocument::fileCommandDone, this, [this] {
    QProgressBar* bar = progressBar();
    // The bar runs through and returns to empty to show that a file command has finished.
    // QProgressBar ignores values outside its range, so after setProgressRange(16) the steps above
    // 16 have no effect and the bar still ends at 0.
    for (int position = 0; position <= 100; ++position) bar->setValue(position);
    bar->setValue(0);
  });
}

void MainWindow::showProgramEditor() { m_programTabs->setCurrentIndex(0); }

void MainWindow::showProgramLine(int line) {
  showProgramEditor();
  m_programEdit->setCursorPosition(line - 1, 0);
  m_programEdit->ensureLineVisible(line - 1);
  m_programEdit->setFocus();
}

void MainWindow::setRightEdgeColumn(int column) { m_programEdit->setEdgeColumn(column); }

void MainWindow::setProgramLexer(QsciLexer* lexer) {
  installLexer(*m_programEdit, lexer, EditorKind::Program);
}

// The function is called once for each editor, because installLexer makes every lexer the property
// of its editor. A shared lexer would end up owned by the last editor and be deleted with that
// one's next lexer while the others still used it.
void MainWindow::setPreviewLexers(const std::function<QsciLexer*()>& makeLexer) {
  for (QsciScintilla* editor : m_modulePreviews) {
    installLexer(*editor, makeLexer(), EditorKind::Preview);
  }
  installLexer(*m_variablesPreview, makeLexer(), EditorKind::Preview);
}

void MainWindow::setModuleProgram(int module, const QStringList& lines) {
  setEditorLines(*m_modulePreviews.at(module), lines);
}

void MainWindow::setVariables(const QStringList& lines) {
  setEditorLines(*m_variablesPreview, lines);
}

// An empty list leaves each preview with one empty line; the lexers and colours stay as they are.
void MainWindow::clearPreviews() {
  for (QsciScintilla* editor : m_modulePreviews) setEditorLines(*editor, {});
  setEditorLines(*m_variablesPreview, {});
}

void MainWindow::setStatusText(StatusPanel panel, const QString& text) {
  m_statusPanels->setText(panel, text);
}

QString MainWindow::statusText(StatusPanel panel) const { return m_statusPanels->text(panel); }

QProgressBar* MainWindow::progressBar() const { return m_statusPanels->progressBar(); }

// A range of 0..0 is the bar's busy animation; a count of nothing is an empty bar.
void MainWindow::setProgressRange(int maximum) { progressBar()->setRange(0, std::max(maximum, 1)); }

// The range has to be set first, as a value outside it is ignored and the bar keeps its old one.
void MainWindow::setProgress(int value) { progressBar()->setValue(value); }

std::array<bool, kModuleCount> MainWindow::moduleSelection() const {
  std::array<bool, kModuleCount> selected{};
  for (int module = 0; module < kModuleCount; ++module) {
    selected[module] = m_moduleBoxes[module]->isChecked();
  }
  return selected;
}

// Setting the boxes this way does not emit moduleBoxClicked and leaves the position readout alone,
// so a selection can be restored without acting like a click.
void MainWindow::setModuleSelection(const std::array<bool, kModuleCount>& selected) {
  for (int module = 0; module < kModuleCount; ++module) {
    m_moduleBoxes[module]->setChecked(selected[module]);
  }
}

// The group is the readout, the two move buttons and the step box between them. The entries are
// the tool bar's own, so the tool bar closes the gap when they are hidden.
void MainWindow::setJogGroupVisible(bool visible) {
  for (QAction* entry : m_jogGroup) entry->setVisible(visible);
}

void MainWindow::setPositionReadout(const QString& text) { m_positionReadout->setText(text); }

QString MainWindow::positionReadout() const { return m_positionReadout->text(); }

void MainWindow::showAbout() {
  // The guard needs a name: it then lasts until the function returns and covers the whole time the
  // message is open, where an unnamed one would end on this line.
  const ProgramDocument::DialogGuard running(*m_document);
  prompts().inform(this, QStringLiteral("About..."),
                   aboutText() + QStringLiteral("\n\r") + describeStorage(m_storage));
}

// If the document does not agree, the ignored event keeps the window open and closing is not
// emitted. Otherwise the signal goes out before the event is accepted, while the window and its
// document still exist for the receivers.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (!m_document->agreeToClose()) {
    event->ignore();
    return;
  }
  emit closing();
  event->accept();
}

// The filter only listens: the event is passed on, so the client area still handles its own
// resize. By the time a resize event arrives the widget already has its new size, which
// applyLayout reads.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_client && event->type() == QEvent::Resize) applyLayout();
  return QMainWindow::eventFilter(watched, event);
}

// The client area and the status bar below it make the designed client area; the designed
// frame is added to get the outer size the arithmetic is written for.
void MainWindow::applyLayout() {
  // A client area 800 px wide stands for an outer width of 816. The menu bar's real height does
  // not enter, because its designed height is already part of kFrameHeight.
  const int outerWidth = m_client->width() + kFrameWidth;
  const int outerHeight = m_client->height() + StatusPanels::kHeight + kFrameHeight;
  // The result is kept as the start of the next resize, which takes over from it the values the
  // arithmetic never sets, such as the left edges and the report pane's height.
  m_layout = resizeLayout(outerWidth, outerHeight, m_layout);

  const MainLayout& l = m_layout;
  // The tool bar is not part of MainLayout; it simply spans the client area.
  m_toolBar->setGeometry(0, 0, m_client->width(), kToolBarHeight);
  m_programTabs->setGeometry(l.programTabs.left, l.programTabs.top, l.programTabs.width,
                             l.programTabs.height);
  m_programEdit->setGeometry(l.programEdit.left, l.programEdit.top, l.programEdit.width,
                             l.programEdit.height);
  m_program->setGeometry(l.program.left, l.program.top, l.program.width, l.program.height);
  // The hidden pages are sized too, so switching tabs needs no further layout.
  for (QsciScintilla* editor : m_modulePreviews) {
    editor->setGeometry(l.previewEdit.left, l.previewEdit.top, l.previewEdit.width,
                        l.previewEdit.height);
  }
  m_variablesPreview->setGeometry(l.previewEdit.left, l.previewEdit.top, l.previewEdit.width,
                                  l.previewEdit.height);
  m_report->setGeometry(l.errorEdit.left, l.errorEdit.top, l.errorEdit.width, l.errorEdit.height);
  // The module row lies over the tab strip.
  for (QCheckBox* box : m_moduleBoxes) box->raise();
  for (QLabel* label : m_moduleLabels) label->raise();
}

}  // namespace qx::shell
