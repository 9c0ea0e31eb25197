// Auto-save of a program that has no name yet: it never opens a dialog (the keystrokes typed
// meanwhile would become a file name); the text goes to a recovery file beside the build folder,
// which the next start offers back and which goes once the program is saved under a name.

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "ScriptedPrompts.h"
#include "shell/app/Application.h"
#include "shell/window/MainWindow.h"
#include "shell/window/ProgramDocument.h"

using namespace qx::shell;
using qx::shell::test::ScriptedPrompts;

namespace {

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

class RecoveryTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> m_folder;
  ScriptedPrompts* m_prompts = nullptr;
  std::unique_ptr<Application> m_application;

  // A start of the editor in the test's folder, its dialogs answered by the test.
  void start() {
    StoragePaths storage;
    storage.configFile = m_folder->filePath("config.ini");
    storage.buildFolder = m_folder->filePath("build");
    auto prompts = std::make_unique<ScriptedPrompts>();
    m_prompts = prompts.get();
    m_application = std::make_unique<Application>(storage, std::move(prompts));
    m_application->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_application->window()));
  }
  ProgramDocument& document() { return m_application->window().document(); }
  QsciScintilla* editor() { return m_application->window().programEditor(); }
  QString recoveryFile() const { return m_folder->filePath("recovery.txt"); }

  // Types into the program editor as a user does, then lets auto-save tick.
  void typeAndTick(const QString& text) {
    m_application->window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_application->window()));
    editor()->setFocus();
    QTest::keyClicks(editor(), text);
    document().autoSaveTick();
  }

 private slots:
  void init() {
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    start();
  }

  void cleanup() {
    QCOMPARE(m_prompts->unexpected, 0);
    // Not closed: the window goes as if the editor had been killed.
    m_application.reset();
    m_folder.reset();
  }

  void untitledProgramGoesToTheRecoveryFileWithoutADialog() {
    QVERIFY(document().autoSaveActive());
    QCOMPARE(document().recoveryFile(), recoveryFile());
    typeAndTick("SetVmax(1,2)");
    QCOMPARE(m_prompts->calls.size(), 0);
    QCOMPARE(readFile(recoveryFile()), QByteArray("SetVmax(1,2)"));
    // The next keystrokes reach the program, not a file name.
    QTest::keyClick(editor(), Qt::Key_Return);
    QTest::keyClicks(editor(), "Stop(9)");
    document().autoSaveTick();
    QCOMPARE(editor()->text(), QString("SetVmax(1,2)\nStop(9)"));
    QCOMPARE(readFile(recoveryFile()), QByteArray("SetVmax(1,2)\r\nStop(9)"));
    QCOMPARE(document().programFile(), QString());
    QCOMPARE(m_prompts->calls.size(), 0);
    QVERIFY(!QFile::exists(m_folder->filePath("Stop(9).txt")));
  }

  void nextStartOffersItBackUntilItHasAName() {
    typeAndTick("SetVmax(1,2)");
    m_application.reset();

    start();
    m_prompts->answers = {Answer::Yes};
    QVERIFY(document().offerRecoveredProgram());
    QCOMPARE(m_prompts->kinds(), QStringList{"ask"});
    QCOMPARE(editor()->text(), QString("SetVmax(1,2)"));
    QCOMPARE(document().programFile(), QString());
    QVERIFY(document().hasUnsavedChanges());
    QVERIFY(QFile::exists(recoveryFile()));

    const QString named = m_folder->filePath("named.txt");
    m_prompts->savePaths = {named};
    QVERIFY(document().save());
    QCOMPARE(readFile(named), QByteArray("SetVmax(1,2)"));
    QVERIFY(!QFile::exists(recoveryFile()));
    // A named program is auto-saved into its own file.
    QTest::keyClicks(editor(), "X");
    document().autoSaveTick();
    QCOMPARE(readFile(named), editor()->text().toLatin1());
    QVERIFY(readFile(named).contains("X"));
    QVERIFY(!QFile::exists(recoveryFile()));
  }

  void declinedOrEmptyIsForgotten() {
    typeAndTick("Stop(1)");
    m_application.reset();
    start();
    m_prompts->answers = {Answer::No};
    QVERIFY(!document().offerRecoveredProgram());
    QVERIFY(!QFile::exists(recoveryFile()));
    QCOMPARE(editor()->text(), QString());
    // Nothing kept, nothing offered.
    QVERIFY(!document().offerRecoveredProgram());

    typeAndTick("Stop(2)");
    QVERIFY(QFile::exists(recoveryFile()));
    editor()->setText(QString());
    document().autoSaveTick();
    QVERIFY(!QFile::exists(recoveryFile()));
  }
};

QTEST_MAIN(RecoveryTest)
#include "recovery_test.moc"
