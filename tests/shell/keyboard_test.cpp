// The editor from the keyboard alone: where the focus is after start and when a window is
// shown, Enter and Esc in the dialogs, the menu bar reached with Alt, F10 and Alt+letter.

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "ScriptedPrompts.h"
#include "shell/app/Application.h"
#include "shell/assist/ParameterDialog.h"
#include "shell/options/OptionsDialog.h"
#include "shell/window/MainWindow.h"

using namespace qx::shell;

namespace {

// Looked up anew at each call, so the answer follows the focus as dialogs open and close.
QWidget* focused() { return QApplication::focusWidget(); }

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(focused(), static_cast<Qt::Key>(key), modifiers);
}

}  // namespace

// Each case starts with a fresh Application from init() and sends keys to whatever holds the
// focus. The steps therefore depend on the active window: a case that opens a dialog waits for it
// to become active before it presses anything.
class KeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this before each case and each data row. The folder belongs to the test object,
  // so all the cases use the same config.ini and build paths.
  void init() {
    QVERIFY(m_folder.isValid());
    StoragePaths paths;
    paths.configFile = m_folder.filePath("config.ini");
    paths.buildFolder = m_folder.filePath("build");
    m_editor = std::make_unique<Application>(paths, std::make_unique<test::ScriptedPrompts>());
    m_window = &m_editor->window();
    m_window->show();
    m_window->activateWindow();
    // QApplication::focusWidget() looks in the active window, so without this wait focused() could
    // still be null.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
  }

  // The program is emptied while the window still exists: m_window points into the application
  // that reset() destroys.
  void cleanup() {
    m_window->programEditor()->setText(QString());
    m_editor.reset();
  }

  // Nothing here sets the focus, so the text arrives only if start itself gave the keyboard to the
  // editor.
  void typingAfterStartGoesIntoTheProgram() {
    QCOMPARE(focused(), m_window->programEditor());
    QTest::keyClicks(focused(), "End(0)");
    QCOMPARE(m_window->programEditor()->text(), QString("End(0)"));
  }

  void settingsDialogTakesTheFocusAndAnswersEscAndEnter() {
    OptionsDialog& options = m_editor->options();
    auto* ok = options.findChild<QPushButton*>("OkButton");
    // One spy serves the whole case, so its count adds up: 0 after Esc, 1 after the first Enter, 2
    // after the device box.
    QSignalSpy okPressed(ok, &QPushButton::clicked);

    m_window->actions().options->trigger();
    QTRY_COMPARE(QApplication::activeWindow(), &options);
    QVERIFY(options.isAncestorOf(focused()));
    press(Qt::Key_Escape);
    QVERIFY(!options.isVisible());
    QCOMPARE(okPressed.size(), 0);

    m_window->actions().communicationSettings->trigger();
    QTRY_COMPARE(QApplication::activeWindow(), &options);
    // The focus is on a field, not on OK, so the click that is counted has to come from the
    // dialog's own handling of Return.
    options.findChild<QWidget*>("LogParam")->setFocus();
    press(Qt::Key_Return);
    QCOMPARE(okPressed.size(), 1);
    QVERIFY(!options.isVisible());

    // Enter in the device box finishes the path and presses OK, as anywhere else.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_window->actions().communicationSettings->trigger();
    QTRY_COMPARE(QApplication::activeWindow(), &options);
    auto* device = options.findChild<QComboBox*>("con_device");
    device->lineEdit()->setFocus();
    QTest::keyClicks(device->lineEdit(), "/dev/ttyUSB7");
    press(Qt::Key_Return);
    QCOMPARE(okPressed.size(), 2);
    QVERIFY(!options.isVisible());
    QCOMPARE(options.settings().devicePath, std::string("/dev/ttyUSB7"));
  }

  // A click on the "Program editor" tab is followed by typing into the program.
  void clickOnTheEditorTabGivesTheKeyboardToTheEditor() {
    auto* tabs = m_window->findChild<QTabWidget*>("ProgramTabs");
    // Start on the preview tab, so that the click really changes the page.
    tabs->setCurrentIndex(1);
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QCOMPARE(tabs->currentIndex(), 0);
    // Retried, because the focus may move only after the click has been handled.
    QTRY_COMPARE(focused(), m_window->programEditor());
    QTest::keyClicks(focused(), "Stop(1)");
    QCOMPARE(m_window->programEditor()->text(), QString("Stop(1)"));
  }

  void parameterDialogAnswersEnterAndEsc() {
    ParameterDialog& dialog = m_editor->parameterDialog();
    auto* first = dialog.findChild<QLineEdit*>("param1");
    dialog.prepare(0);
    // The window asks for the keyboard as it is shown (under the offscreen platform a tool
    // window's request does not always come through; a window manager grants it).
    QCOMPARE(dialog.focusWidget(), first);
    // Keys go to the field itself, not through focused(), because the dialog may not be the active
    // window here. QWidget::focusWidget() still names the field that the dialog would give the
    // keyboard to.
    QTest::keyClick(first, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(m_window->programEditor()->text(), QString());

    dialog.prepare(0);
    QCOMPARE(dialog.focusWidget(), first);
    QTest::keyClicks(first, "1");
    // Read before Return closes the dialog. The editor must then hold exactly this text, so no
    // command syntax is written into the test.
    const QString call = dialog.commandText();
    QTest::keyClick(first, Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(m_window->programEditor()->text(), call);
  }

  void altAloneMarksTheFirstMenuAndArrowsWalkTheBar() {
    QMenuBar* bar = m_window->menuBar();
    // Press and release with no key between them is what makes this Alt alone. The release carries
    // no modifier, since Alt is up by then.
    QTest::keyPress(focused(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(focused(), Qt::Key_Alt);
    QCOMPARE(bar->activeAction(), bar->actions().at(0));
    QTest::keyClick(bar, Qt::Key_Right);
    QCOMPARE(bar->activeAction(), bar->actions().at(1));
    QTest::keyClick(bar, Qt::Key_Down);
    QMenu* edit = bar->actions().at(1)->menu();
    QTRY_VERIFY(edit->isVisible());
    edit->close();
  }

  // The menu column holds object names, not captions. F10 and Alt+F both lead to the first menu.
  void f10AndAltLetterOpenTheMenus_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("menu");
    QTest::newRow("F10") << QKeySequence(Qt::Key_F10) << "Plik1";
    QTest::newRow("Alt+F") << QKeySequence("Alt+F") << "Plik1";
    QTest::newRow("Alt+E") << QKeySequence("Alt+E") << "Edycja1";
    QTest::newRow("Alt+P") << QKeySequence("Alt+P") << "Program1";
    QTest::newRow("Alt+C") << QKeySequence("Alt+C") << "Poczenie1";
    QTest::newRow("Alt+X") << QKeySequence("Alt+X") << "Dodatki1";
  }

  void f10AndAltLetterOpenTheMenus() {
    QFETCH(QKeySequence, key);
    QFETCH(QString, menu);
    auto* opened = m_window->findChild<QMenu*>(menu);
    QTest::keySequence(focused(), key);
    QTRY_VERIFY(opened->isVisible());
    // Being visible is not enough: the menu must also be the popup that receives the next keys, as
    // the Esc below relies on.
    QCOMPARE(QApplication::activePopupWidget(), opened);
    QTest::keyClick(opened, Qt::Key_Escape);
    QTRY_VERIFY(!opened->isVisible());
  }

 private:
  QTemporaryDir m_folder;
  std::unique_ptr<Application> m_editor;
  // Not owned: it belongs to m_editor and is set again by each init().
  MainWindow* m_window = nullptr;
};

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
