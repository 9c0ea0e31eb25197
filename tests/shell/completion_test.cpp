/*
 * Drives the editor's completion list and its call tips through simulated key presses on a real,
 * shown QsciScintilla widget. A fresh editor with both helpers attached is built before each test
 * and dropped after it, so no text or open popup carries over. The list is observed by asking
 * Scintilla for its chosen entry, the tips through their own text and highlighted parameter. The
 * data-driven tests take their rows from the _data function of the same name.
 */
#include <Qsci/qsciscintilla.h>

#include <QtTest>
#include <memory>

#include "shell/editing/CallTips.h"
#include "shell/editing/CompletionList.h"

using qx::shell::CallTips;
using qx::shell::CompletionList;

namespace {

// Scintilla is asked twice: with a null buffer it returns just the length of the chosen entry,
// then it fills a buffer of that size. The extra byte is for the terminating NUL, at which
// fromLatin1 stops reading.
QString currentEntry(QsciScintilla& editor) {
  const long length = editor.SendScintilla(QsciScintillaBase::SCI_AUTOCGETCURRENTTEXT, 0UL,
                                           static_cast<void*>(nullptr));
  QByteArray text(static_cast<int>(length) + 1, '\0');
  editor.SendScintilla(QsciScintillaBase::SCI_AUTOCGETCURRENTTEXT, 0UL,
                       static_cast<void*>(text.data()));
  return QString::fromLatin1(text.constData());
}

void pressCtrlSpace(QsciScintilla& editor) {
  QTest::keyClick(&editor, Qt::Key_Space, Qt::ControlModifier);
}

}  // namespace

class CompletionTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QsciScintilla> m_editor;
  // Neither pointer is deleted here: cleanup resets the editor alone, and init assigns both anew
  // before the next test uses them.
  CompletionList* m_list = nullptr;
  CallTips* m_tips = nullptr;

  // The line number is dropped, so the result is meaningful for single-line texts such as the rows
  // below.
  int caretColumn() const {
    int line = 0;
    int column = 0;
    m_editor->getCursorPosition(&line, &column);
    return column;
  }

 private slots:
  void init() {
    m_editor = std::make_unique<QsciScintilla>();
    m_editor->setUtf8(true);
    m_list = new CompletionList(m_editor.get());
    m_tips = new CallTips(m_editor.get());
    m_editor->show();
    m_editor->setFocus();
    // A failed check in init makes Qt Test skip the test function, so no keys go to a window that
    // never appeared.
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
  }

  void cleanup() { m_editor.reset(); }

  // The list as the user walks it with the arrow keys.
  void listShowsTheCommandsInOrder() {
    pressCtrlSpace(*m_editor);
    QVERIFY(m_editor->isListActive());
    QStringList walked;
    // Each pass reads the entry before moving down. Reaching the 32nd entry takes 31 moves, so the
    // last Down has nowhere to go, which is what the check on IntDisable() relies on.
    for (int i = 0; i < 32; ++i) {
      walked << currentEntry(*m_editor);
      QTest::keyClick(m_editor.get(), Qt::Key_Down);
    }
    QCOMPARE(walked.join(' '),
             QString("CfgDriver() SetVmin() SetVmax() SetAmax() MotorEnable() MotorDisable() "
                     "SetVdest() SetXdest() SetXmove() GoHome() Brake() Stop() SetOut() "
                     "SetVal() IncVal() DecVal() Label() Jump() JumpMsg() JumpInput() JumpVal() "
                     "JumpNotVal() WaitTime() WaitMsg() WaitInput() SendMsg() Interrupt() "
                     "CfgPower() End() Return() IntEnable() IntDisable()"));
    QCOMPARE(currentEntry(*m_editor), QString("IntDisable()"));  // the last stays chosen
    QCOMPARE(CompletionList::entries().size(), 32);
    QCOMPARE(m_list->objectName(), QString("SynCompletionProposal1"));
  }

  void typedWordSelectsAndIsReplaced_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("caretAfter");
    QTest::newRow("empty line") << "" << 0 << "CfgDriver()"
                                << "CfgDriver()" << 11;
    // SetVmin() wins because it comes first in the list's own order; alphabetical order would
    // choose SetVal().
    QTest::newRow("prefix, first in list order") << "SetV" << 4 << "SetVmin()"
                                                 << "SetVmin()" << 9;
    QTest::newRow("any case") << "  jumpn" << 7 << "JumpNotVal()"
                              << "  JumpNotVal()" << 14;
    QTest::newRow("after a bracket") << "Brake() Sto" << 11 << "Stop()"
                                     << "Brake() Stop()" << 14;
    QTest::newRow("word before a bracket") << "SetXd(0,1)" << 5 << "SetXdest()"
                                           << "SetXdest()(0,1)" << 10;
    // The part left of the caret, "Set", selects the entry, but the whole word "SetXd" is
    // replaced. "(0,1)" stays, and the caret lands after the nine characters of SetVmin().
    QTest::newRow("whole word around the caret") << "SetXd(0,1)" << 3 << "SetVmin()"
                                                 << "SetVmin()(0,1)" << 9;
    QTest::newRow("word after a dot") << "a.Int" << 5 << "Interrupt()"
                                      << "a.Interrupt()" << 13;
  }

  void typedWordSelectsAndIsReplaced() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, selected);
    QFETCH(QString, result);
    QFETCH(int, caretAfter);
    m_editor->setText(text);
    m_editor->setCursorPosition(0, caret);
    pressCtrlSpace(*m_editor);
    QVERIFY(m_editor->isListActive());
    QCOMPARE(currentEntry(*m_editor), selected);
    QTest::keyClick(m_editor.get(), Qt::Key_Return);
    QVERIFY(!m_editor->isListActive());
    QCOMPARE(m_editor->text(), result);
    QCOMPARE(caretColumn(), caretAfter);
  }

  void typingNarrowsAndEscapeLeavesTheText() {
    m_editor->setText("Ju");
    m_editor->setCursorPosition(0, 2);
    pressCtrlSpace(*m_editor);
    QCOMPARE(currentEntry(*m_editor), QString("Jump()"));
    // The open list follows the typing: "JumpI" now fits JumpInput(). Escape then inserts no entry
    // but keeps the typed letters.
    QTest::keyClicks(m_editor.get(), "mpI");
    QCOMPARE(currentEntry(*m_editor), QString("JumpInput()"));
    QTest::keyClick(m_editor.get(), Qt::Key_Escape);
    QVERIFY(!m_editor->isListActive());
    QCOMPARE(m_editor->text(), QString("JumpI"));
  }

  void callTipFollowsTheParameters() {
    QCOMPARE(m_tips->shownText(), QString());
    QTest::keyClicks(m_editor.get(), "SetVmax(");
    QVERIFY(m_editor->isCallTipActive());
    QCOMPARE(m_tips->shownText(), QString::fromUtf8("(A,B)  A - Adres Quexa/silnika [0:15]  B - "
                                                    "Prędkość maksymalna [0.3 : 1500.0]"));
    QCOMPARE(m_tips->highlightedParameter(), 0);
    QTest::keyClicks(m_editor.get(), "0,");
    QCOMPARE(m_tips->highlightedParameter(), 1);
    QTest::keyClick(m_editor.get(), Qt::Key_Backspace);
    QVERIFY(m_editor->isCallTipActive());
    // A caret move reaches the tip once the editor has updated its view.
    QTRY_COMPARE(m_tips->highlightedParameter(), 0);
    // The line now reads "SetVmax(0,(1+2)*3,". The inner brackets do not end the tip, and the
    // second comma opens a third parameter where SetVmax has two, hence -1.
    QTest::keyClicks(m_editor.get(), ",(1+2)*3,");
    QCOMPARE(m_tips->highlightedParameter(), -1);  // past the last parameter
    QVERIFY(m_editor->isCallTipActive());
    // Removing the extra comma first lets the bracket close a two-parameter call, which ends the
    // tip and empties its text.
    QTest::keyClick(m_editor.get(), Qt::Key_Backspace);
    QTest::keyClicks(m_editor.get(), ")");
    QVERIFY(!m_editor->isCallTipActive());
    QCOMPARE(m_tips->shownText(), QString());

    QTest::keyClicks(m_editor.get(), " WaitInput(1,");
    QVERIFY(m_editor->isCallTipActive());
    QVERIFY(m_tips->shownText().startsWith("(A,B,C)  A - "));
    QCOMPARE(m_tips->highlightedParameter(), 1);
  }

  void noCallTipOutsideCommands_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("comment") << "% SetVmax(";
    QTest::newRow("definition") << "#a=(";
    // Tips need the exact case of a command, unlike the completion list, which finds JumpNotVal()
    // for "jumpn".
    QTest::newRow("case differs") << "setvmax(";
    QTest::newRow("no command") << "Foo(1,";
  }

  void noCallTipOutsideCommands() {
    QFETCH(QString, typed);
    QTest::keyClicks(m_editor.get(), typed);
    QVERIFY(!m_editor->isCallTipActive());
    QCOMPARE(m_tips->shownText(), QString());
  }
};

// Supplies a main that creates the QApplication, which must exist before a widget is built.
QTEST_MAIN(CompletionTest)
#include "completion_test.moc"
