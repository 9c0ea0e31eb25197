// The program checker in the editor: findings marked, counted and listed as the program is
// typed and after a compile, found off the user-interface thread; the report pane untouched.

#include <Qsci/qsciscintilla.h>

#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "CompileWait.h"
#include "ScriptedPrompts.h"
#include "shell/app/Application.h"
#include "shell/checking/BackgroundChecker.h"
#include "shell/checking/FindingsPanel.h"
#include "shell/checking/ProgramChecking.h"
#include "shell/window/MainWindow.h"
#include "shell/window/ReportPane.h"

using namespace qx::shell;

namespace {

// A generous safety net; each wait ends with the event it waits for.
constexpr int kWaitMs = 30000;

const QString kTypo = QStringLiteral(
    "SendMsg(0,GO)\nWaitMsg(0,BACK)\nEnd(0)\n  WaitMsg(1,G0)  % typo\nSendMsg(1,BACK)\nEnd(1)\n");
// Compared whole with the tip, the tooltip and the list entry, so any change to the checker's
// wording has to be made here as well.
const QString kTypoWarning = QStringLiteral(
    "warning: module 1 waits for message \"G0\" that no module sends (did you mean \"GO\"?)");
const QString kTypoNote =
    QStringLiteral("note: message \"GO\" is sent but no other module waits for it or tests it");

// The editor returns one bit per marker number, so marker 3 is tested with the mask 8. Lines count
// from 0.
bool hasMarker(QsciScintilla* editor, int line, int marker) {
  return (editor->markersAtLine(line) & (1u << marker)) != 0;
}

// Scintilla addresses text by position, hence the conversion from line and index first. The value
// is 0 where the indicator is not drawn.
bool underlined(QsciScintilla* editor, int indicator, int line, int index) {
  const long position = editor->positionFromLineIndex(line, index);
  return editor->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT,
                               static_cast<unsigned long>(indicator), position) != 0;
}

}  // namespace

// Each test builds a whole Application, puts a program into its editor and waits until the number
// of findings is the expected one. The waits keep the event loop running, which a result from the
// checking thread needs to reach the widgets.
class ProgramCheckingTest : public QObject {
  Q_OBJECT

 private:
  // The paths only name places inside the folder, so the caller must keep `dir` alive longer than
  // the application. The tests do this by declaring it first, since locals are destroyed in
  // reverse order.
  std::unique_ptr<Application> start(const QTemporaryDir& dir) {
    StoragePaths paths;
    paths.configFile = dir.filePath(QStringLiteral("config.ini"));
    paths.buildFolder = dir.filePath(QStringLiteral("build"));
    return std::make_unique<Application>(paths, std::make_unique<test::ScriptedPrompts>());
  }

 private slots:
  void typingMarksCountsAndListsTheFindings() {
    QTemporaryDir dir;
    auto app = start(dir);
    QsciScintilla* editor = app->window().programEditor();
    ProgramChecking& checking = app->checking();
    // The first number counts warnings, the second notes. Both are shown as 0 before any text is
    // set.
    QCOMPARE(checking.panel().countLabel()->text(), QStringLiteral("\u26A0 0  \u2139 0"));
    editor->setText(kTypo);
    QTRY_COMPARE_WITH_TIMEOUT(checking.findings().size(), std::size_t{2}, kWaitMs);

    QVERIFY(hasMarker(editor, 0, ProgramChecking::kNoteMarker));
    QVERIFY(!hasMarker(editor, 0, ProgramChecking::kWarningMarker));
    QVERIFY(hasMarker(editor, 3, ProgramChecking::kWarningMarker));
    // Comparing the whole mask with 0 rules out every kind of marker on the lines without a
    // finding, not just the two kinds tested above.
    for (const int line : {1, 2, 4, 5}) QCOMPARE(editor->markersAtLine(line), 0u);
    // The wavy line runs under the command, not under the indentation before it.
    QVERIFY(underlined(editor, checking.warningIndicator(), 3, 2));
    // The command ends with its bracket at index 14. Index 20 is the "y" of "typo", so the
    // underline runs on through the trailing comment.
    QVERIFY(underlined(editor, checking.warningIndicator(), 3, 20));
    QVERIFY(!underlined(editor, checking.warningIndicator(), 3, 0));
    QVERIFY(!underlined(editor, checking.warningIndicator(), 1, 2));
    QVERIFY(underlined(editor, checking.noteIndicator(), 0, 0));

    QCOMPARE(checking.tipsAt(4), QStringList{kTypoWarning});
    QCOMPARE(checking.panel().countLabel()->text(), QStringLiteral("\u26A0 1  \u2139 1"));
    QVERIFY(checking.panel().countLabel()->toolTip().startsWith(
        QStringLiteral("1 warning, 1 note in the program")));
    QListWidget* list = checking.panel().list();
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("line 1: ") + kTypoNote);
    QCOMPARE(list->item(1)->text(), QStringLiteral("line 4: ") + kTypoWarning);
    // Typing alone never writes into the report pane.
    QCOMPARE(app->window().report()->toPlainText(), QString());
  }

  void theEditorsToolTipShowsTheFinding() {
    QTemporaryDir dir;
    auto app = start(dir);
    app->window().show();
    QsciScintilla* editor = app->window().programEditor();
    editor->setText(kTypo);
    QTRY_COMPARE_WITH_TIMEOUT(app->checking().findings().size(), std::size_t{2}, kWaitMs);
    // Index 4 falls inside "WaitMsg", beyond the two spaces of indentation that carry no
    // underline.
    const long position = editor->positionFromLineIndex(3, 4);
    // Scintilla gives the top edge of the text line, so 2 pixels are added to land inside it. The
    // unsigned long zero selects the overload that takes plain numbers.
    const QPoint point(static_cast<int>(editor->SendScintilla(
                           QsciScintillaBase::SCI_POINTXFROMPOSITION, 0ul, position)),
                       static_cast<int>(editor->SendScintilla(
                           QsciScintillaBase::SCI_POINTYFROMPOSITION, 0ul, position)) +
                           2);
    QHelpEvent hover(QEvent::ToolTip, point, editor->viewport()->mapToGlobal(point));
    // sendEvent delivers the event before it returns, so the tooltip can be read on the next line
    // without waiting for a hover delay.
    QApplication::sendEvent(editor->viewport(), &hover);
    QCOMPARE(QToolTip::text(), kTypoWarning);
  }

  void aClickShowsTheListAndADoubleClickGoesToTheLine() {
    QTemporaryDir dir;
    auto app = start(dir);
    app->window().show();
    // Simulated mouse clicks need a window that is really on screen, not just asked to show
    // itself.
    QVERIFY(QTest::qWaitForWindowExposed(&app->window()));
    ProgramChecking& checking = app->checking();
    app->window().programEditor()->setText(kTypo);
    QTRY_COMPARE_WITH_TIMEOUT(checking.findings().size(), std::size_t{2}, kWaitMs);
    FindingsPanel& panel = checking.panel();
    QVERIFY(!panel.isVisible());
    QTest::mouseClick(panel.countLabel(), Qt::LeftButton);
    QVERIFY(panel.isVisible());
    QListWidget* list = panel.list();
    // The dock lays its list out once it is shown.
    QTRY_VERIFY_WITH_TIMEOUT(
        list->viewport()->rect().contains(list->visualItemRect(list->item(1)).center()), kWaitMs);
    // Read only after the wait above, because a rectangle taken before the layout could send the
    // clicks beside the row.
    const QRect row = list->visualItemRect(list->item(1));
    QSignalSpy chosen(&panel, &FindingsPanel::lineChosen);
    // A double click as a mouse gives it: a click, then the second press as a double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    // Exactly one signal for the whole gesture: if the plain click chose the line as well, the
    // count would be higher.
    QCOMPARE(chosen.count(), 1);
    // Minus one is no valid position, so the check below can pass only if the editor filled in the
    // cursor's real line.
    int line = -1;
    int index = -1;
    app->window().programEditor()->getCursorPosition(&line, &index);
    QCOMPARE(line, 3);
  }

  // A compile asks for a check at once; the report stays the compile's own.
  void aCompileChecksAtOnceAndLeavesTheReportAlone() {
    QTemporaryDir dir;
    auto app = start(dir);
    QsciScintilla* editor = app->window().programEditor();
    ProgramChecking& checking = app->checking();
    editor->setText(kTypo);
    QTRY_COMPARE_WITH_TIMEOUT(checking.findings().size(), std::size_t{2}, kWaitMs);
    // Created after the first findings have arrived, so it does not record the signal that
    // announced them.
    QSignalSpy shown(&checking, &ProgramChecking::findingsShown);
    // "G0" occurs once in the text. Correcting it gives the sent "GO" its waiting module, which
    // clears the warning and the note together.
    editor->setText(QString(kTypo).replace(QStringLiteral("G0"), QStringLiteral("GO")));
    QCOMPARE(test::compileAndWait(app->compiling()), test::Compiled::Clean);
    QVERIFY(shown.wait(kWaitMs));
    QCOMPARE(checking.findings().size(), std::size_t{0});
    QCOMPARE(editor->markersAtLine(3), 0u);
    QVERIFY(!underlined(editor, checking.warningIndicator(), 3, 4));
    QCOMPARE(checking.panel().countLabel()->text(), QStringLiteral("\u26A0 0  \u2139 0"));
    QVERIFY(checking.panel().countLabel()->toolTip().startsWith(
        QStringLiteral("no findings in the program")));
    QCOMPARE(checking.panel().list()->count(), 0);
    const QString report = app->window().report()->toPlainText();
    QVERIFY(report.endsWith(QStringLiteral("Compilation completed - SUCCESS")));
    // Neither word may appear, because the checker's texts start with "warning:" or "note:" and
    // would show up here if they leaked into the report.
    QVERIFY(!report.contains(QStringLiteral("warning")));
    QVERIFY(!report.contains(QStringLiteral("note")));
    QCOMPARE(app->checking().checker().checkThread()->isRunning(), true);
    // The test body runs on the user-interface thread, so currentThread() is the thread the
    // checker has to stay off.
    QVERIFY(app->checking().checker().checkThread() != QThread::currentThread());
  }
};

QTEST_MAIN(ProgramCheckingTest)
#include "program_checking_test.moc"
