// The editor told to end from outside (SIGTERM, SIGHUP, SIGINT through the real signal watcher,
// the desktop's session ending) closes as Exit does without asking: the settings of a shutdown
// are stored, the link goes down, and the unsaved text of any program is in the recovery file
// with the file it belongs to, which the next start offers back. The recovery file follows the
// text a few seconds after typing stops, whatever the auto-save interval.

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#include "ScriptedPrompts.h"
#include "shell/app/Application.h"
#include "shell/app/TerminationRequests.h"
#include "shell/device/DeviceWindows.h"
#include "shell/window/MainWindow.h"
#include "shell/window/ProgramDocument.h"
#include "shell/window/RecoveryFile.h"

using namespace qx::shell;
using qx::Result;
using qx::shell::test::ScriptedPrompts;

namespace {

constexpr int kRecoveryWaitMs = 20000;

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// The value of `key` in config.ini's text; "<none>" when the key is not there.
QString configValue(const QByteArray& config, const QString& key) {
  for (const QByteArray& line : config.split('\n')) {
    const QString text = QString::fromUtf8(line).trimmed();
    if (text.startsWith(key + QLatin1Char('='))) return text.mid(key.size() + 1);
  }
  return QStringLiteral("<none>");
}

}  // namespace

class ShutdownTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> m_folder;
  ScriptedPrompts* m_prompts = nullptr;
  std::unique_ptr<Application> m_application;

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
  MainWindow& window() { return m_application->window(); }
  ProgramDocument& document() { return window().document(); }
  QsciScintilla* editor() { return window().programEditor(); }
  QString recoveryFile() const { return m_folder->filePath("recovery.txt"); }
  QString config() const { return m_folder->filePath("config.ini"); }

  void typeAtTheEnd(const QString& text) {
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    editor()->setFocus();
    QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor(), text);
  }

 private slots:
  void init() {
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    start();
  }

  void cleanup() {
    QCOMPARE(m_prompts->unexpected, 0);
    m_application.reset();
    m_folder.reset();
  }

  void signalEndsTheEditorAsExitDoesWithoutAsking_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
#ifdef SIGHUP
    QTest::newRow("SIGHUP") << SIGHUP;
#endif
    QTest::newRow("SIGINT") << SIGINT;
  }

  void signalEndsTheEditorAsExitDoesWithoutAsking() {
    QFETCH(int, signalNumber);
#if !(defined(__unix__) || defined(__APPLE__))
    QSKIP("no watcher of this platform's requests yet");
#endif
    const QString program = m_folder->filePath("lift.txt");
    writeFile(program, "SetVmax(1,2)\r\nStop(1)");
    QVERIFY(document().openFile(program));
    for (const int module : {0, 3, 7})
      QTest::mouseClick(window().moduleBox(module), Qt::LeftButton);
    window().move(140, 95);
    QTRY_COMPARE(window().pos(), QPoint(140, 95));
    typeAtTheEnd(QString());
    QTest::keyClick(editor(), Qt::Key_Return);
    QTest::keyClicks(editor(), "End(1)");
    const QByteArray configBefore = readFile(config());
    QCOMPARE(configValue(configBefore, "Top"), QStringLiteral("<none>"));

    const std::unique_ptr<TerminationRequests> requests = watchTerminationRequests();
    int quits = 0;
    m_application->endOn(*requests, [&quits] { ++quits; });
    QVERIFY(!m_application->endRequested());
    std::raise(signalNumber);
    QTRY_COMPARE(quits, 1);
    QVERIFY(m_application->endRequested());
    QCOMPARE(m_prompts->calls.size(), 0);  // nothing was asked

    // Stored now, before the windows go.
    const QByteArray stored = readFile(config());
    QCOMPARE(configValue(stored, "Top"), QString::number(window().y()));
    QCOMPARE(configValue(stored, "Left"), QString::number(window().x()));
    QCOMPARE(configValue(stored, "Top"), QStringLiteral("95"));
    QCOMPARE(configValue(stored, "Left"), QStringLiteral("140"));
    for (int module = 0; module < qx::kModuleCount; ++module) {
      const bool ticked = module == 0 || module == 3 || module == 7;
      QCOMPARE(configValue(stored, QStringLiteral("ProgQx%1").arg(module)),
               ticked ? QStringLiteral("1") : QStringLiteral("0"));
    }
    QCOMPARE(configValue(stored, "AutoLoadFile"), program);
    QVERIFY(!m_application->devices().link().isConnected());
    // The program's file is as the user last saved it; the typed line is in the recovery file.
    QCOMPARE(readFile(program), QByteArray("SetVmax(1,2)\r\nStop(1)"));
    QCOMPARE(readFile(recoveryFile()), QByteArray("SetVmax(1,2)\r\nStop(1)\r\nEnd(1)"));
    const Result<RecoveredProgram> kept = readRecovery(recoveryFile());
    QVERIFY(kept.ok());
    QCOMPARE(kept->programFile, program);

    // What the windows do on their way out keeps it.
    m_prompts->answers = {Answer::No};
    window().close();
    m_application.reset();
    QVERIFY(QFile::exists(recoveryFile()));

    // The next start: the window where it was, the boxes, the program, and the text offered.
    start();
    QCOMPARE(window().pos(), QPoint(140, 95));
    QCOMPARE(window().moduleSelection()[3], true);
    QCOMPARE(window().moduleSelection()[1], false);
    QCOMPARE(document().programFile(), program);
    QCOMPARE(editor()->text(), QString("SetVmax(1,2)\nStop(1)"));
    m_prompts->answers = {Answer::Yes};
    QVERIFY(document().offerRecoveredProgram());
    QCOMPARE(m_prompts->calls.size(), 1);
    QVERIFY(m_prompts->calls[0].text.contains(program));
    QCOMPARE(document().programFile(), program);
    QCOMPARE(editor()->text(), QString("SetVmax(1,2)\nStop(1)\nEnd(1)"));
    QVERIFY(document().hasUnsavedChanges());
    QCOMPARE(window().windowTitle(), windowTitleFor(program));

    // Saved: the file has the text, the recovery goes.
    QVERIFY(document().save());
    QCOMPARE(readFile(program), QByteArray("SetVmax(1,2)\r\nStop(1)\r\nEnd(1)"));
    QVERIFY(!QFile::exists(recoveryFile()));
    QVERIFY(!QFile::exists(recoveryNoteOf(recoveryFile())));
  }

  // Not the 20 minutes of auto-save: the text is kept once typing stops, for a named program as
  // for an untitled one, and goes once the text is as saved again.
  // An end without asking asks nothing, even when config.ini can no longer be written, and does
  // not claim to have stored what it could not.
  void endWithoutAskingTellsAFailedStoreOnItsLine() {
    QVERIFY(QFile::remove(config()));
    QVERIFY(QDir().mkpath(config()));  // a folder in its place
    const QString line = m_application->endWithoutAsking(QStringLiteral("SIGTERM"));
    QCOMPARE(m_prompts->calls.size(), 0);
    QCOMPARE(line, "qxeditor: SIGTERM: settings not stored (Unable to write to " + config() + ")");
    QVERIFY(QDir().rmdir(config()));
    m_application.reset();
    start();
    QCOMPARE(m_application->endWithoutAsking(QStringLiteral("SIGHUP")),
             QStringLiteral("qxeditor: SIGHUP: settings stored"));
    QCOMPARE(configValue(readFile(config()), "Top"), QString::number(window().y()));
  }

  void unsavedTextIsKeptSecondsAfterTypingStops() {
    QCOMPARE(document().autoSaveInterval(), 1200000);
    const QString program = m_folder->filePath("named.txt");
    writeFile(program, "Stop(1)");
    QVERIFY(document().openFile(program));
    typeAtTheEnd("X");
    QVERIFY(!QFile::exists(recoveryFile()));  // not on every keystroke
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recoveryFile()), kRecoveryWaitMs);
    QCOMPARE(readFile(recoveryFile()), QByteArray("Stop(1)X"));
    const Result<RecoveredProgram> named = readRecovery(recoveryFile());
    QVERIFY(named.ok());
    QCOMPARE(named->programFile, program);
    QCOMPARE(readFile(program), QByteArray("Stop(1)"));

    QTest::keyClick(editor(), Qt::Key_Backspace);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(recoveryFile()), kRecoveryWaitMs);

    m_prompts->answers = {Answer::No};  // New: the named text is not to be saved
    typeAtTheEnd("Y");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recoveryFile()), kRecoveryWaitMs);
    window().actions().newProgram->trigger();
    QVERIFY(!QFile::exists(recoveryFile()));
    typeAtTheEnd("Stop(2)");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recoveryFile()), kRecoveryWaitMs);
    QCOMPARE(readFile(recoveryFile()), QByteArray("Stop(2)"));
    const Result<RecoveredProgram> untitled = readRecovery(recoveryFile());
    QVERIFY(untitled.ok());
    QCOMPARE(untitled->programFile, QString());
  }

  // The desktop asks to commit data before a logout that may still be cancelled: text and
  // settings are kept, the link and the editor stay.
  void sessionEndKeepsTheWorkAndTheSettings() {
    typeAtTheEnd("Stop(3)");
    QTest::mouseClick(window().moduleBox(5), Qt::LeftButton);
    m_application->keepWorkForSessionEnd();
    QCOMPARE(readFile(recoveryFile()), QByteArray("Stop(3)"));
    QCOMPARE(configValue(readFile(config()), "ProgQx5"), QStringLiteral("1"));
    QVERIFY(!m_application->endRequested());
    QCOMPARE(m_prompts->calls.size(), 0);
    // The session went on: the user saves, and the kept text goes.
    m_prompts->savePaths = {m_folder->filePath("kept.txt")};
    QVERIFY(document().save());
    QVERIFY(!QFile::exists(recoveryFile()));
  }

  // A recovery file an earlier version left (text only, in the program's encoding) is offered
  // as an untitled program; so is a text whose note belongs to another text.
  void olderRecoveryFilesAreOfferedAsUntitled_data() {
    QTest::addColumn<bool>("staleNote");
    QTest::newRow("no note") << false;
    QTest::newRow("a note of another text") << true;
  }

  void olderRecoveryFilesAreOfferedAsUntitled() {
    QFETCH(bool, staleNote);
    m_application.reset();
    if (staleNote) {
      QVERIFY(writeRecovery(recoveryFile(), {"Other"}, {}, m_folder->filePath("other.txt")).ok());
    }
    writeFile(recoveryFile(), "Label(\xb9)\r\nStop(4)");  // "ą" in Windows-1250
    start();
    m_prompts->answers = {Answer::Yes};
    QVERIFY(document().offerRecoveredProgram());
    QCOMPARE(editor()->text(), QString::fromUtf8("Label(ą)\nStop(4)"));
    QCOMPARE(document().programFile(), QString());
    QCOMPARE(window().windowTitle(), windowTitleFor(QString()));
  }

  // Everything deleted from a named program is a change as any other: offered back as such.
  void emptiedNamedProgramComesBackAsUnsaved() {
    const QString program = m_folder->filePath("p.txt");
    writeFile(program, "Stop(1)");
    QVERIFY(writeRecovery(recoveryFile(), {QString()}, {}, program).ok());
    m_application.reset();
    start();
    m_prompts->answers = {Answer::Yes};
    QVERIFY(document().offerRecoveredProgram());
    QCOMPARE(editor()->text(), QString());
    QVERIFY(document().hasUnsavedChanges());
    QVERIFY(QFile::exists(recoveryFile()));
  }

  void declinedRecoveryIsRemovedWithItsNote() {
    const QString program = m_folder->filePath("p.txt");
    writeFile(program, "Stop(1)");
    QVERIFY(writeRecovery(recoveryFile(), {"Stop(1)", "End(1)"}, {}, program).ok());
    m_application.reset();
    start();
    m_prompts->answers = {Answer::No};
    QVERIFY(!document().offerRecoveredProgram());
    QVERIFY(!QFile::exists(recoveryFile()));
    QVERIFY(!QFile::exists(recoveryNoteOf(recoveryFile())));
  }
};

QTEST_MAIN(ShutdownTest)
#include "shutdown_test.moc"
