// The main window's controls as the user meets them: captions, object names, menu, tool bar,
// module row, status bar, editors, report pane, About box and closing.

#include <Qsci/qscilexercustom.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "CompileWait.h"
#include "ScriptedPrompts.h"
#include "shell/app/Application.h"
#include "shell/assist/HintPanel.h"
#include "shell/compiling/CompileController.h"
#include "shell/device/AddressWindow.h"
#include "shell/device/TransmissionPreview.h"
#include "shell/options/OptionsDialog.h"
#include "shell/simulation/SimulationWindow.h"
#include "shell/window/MainWindow.h"
#include "shell/window/ProgramDocument.h"
#include "shell/window/ReportPane.h"

using namespace qx::shell;
using qx::shell::test::ScriptedPrompts;

namespace {

// A highlighter stand-in: styles nothing, only has to be a lexer of its own per editor.
class PlainLexer : public QsciLexerCustom {
 public:
  const char* language() const override { return "plain"; }
  // An empty description tells QScintilla that a style number is not in use, so this lexer has the
  // single style 0.
  QString description(int style) const override { return style == 0 ? "Default" : QString(); }
  void styleText(int, int) override {}
};

// The fixed parameter types select one overload of SendScintilla. The default wParam suits
// messages that take no argument.
long sendToEditor(QsciScintilla* editor, unsigned message, unsigned long wParam = 0) {
  return editor->SendScintilla(message, wParam);
}

}  // namespace

// Each case runs against a complete Application with its own temporary folder. ScriptedPrompts
// stands in for the message and file dialogs: a case queues answers or paths, triggers actions,
// then reads the recorded calls to see what the user would have been asked.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void captionsAndNames();
  void menuItemsAndShortcuts_data();
  void menuItemsAndShortcuts();
  void toolBarButtonsInOrder();
  void jogGroupStartsHidden();
  void moduleRow();
  void moduleBoxClickResetsThePositionReadout();
  void statusBarPanelsAndProgressBar();
  void programEditorSettings();
  void previewPagesAreBlackReadOnlyAndFilledBySetters();
  void lexersInstallOnePerEditor();
  void reportPaneLines();
  void undoAndRedo();
  void shortcutsWorkWhileTypingInTheEditor();
  void compileActionAsksTheReceiver();
  void companionWindowsShownByTheirCommands();
  void simulationIgnoresTheModuleBoxes();
  void aboutBoxWithTheLocaleDecimalSeparator();
  void closing_data();
  void closing();

 private:
  // Neither init() nor cleanup() empties this list, so the letter of the File row is still known
  // when the Edit row runs.
  QList<QKeySequence> m_mnemonics;  // of the menus seen so far, to find a letter used twice
  MainWindow* m_window = nullptr;
  // Not owned: the application holds the prompts, so this is usable only while m_application
  // lives.
  ScriptedPrompts* m_prompts = nullptr;
  std::unique_ptr<QTemporaryDir> m_temporary;
  QDir m_folder;
  std::unique_ptr<Application> m_application;
};

// The window as the application builds and wires it, in a folder of each case's own.
void MainWindowTest::init() {
  // Replacing the previous QTemporaryDir also removes its folder. The application that used it has
  // gone by then, since cleanup() resets it.
  m_temporary = std::make_unique<QTemporaryDir>();
  QVERIFY(m_temporary->isValid());
  m_folder.setPath(m_temporary->path());
  StoragePaths storage;
  storage.configFile = m_folder.filePath("config.ini");
  storage.buildFolder = m_folder.filePath("build");
  auto prompts = std::make_unique<ScriptedPrompts>();
  // Taken before the move below, after which the local pointer is null.
  m_prompts = prompts.get();
  m_application = std::make_unique<Application>(storage, std::move(prompts));
  m_window = &m_application->window();
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void MainWindowTest::cleanup() {
  // Has to come before the reset, because the prompts are destroyed with the application.
  QCOMPARE(m_prompts->unexpected, 0);
  m_application.reset();
  m_window = nullptr;
}

void MainWindowTest::captionsAndNames() {
  QCOMPARE(m_window->objectName(), QString("TFMain"));
  QCOMPARE(m_window->windowTitle(), QString("QX editor  -  [New]"));

  auto* tabs = m_window->findChild<QTabWidget*>("ProgramTabs");
  QVERIFY(tabs);
  QCOMPARE(tabs->count(), 2);
  QCOMPARE(tabs->widget(0)->objectName(), QString("TabSheet2"));
  QCOMPARE(tabs->tabText(0), QString("Program editor"));
  QCOMPARE(tabs->widget(1)->objectName(), QString("TabSheet3"));
  QCOMPARE(tabs->tabText(1), QString("Program preview"));
  QCOMPARE(m_window->programEditor()->objectName(), QString("ProgramEdit"));
  QCOMPARE(m_window->programEditor()->parentWidget(), tabs->widget(0));
  // The module row starts at x = 224 and must not cover the tab buttons.
  QVERIFY(tabs->tabBar()->tabRect(1).right() < 224);

  auto* pages = m_window->findChild<QTabWidget*>("Program");
  QVERIFY(pages);
  QCOMPARE(pages->parentWidget(), tabs->widget(1));
  QCOMPARE(pages->tabPosition(), QTabWidget::South);
  QCOMPARE(pages->count(), 17);
  // Pages 0 to 15 belong to the modules in order, and page 16, checked after the loop, holds the
  // variables. A page's index is therefore also its module number.
  for (int module = 0; module < kModuleCount; ++module) {
    QCOMPARE(pages->widget(module)->objectName(), QString("QX%1").arg(module));
    QCOMPARE(pages->tabText(module), QString("QX%1").arg(module));
    QCOMPARE(m_window->modulePreview(module)->objectName(), QString("qx%1edit").arg(module));
    QCOMPARE(m_window->modulePreview(module)->parentWidget(), pages->widget(module));
  }
  QCOMPARE(pages->widget(16)->objectName(), QString("TabSheet1"));
  QCOMPARE(pages->tabText(16), QString("Variables"));
  QCOMPARE(m_window->variablesPreview()->objectName(), QString("const_val"));
  // All seventeen captions fit in one row at the narrowest window.
  m_window->resize(100, 100);
  // The window stops at its minimum size, and the tabs are laid out again while these events run.
  // Before that, tabRect() would still describe the wider window.
  QCoreApplication::processEvents();
  QVERIFY(pages->tabBar()->tabRect(16).right() < pages->width());

  QCOMPARE(m_window->report()->objectName(), QString("ErrorEdit"));
  QVERIFY(m_window->findChild<QToolBar*>("ToolBar1"));
}

// The rows give object names as well as captions, because findChild() looks the controls up by
// name here and in the other tests.
void MainWindowTest::menuItemsAndShortcuts_data() {
  QTest::addColumn<QString>("menu");
  QTest::addColumn<QString>("title");
  // Each entry "name|caption|shortcut", or "-" for a separator.
  QTest::addColumn<QStringList>("items");

  QTest::newRow("File") << "Plik1"
                        << "File"
                        << QStringList{"Nowy1|New|Ctrl+N",
                                       "Otwrz1|Open|Ctrl+O",
                                       "-",
                                       "Zapisz1|Save|Ctrl+S",
                                       "Zapiszjako1|Save as...|",
                                       "-",
                                       "Drukuj1|Print|Ctrl+P",
                                       "-",
                                       "Wyj1|Exit|"};
  QTest::newRow("Edit") << "Edycja1"
                        << "Edit"
                        << QStringList{"Cofnij1|Undo|Ctrl+Z", "Ponw1|Redo|Ctrl+Shift+Z", "-",
                                       "Opcje1|Options|"};
  QTest::newRow("Project") << "Program1"
                           << "Project"
                           << QStringList{"Kompiluj1|Compile|F9",
                                          "Simulate|Simulate|Ctrl+F9",
                                          "-",
                                          "Programuj1|Program|F5",
                                          "-",
                                          "Uruchomprogram1|Run program|",
                                          "Zatrzymajprogram1|Pause program|",
                                          "Zakoczprogram1|Stop program|"};
  QTest::newRow("Connection") << "Poczenie1"
                              << "Connection"
                              << QStringList{"Pocz1|Connect|F6",
                                             "Rozacz1|Disconnect|Shift+F6",
                                             "SimulatedModules|Simulated modules...|",
                                             "-",
                                             "Skanujmoduy1|Search devices|F7",
                                             "NadajAdres1|Change address|",
                                             "-",
                                             "Podgldtransmisji1|Transmission preview|F8",
                                             "-",
                                             "Ustawieniakomunikacji1|Communication settings|"};
  QTest::newRow("Extra") << "Dodatki1"
                         << "Extra"
                         << QStringList{"Panelpodpiowiedzikomend1|Help|", "Oprogramie1|About...|"};
}

void MainWindowTest::menuItemsAndShortcuts() {
  QFETCH(QString, menu);
  QFETCH(QString, title);
  QFETCH(QStringList, items);

  auto* found = m_window->findChild<QMenu*>(menu);
  QVERIFY(found);
  // The caption reads as ever; its `&` only underlines the Alt+letter key.
  QCOMPARE(QString(found->title()).remove('&'), title);
  // mnemonic() turns a title such as "&File" into Alt+F and gives an empty sequence when there is
  // no `&`, so the next check fails for a menu that has no letter.
  const QKeySequence mnemonic = QKeySequence::mnemonic(found->title());
  QVERIFY(!mnemonic.isEmpty());
  QVERIFY2(!m_mnemonics.contains(mnemonic), qPrintable(mnemonic.toString()));
  m_mnemonics.append(mnemonic);
  QVERIFY(m_window->menuBar()->actions().contains(found->menuAction()));
  const QList<QAction*> actions = found->actions();
  // Equal sizes are settled first, so the loop can index actions with the positions of items.
  QCOMPARE(actions.size(), items.size());
  for (int i = 0; i < items.size(); ++i) {
    if (items[i] == "-") {
      QVERIFY2(actions[i]->isSeparator(), qPrintable(QString::number(i)));
      continue;
    }
    // split() keeps empty parts, so "Wyj1|Exit|" still gives three fields. The empty third one
    // makes an empty QKeySequence, which means that the action must have no shortcut.
    const QStringList expected = items[i].split('|');
    QCOMPARE(actions[i]->objectName(), expected[0]);
    // Compared without removing `&`, unlike the title: the item captions carry no mnemonic.
    QCOMPARE(actions[i]->text(), expected[1]);
    QCOMPARE(actions[i]->shortcut(), QKeySequence(expected[2]));
  }
}

// Checks the buttons by position, so a button that is added, dropped or moved has to be entered in
// the expected list at the same place.
void MainWindowTest::toolBarButtonsInOrder() {
  auto* bar = m_window->findChild<QToolBar*>("ToolBar1");
  QCOMPARE(bar->geometry(), QRect(0, 0, m_window->centralWidget()->width(), 29));
  const MainActions& a = m_window->actions();
  // Button name and the action it shares with its menu item; a null action marks a spacer.
  const QList<QPair<QString, QAction*>> expected = {
      {"NewButton", a.newProgram},
      {"OpenButton", a.openProgram},
      {"SaveButton", a.save},
      {"SaveAsButton", a.saveAs},
      {"PrintButton", a.print},
      {"Spacer1", nullptr},
      {"UndoButton", a.undo},
      {"RedoButton", a.redo},
      {"Spacer2", nullptr},
      {"CompileButton", a.compile},
      {"SimulateButton", a.simulate},
      {"SpeedButton11", a.program},
      {"Spacer3", nullptr},
      {"SpeedButton10", a.runProgram},
      {"SpeedButton9", a.pauseProgram},
      {"SpeedButton17", a.stopProgram},
      {"Spacer4", nullptr},
      {"SpeedButton16", a.connectLink},
      {"SpeedButton18", a.disconnectLink},
      {"SpeedButton25", a.searchDevices},
      {"SpeedButton19", a.changeAddress},
      {"Spacer5", nullptr},
      {"HelpButton", a.hintPanel},
      {"Pos", nullptr},
      {"SpeedButton21", a.moveLeft},
      {"move", nullptr},
      {"SpeedButton24", a.moveRight},
      {"Spacer6", nullptr},
      {"SpeedButton22", a.goHome},
  };
  const QList<QAction*> entries = bar->actions();
  QCOMPARE(entries.size(), expected.size());
  for (int i = 0; i < expected.size(); ++i) {
    // A QToolBar entry is an action. The widget that shows it carries the object name and has to
    // be asked for separately.
    QWidget* widget = bar->widgetForAction(entries[i]);
    QVERIFY(widget);
    QCOMPARE(widget->objectName(), expected[i].first);
    if (expected[i].first.startsWith("Spacer")) {
      // Spacers are disabled widgets of a fixed size, and the loop leaves them before the button
      // checks.
      QCOMPARE(widget->size(), QSize(12, 21));
      QVERIFY(!widget->isEnabled());
      continue;
    }
    auto* button = qobject_cast<QToolButton*>(widget);
    // Pos and move also have a null action, and move is a combo box, for which the cast gives
    // null. They must be skipped before the button is required to exist.
    if (!expected[i].second) continue;
    QVERIFY(button);
    // Sharing the action keeps the button in step with its menu item: one enabled state, one icon
    // and one trigger for both.
    QCOMPARE(button->defaultAction(), expected[i].second);
    QCOMPARE(button->size(), QSize(24, 21));
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QVERIFY(!button->icon().isNull());
  }
}

// The position readout, the step box and the two move buttons appear and vanish together. The home
// button stands outside that group and is visible from the start.
void MainWindowTest::jogGroupStartsHidden() {
  auto* readout = m_window->findChild<QToolButton*>("Pos");
  QVERIFY(readout);
  QCOMPARE(readout->text(), QString("X =           "));
  QCOMPARE(readout->width(), 120);
  QVERIFY(!readout->isEnabled());
  QComboBox* step = m_window->stepBox();
  QCOMPARE(step->objectName(), QString("move"));
  QVERIFY(step->isEditable());
  QCOMPARE(step->count(), 20);
  QCOMPARE(step->itemText(0), QString("1"));
  QCOMPARE(step->itemText(19), QString("20"));
  QCOMPARE(step->currentText(), QString("1"));

  for (const char* name : {"Pos", "SpeedButton21", "move", "SpeedButton24"}) {
    // The control's name is the failure message, since the line number alone would not tell which
    // pass of the loop failed.
    QVERIFY2(!m_window->findChild<QWidget*>(name)->isVisible(), name);
  }
  QVERIFY(m_window->findChild<QWidget*>("SpeedButton22")->isVisible());
  m_window->setJogGroupVisible(true);
  QCoreApplication::processEvents();  // the tool bar shows its entries when it lays out
  for (const char* name : {"Pos", "SpeedButton21", "move", "SpeedButton24"}) {
    QVERIFY2(m_window->findChild<QWidget*>(name)->isVisible(), name);
  }
}

void MainWindowTest::moduleRow() {
  // Boxes stand 16 pixels apart in groups of four, with a step of 32 between groups: 272 + 32 =
  // 304.
  const int left[] = {224, 240, 256, 272, 304, 320, 336, 352,
                      384, 400, 416, 432, 464, 480, 496, 512};
  for (int module = 0; module < kModuleCount; ++module) {
    QCheckBox* box = m_window->moduleBox(module);
    QCOMPARE(box->objectName(), QString("m%1").arg(module));
    QCOMPARE(box->text(), QString());
    QCOMPARE(box->pos(), QPoint(left[module], 42));
    QVERIFY(box->isVisible());

    // Label names count from 1 and modules from 0, so module 0 has Panel1 and module 15 has
    // Panel16.
    auto* label = m_window->findChild<QLabel*>(QString("Panel%1").arg(module + 1));
    QVERIFY(label);
    QCOMPARE(label->text(), QString::number(module));
    // Two digits need 11 pixels instead of 9. The label must still end within 13 pixels of its
    // box's left edge: for module 0 at x = 224, the last pixel may be at 237 at most.
    QCOMPARE(label->size(), QSize(module < 10 ? 9 : 11, 9));
    QCOMPARE(label->y(), 32);
    // Over its own box.
    QVERIFY(label->x() >= box->x() && label->geometry().right() <= box->x() + 13);
  }

  // The braces set all the entries to false, so just modules 0, 5 and 15 are selected.
  std::array<bool, kModuleCount> selection{};
  selection[0] = selection[5] = selection[15] = true;
  m_window->setModuleSelection(selection);
  QVERIFY(m_window->moduleBox(5)->isChecked());
  QVERIFY(!m_window->moduleBox(4)->isChecked());
  // Reading the whole selection back also catches a box ticked by mistake, which the two single
  // checks above would miss.
  QCOMPARE(m_window->moduleSelection(), selection);
}

void MainWindowTest::moduleBoxClickResetsThePositionReadout() {
  // Gives the readout a value to lose, so that the reset after the click can be seen.
  m_window->setPositionReadout("X = 12.5");
  QSignalSpy clicked(m_window, &MainWindow::moduleBoxClicked);
  QTest::mouseClick(m_window->moduleBox(3), Qt::LeftButton);
  QVERIFY(m_window->moduleBox(3)->isChecked());
  QCOMPARE(m_window->positionReadout(), QString("X = "));
  QCOMPARE(clicked.size(), 1);
  // The signal's argument is the module number counted from 0, the same index that moduleBox()
  // takes.
  QCOMPARE(clicked[0][0].toInt(), 3);
}

void MainWindowTest::statusBarPanelsAndProgressBar() {
  auto* bar = m_window->findChild<QStatusBar*>("StatusBar");
  QVERIFY(bar);
  QCOMPARE(bar->height(), 20);
  // The panels start at the sums of the widths before them: 0, 300, 450 and 550. The total, 750,
  // is where the spare panel begins.
  const int widths[] = {300, 150, 100, 200};
  int left = 0;
  for (int panel = 0; panel < 4; ++panel) {
    auto* label = bar->findChild<QLabel*>(QString("StatusPanel%1").arg(panel));
    QVERIFY(label);
    QCOMPARE(label->x(), left);
    // A label may be up to 2 pixels narrower than its panel, which leaves room for a gap between
    // panels.
    QVERIFY(label->width() <= widths[panel] && label->width() >= widths[panel] - 2);
    left += widths[panel];
  }
  auto* spare = bar->findChild<QLabel*>("StatusPanel4");
  QCOMPARE(spare->x(), 750);
  // The spare panel tells the program file's encoding.
  QCOMPARE(spare->text(), QString("CP1250"));
  QVERIFY(spare->fontMetrics().horizontalAdvance(spare->text()) <= spare->contentsRect().width());

  // A text longer than its panel can be read whole in the panel's tool tip.
  const QString longText = "Build files not written: paramerets.txt, functions.txt, program.txt";
  m_window->setStatusText(StatusPanel::Message, longText);
  auto* message = bar->findChild<QLabel*>("StatusPanel0");
  // First proves that the text really is too long. With a text that fits, the tool tip check would
  // say nothing about the case it is meant for.
  QVERIFY(message->fontMetrics().horizontalAdvance(longText) > message->width());
  QCOMPARE(message->toolTip(), longText);

  QProgressBar* progress = m_window->progressBar();
  QCOMPARE(progress->objectName(), QString("ProgressBar"));
  QCOMPARE(progress->parentWidget(), bar);
  // The bar lies over the second panel, which covers 300 to 450: it starts 2 pixels in and ends at
  // 302 + 148 = 450. Downwards, 2 + 18 fills the status bar's height of 20.
  QCOMPARE(progress->geometry(), QRect(302, 2, 148, 18));
  QVERIFY(progress->isVisible());
  QCOMPARE(progress->minimum(), 0);
  QCOMPARE(progress->maximum(), 100);
  QCOMPARE(progress->value(), 0);
  // The range has to come first: 125 lies above the initial maximum of 100, and QProgressBar
  // ignores a value outside its range.
  m_window->setProgressRange(250);
  m_window->setProgress(125);
  QCOMPARE(progress->maximum(), 250);
  QCOMPARE(progress->value(), 125);

  const QList<QPair<StatusPanel, QString>> texts = {
      {StatusPanel::Message, "Compile program..."},
      {StatusPanel::Connection, "Disconnected"},
      {StatusPanel::Scan, "Devices: 2 [1000010000000000]"}};
  // The enum's number is also the number in the label's name, so each text is checked both through
  // statusText() and in the label that shows it.
  for (const auto& [panel, text] : texts) {
    m_window->setStatusText(panel, text);
    QCOMPARE(m_window->statusText(panel), text);
    QCOMPARE(bar->findChild<QLabel*>(QString("StatusPanel%1").arg(int(panel)))->text(), text);
  }
}

// Scintilla reports the fractional size in hundredths of a point, so 13 px x 72 / 96 = 9.75 pt
// reads as 975.
void MainWindowTest::programEditorSettings() {
  QsciScintilla* editor = m_window->programEditor();
  // Courier New at 13 px is 9.75 pt at the designed 96 dpi.
  QCOMPARE(
      sendToEditor(editor, QsciScintilla::SCI_STYLEGETSIZEFRACTIONAL, QsciScintilla::STYLE_DEFAULT),
      975L);
  QCOMPARE(editor->font().family(), QString("Courier New"));
  // QFontInfo describes the font that was actually found, whereas the family name above is just
  // the one requested.
  QCOMPARE(QFontInfo(editor->font()).fixedPitch(), true);
  QCOMPARE(editor->marginType(0), QsciScintilla::NumberMargin);
  QVERIFY(editor->marginWidth(0) > 0);
  QCOMPARE(editor->tabWidth(), 4);
  QCOMPARE(editor->edgeMode(), QsciScintilla::EdgeLine);
  m_window->setRightEdgeColumn(72);
  QCOMPARE(editor->edgeColumn(), 72);

  editor->setFocus();
  // Tab has to insert a character instead of moving the focus on. The text after it would
  // otherwise land in another widget, and hasFocus() at the end would fail.
  QTest::keyClick(editor, Qt::Key_Tab);
  QTest::keyClicks(editor, "End(0)");
  QCOMPARE(editor->text(), QString("\tEnd(0)"));
  QVERIFY(editor->hasFocus());
}

void MainWindowTest::previewPagesAreBlackReadOnlyAndFilledBySetters() {
  QList<QsciScintilla*> previews;
  for (int module = 0; module < kModuleCount; ++module) {
    previews.append(m_window->modulePreview(module));
  }
  previews.append(m_window->variablesPreview());
  for (QsciScintilla* preview : previews) {
    QVERIFY(preview->isReadOnly());
    // Scintilla returns a colour as one number, and 0 means that red, green and blue are all zero:
    // black.
    QCOMPARE(sendToEditor(preview, QsciScintilla::SCI_STYLEGETBACK, QsciScintilla::STYLE_DEFAULT),
             0L);
    QCOMPARE(preview->edgeMode(), QsciScintilla::EdgeNone);
    QCOMPARE(preview->marginType(0), QsciScintilla::NumberMargin);
  }

  // Each list entry becomes one line. The lines are joined with a newline and none follows the
  // last, so two entries make exactly two lines.
  m_window->setModuleProgram(9, {"SetVmax(9; 120,500)", "GoHome(9; -100,000)"});
  m_window->setVariables({"# ACC   = 2", "# SPEED = 120,500"});
  QCOMPARE(m_window->modulePreview(9)->text(), QString("SetVmax(9; 120,500)\nGoHome(9; -100,000)"));
  // The neighbouring page stays empty, which shows that the module number picked the right page.
  QCOMPARE(m_window->modulePreview(8)->text(), QString());
  QCOMPARE(m_window->variablesPreview()->text(), QString("# ACC   = 2\n# SPEED = 120,500"));
  // Filling a page from the program must not leave it open to typing.
  QVERIFY(m_window->modulePreview(9)->isReadOnly());
  // Still read-only for the user.
  QTest::keyClicks(m_window->modulePreview(9), "x");
  QCOMPARE(m_window->modulePreview(9)->lines(), 2);

  // Clears the module pages and the variables page together.
  m_window->clearPreviews();
  QCOMPARE(m_window->modulePreview(9)->text(), QString());
  QCOMPARE(m_window->variablesPreview()->text(), QString());
}

// A lexer holds the fonts and colours of its editor, so the previews take a factory that makes a
// new one for each page, while the program editor takes a single lexer.
void MainWindowTest::lexersInstallOnePerEditor() {
  auto* programLexer = new PlainLexer;
  m_window->setProgramLexer(programLexer);
  QCOMPARE(m_window->programEditor()->lexer(), programLexer);
  QCOMPARE(programLexer->defaultFont().family(), QString("Courier New"));

  QList<QsciLexer*> made;
  // The lambda records each lexer in the order of the calls, which lets the checks below match a
  // lexer to its page: modules 0 to 15 first, the variables page last.
  m_window->setPreviewLexers([&made] {
    made.append(new PlainLexer);
    return made.last();
  });
  QCOMPARE(made.size(), 17);
  // A set drops duplicates, so a lexer handed to two pages would make it smaller than 17.
  QSet<QsciLexer*> distinct(made.begin(), made.end());
  QCOMPARE(distinct.size(), 17);
  for (int module = 0; module < kModuleCount; ++module) {
    QCOMPARE(m_window->modulePreview(module)->lexer(), made[module]);
  }
  QCOMPARE(m_window->variablesPreview()->lexer(), made[16]);
  // An installed lexer brings its own paper colour. Unless that is black too, the pages would lose
  // their black background.
  QCOMPARE(made[16]->defaultPaper(), QColor(Qt::black));
  QCOMPARE(made[16]->paper(0), QColor(Qt::black));

  // A replaced lexer goes with its editor's change.
  QPointer<QsciLexer> replaced = programLexer;
  m_window->setProgramLexer(new PlainLexer);
  // Objects given to deleteLater() go when the event loop handles their DeferredDelete event.
  // Sending those events here makes it happen at once, and the QPointer then turns null by itself.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(replaced.isNull());
  // Null takes the lexer away. The editor must then still show its own font, not fall back to a
  // default one.
  m_window->setProgramLexer(nullptr);
  QCOMPARE(m_window->programEditor()->lexer(), nullptr);
  QCOMPARE(m_window->programEditor()->font().family(), QString("Courier New"));
}

void MainWindowTest::reportPaneLines() {
  ReportPane* report = m_window->report();
  QVERIFY(report->isReadOnly());
  QCOMPARE(report->lineWrapMode(), QTextEdit::NoWrap);
  QCOMPARE(report->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // An empty pane has no lines at all, although the text document behind a QTextEdit keeps one
  // empty paragraph. The pane has to tell that state from one empty line that was appended.
  QCOMPARE(report->lines(), QStringList());

  // With nothing to replace, the text becomes the first line.
  report->replaceLastLine("Module 0  : 0 / 12");
  report->appendLine("");
  report->appendLine("Module 3  : 0 / 12");
  // Replaces just the last line, so a running count such as 0 / 12 to 5 / 12 stays in one place
  // while the lines above it remain.
  report->replaceLastLine("Module 3  : 5 / 12");
  // Text that looks like HTML has to appear as typed, tags included.
  report->appendLine("<b>not markup</b>");
  QCOMPARE(report->lines(),
           QStringList({"Module 0  : 0 / 12", "", "Module 3  : 5 / 12", "<b>not markup</b>"}));
  QCOMPARE(report->toPlainText(),
           QString("Module 0  : 0 / 12\n\nModule 3  : 5 / 12\n<b>not markup</b>"));

  report->clearLines();
  QCOMPARE(report->lines(), QStringList());
  // The first line after clearing must not have an empty line above it.
  report->appendLine("Compile");
  QCOMPARE(report->lines(), QStringList({"Compile"}));
}

void MainWindowTest::undoAndRedo() {
  QsciScintilla* editor = m_window->programEditor();
  editor->setFocus();
  QTest::keyClicks(editor, "SetVmax(1,2)");
  QCOMPARE(editor->text(), QString("SetVmax(1,2)"));
  // The twelve typed characters go in a single undo step, and one redo brings them all back.
  m_window->actions().undo->trigger();
  QCOMPARE(editor->text(), QString());
  m_window->actions().redo->trigger();
  QCOMPARE(editor->text(), QString("SetVmax(1,2)"));
  editor->setText(QString());
}

void MainWindowTest::shortcutsWorkWhileTypingInTheEditor() {
  m_window->activateWindow();
  // Shortcuts are delivered to the active window only, so the keys below would trigger nothing
  // before this.
  QVERIFY(QTest::qWaitForWindowActive(m_window));
  QsciScintilla* editor = m_window->programEditor();
  editor->setFocus();
  const MainActions& a = m_window->actions();
  // An empty path stands for a dialog that the user dismissed.
  m_prompts->openPaths = {QString()};
  // Save, then the save before each compile of F9 and F5: the program is untitled.
  m_prompts->savePaths = {QString(), QString(), QString()};

  const QList<QPair<QKeySequence, QAction*>> keys = {
      {QKeySequence("Ctrl+N"), a.newProgram}, {QKeySequence("Ctrl+O"), a.openProgram},
      {QKeySequence("Ctrl+S"), a.save},       {QKeySequence("Ctrl+P"), a.print},
      {QKeySequence("F9"), a.compile},        {QKeySequence("F5"), a.program},
      {QKeySequence("F6"), a.connectLink},    {QKeySequence("Shift+F6"), a.disconnectLink},
      {QKeySequence("F7"), a.searchDevices},  {QKeySequence("F8"), a.transmissionPreview}};
  for (const auto& [key, action] : keys) {
    // Both spies are new for each key. The second must exist before the key is pressed, or it
    // could miss the end of a quick compile.
    QSignalSpy triggered(action, &QAction::triggered);
    QSignalSpy compiled(&m_application->compiling(), &CompileController::finished);
    QTest::keySequence(editor, key);
    QVERIFY2(triggered.size() == 1, qPrintable(key.toString()));
    // The compile runs on its own thread; F5 looks for the link once its result is shown.
    if (action == a.compile || action == a.program) {
      // Waiting here keeps the prompts in a fixed order and stops the next key from arriving in
      // the middle of a compile.
      QVERIFY(test::waitForCompile(compiled) != test::Compiled::NoResult);
    }
  }
  // F9 and F5 compile with a save first; F5 and F7 then find no link.
  QCOMPARE(m_prompts->kinds(), QStringList({"open", "warn", "save", "warn", "print", "save", "warn",
                                            "save", "warn", "warn", "warn"}));
  // The eleven calls are: Ctrl+O open and warn (0, 1), Ctrl+S save and warn (2, 3), Ctrl+P print
  // (4), F9 save and warn (5, 6), F5 save, warn and then the missing link (7 to 9), F7 the missing
  // link (10). The other keys ask nothing.
  QCOMPARE(m_prompts->calls.at(9).text, QString("No connection"));
  QCOMPARE(m_prompts->calls.at(10).text, QString("No connection"));

  QTest::keyClicks(editor, "End(0)");
  QTest::keySequence(editor, QKeySequence("Ctrl+Z"));
  QCOMPARE(editor->text(), QString());
  // The order of the modifiers in the string doesn't matter: this is the same sequence as the
  // menu's Ctrl+Shift+Z.
  QTest::keySequence(editor, QKeySequence("Shift+Ctrl+Z"));
  QCOMPARE(editor->text(), QString("End(0)"));
  editor->setText(QString());
}

void MainWindowTest::compileActionAsksTheReceiver() {
  // A named program, so that the save before compiling asks nothing.
  m_prompts->savePaths << m_folder.filePath("compiled.txt");
  // saveAs() takes its path from the line above, and the compiles that follow then have a file to
  // save to.
  QVERIFY(m_window->document().saveAs());
  m_window->report()->clearLines();
  QSignalSpy compiled(&m_application->compiling(), &CompileController::finished);
  m_window->actions().compile->trigger();
  QVERIFY(test::waitForCompile(compiled) != test::Compiled::NoResult);
  QVERIFY(!m_window->report()->lines().isEmpty());
  // Emptied again, so that the second check cannot pass on lines left by the first compile.
  m_window->report()->clearLines();
  m_window->findChild<QToolButton*>("CompileButton")->click();
  QVERIFY(test::waitForCompile(compiled) != test::Compiled::NoResult);
  QVERIFY(!m_window->report()->lines().isEmpty());
}

void MainWindowTest::companionWindowsShownByTheirCommands() {
  QWidget* options = &m_application->options();
  QWidget* preview = &m_application->transmissionPreview();
  QWidget* hints = &m_application->hintPanel();
  QWidget* simulation = &m_application->simulationWindow();
  const MainActions& a = m_window->actions();

  const QList<QPair<QAction*, QWidget*>> commands = {{a.options, options},
                                                     {a.communicationSettings, options},
                                                     {a.transmissionPreview, preview},
                                                     {a.hintPanel, hints},
                                                     {a.simulate, simulation}};
  for (const auto& [action, window] : commands) {
    // Two of the commands open the same options window. Hiding it first makes sure that this
    // command, not the one before, has shown it.
    window->hide();
    action->trigger();
    QVERIFY2(window->isVisible(), qPrintable(action->objectName()));
  }
  hints->hide();
  m_window->findChild<QToolButton*>("HelpButton")->click();
  QVERIFY(hints->isVisible());
  // The change-address window waits for the link's connection check, not for the menu.
  QWidget* address = &m_application->addressWindow();
  a.changeAddress->trigger();
  QVERIFY(!address->isVisible());
}

// The boxes left ticked by a download choose nothing in the Simulation window: it runs every
// programmed module, and a program opened after one with errors clears the old notice.
void MainWindowTest::simulationIgnoresTheModuleBoxes() {
  std::array<bool, kModuleCount> boxes{};
  boxes[0] = boxes[3] = true;
  m_window->setModuleSelection(boxes);
  SimulationWindow& simulation = m_application->simulationWindow();
  QFile broken(m_folder.filePath("broken.txt"));
  QVERIFY(broken.open(QIODevice::WriteOnly));
  // The call breaks off after its first argument, which is the error that restart() has to refuse.
  broken.write("SetVmax(0,\n");
  broken.close();
  QVERIFY(m_window->document().openFile(broken.fileName()));
  QVERIFY(!simulation.restart());
  QCOMPARE(simulation.statusText(), QString("The program has errors: compile it to see them."));

  QVERIFY(m_window->document().openFile(QX_SOURCE_DIR "/examples/conveyor.txt"));
  // Checked before restart(), so it is opening the file that clears the notice, not a new run.
  QCOMPARE(simulation.statusText(), QString());
  QVERIFY(simulation.setStimulusFile(QX_SOURCE_DIR "/examples/conveyor-inputs.txt"));
  QVERIFY(simulation.restart());
  // The boxes ticked are 0 and 3 but the run has modules 0 and 1, so the modules come from the
  // program.
  QCOMPARE(simulation.run()->modules(), (std::vector<std::uint8_t>{0, 1}));
  QSignalSpy stopped(&simulation, &SimulationWindow::stopped);
  // The time is in microseconds: 90000000 is the 90.000 s reported below. The spy is made first,
  // so the stop cannot slip by before anyone listens.
  simulation.runTo(90000000);
  // Up to two minutes of real time, in milliseconds. It returns as soon as the signal arrives.
  QVERIFY(stopped.wait(120000));
  QVERIFY(!simulation.run()->stalled());
  QCOMPARE(simulation.statusText(), QString("Reached 90.000 s"));
  QCOMPARE(m_window->moduleSelection(), boxes);
}

void MainWindowTest::aboutBoxWithTheLocaleDecimalSeparator() {
  // A default-constructed QLocale is a copy of the current default. It is put back below, because
  // the default applies to the whole process and would change number formats in later cases.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
  QCOMPARE(aboutText(), QString("QX editor \n\rversion: 1,17 EN"));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QCOMPARE(aboutText(), QString("QX editor \n\rversion: 1.17 EN"));
  QLocale::setDefault(before);

  m_window->actions().about->trigger();
  QCOMPARE(m_prompts->calls.size(), 1);
  QCOMPARE(m_prompts->calls[0].kind, QString("inform"));
  QCOMPARE(m_prompts->calls[0].caption, QString("About..."));
  // The message starts with the same text that aboutText() returns under the restored locale. The
  // lines after it name the configuration file in use.
  QVERIFY(m_prompts->calls[0].text.startsWith(aboutText() + "\n\r"));
  QVERIFY(m_prompts->calls[0].text.contains(m_folder.filePath("config.ini")));
  QVERIFY(m_prompts->calls[0].text.contains("portable"));
}

// The prompts column lists the kinds of prompts in the order they must appear. A program with a
// file is saved with no further question, one without a file needs a path, and if none is given
// the window stays open.
void MainWindowTest::closing_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("named");
  QTest::addColumn<QList<Answer>>("answers");
  QTest::addColumn<QStringList>("prompts");
  QTest::addColumn<bool>("closes");

  QTest::newRow("unchanged") << "" << false << QList<Answer>{} << QStringList{} << true;
  QTest::newRow("changed, Cancel")
      << "End(0)" << false << QList<Answer>{Answer::Cancel} << QStringList{"ask"} << false;
  QTest::newRow("changed, No") << "End(0)" << false << QList<Answer>{Answer::No}
                               << QStringList{"ask"} << true;
  QTest::newRow("changed, Yes, named file saved")
      << "End(0)" << true << QList<Answer>{Answer::Yes} << QStringList{"ask"} << true;
  QTest::newRow("changed, Yes, Save as dismissed")
      << "End(0)" << false << QList<Answer>{Answer::Yes} << QStringList{"ask", "save", "warn"}
      << false;
}

void MainWindowTest::closing() {
  QFETCH(QString, text);
  QFETCH(bool, named);
  QFETCH(QList<Answer>, answers);
  QFETCH(QStringList, prompts);
  QFETCH(bool, closes);

  const QString path = m_folder.filePath("close.txt");
  if (named) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // An empty file is enough: the document gets a name, and the text set below then differs from
    // what is on disk.
    file.close();
    QVERIFY(m_window->document().openFile(path));
  }
  // Set after opening, so the program counts as changed. In the row with no text there is nothing
  // to save and so nothing to ask.
  m_window->programEditor()->setText(text);
  m_prompts->calls.clear();
  m_prompts->answers = answers;
  // Used just by the row that answers Yes without a file name. The empty path there plays a
  // dismissed Save as dialog.
  m_prompts->savePaths = {QString()};
  QSignalSpy closing(m_window, &MainWindow::closing);

  // close() returns false when the window refuses the close event, which is how Cancel and a
  // failed save show up here.
  QCOMPARE(m_window->close(), closes);
  QCOMPARE(m_prompts->kinds(), prompts);
  if (!prompts.isEmpty()) {
    QCOMPARE(m_prompts->calls[0].text, QString("Do you want to save the current program?"));
  }
  QCOMPARE(m_window->isVisible(), !closes);
  // The signal belongs to a close that goes through. A refused one must not send it, or its
  // receivers would act while the window stays open.
  QCOMPARE(closing.size(), closes ? 1 : 0);
  if (named) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Read back from disk to show that Yes wrote the new text before the window closed.
    QCOMPARE(file.readAll(), text.toLatin1());
  }
  // Rows that don't reach the Save as dialog leave the scripted path unused, so it is dropped
  // here.
  m_prompts->savePaths.clear();
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
