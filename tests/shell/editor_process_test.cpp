// The editor as a real process (build/shell/qxeditor, offscreen, in a temporary portable copy so
// that config.ini is the test's): SIGTERM and SIGHUP end it at once with exit status 0 and the
// settings of a shutdown stored (Top and Left, which only a shutdown writes; the program named
// on the command line as AutoLoadFile), and a signal while the start-up question about kept text
// stands leaves that text for the next start. The child starts with the signals blocked, so a
// signal sent before the editor watches them waits instead of killing it: the editor unblocks
// what it watches.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "shell/window/RecoveryFile.h"

using namespace qx::shell;

namespace {

constexpr int kStartMs = 30000;
constexpr int kEndMs = 30000;

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString configValue(const QByteArray& config, const QString& key) {
  for (const QByteArray& line : config.split('\n')) {
    const QString text = QString::fromUtf8(line).trimmed();
    if (text.startsWith(key + QLatin1Char('='))) return text.mid(key.size() + 1);
  }
  return QStringLiteral("<none>");
}

}  // namespace

class EditorProcessTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_folder;
  QString m_editor;

  // Starts the copy with `arguments`; the signals the editor watches are blocked until it does.
  void start(QProcess& process, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setChildProcessModifier([] {
      sigset_t blocked;
      sigemptyset(&blocked);
      sigaddset(&blocked, SIGTERM);
      sigaddset(&blocked, SIGHUP);
      sigprocmask(SIG_BLOCK, &blocked, nullptr);
    });
    process.start(m_editor, arguments);
    QVERIFY2(process.waitForStarted(kStartMs), qPrintable(process.errorString()));
  }

  void endWith(QProcess& process, int signalNumber) {
    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signalNumber), 0);
    QVERIFY(process.waitForFinished(kEndMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
  }

 private slots:
  void initTestCase() {
    QVERIFY(m_folder.isValid());
    // Beside this copy, config.ini and the build folder are the test's own.
    m_editor = m_folder.filePath("qxeditor");
    QVERIFY(QFile::copy(QStringLiteral(QX_EDITOR_BINARY), m_editor));
    QVERIFY(QFile::setPermissions(m_editor, QFile::permissions(m_editor) | QFile::ExeOwner));
  }

  void init() {
    for (const char* name : {"config.ini", "recovery.txt", "recovery.ini"}) {
      QFile::remove(m_folder.filePath(name));
    }
  }

  void signalStoresTheShutdownSettings_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
  }

  void signalStoresTheShutdownSettings() {
    QFETCH(int, signalNumber);
    const QString program = m_folder.filePath("conveyor.txt");
    QVERIFY(QFile::copy(QStringLiteral(QX_SOURCE_DIR "/examples/conveyor.txt"), program) ||
            QFile::exists(program));
    QProcess editor;
    start(editor, {program});
    endWith(editor, signalNumber);
    const QByteArray config = readFile(m_folder.filePath("config.ini"));
    QVERIFY2(configValue(config, "Top") != "<none>", config.constData());
    QVERIFY2(configValue(config, "Left") != "<none>", config.constData());
    QCOMPARE(configValue(config, "AutoLoadFile"), program);
    QCOMPARE(configValue(config, "ProgQx0"), QStringLiteral("0"));
    QVERIFY(!QFile::exists(m_folder.filePath("recovery.txt")));
  }

  void signalDuringTheRecoveryQuestionKeepsTheText() {
    const QString recovery = m_folder.filePath("recovery.txt");
    const QString program = m_folder.filePath("lift.txt");
    QVERIFY(writeRecovery(recovery, {"SetVmax(1,2)", "End(1)"}, {}, program).isEmpty());
    const QByteArray text = readFile(recovery);
    const QByteArray note = readFile(recoveryNoteOf(recovery));
    QProcess editor;
    start(editor, {});
    endWith(editor, SIGTERM);
    QCOMPARE(readFile(recovery), text);
    QCOMPARE(readFile(recoveryNoteOf(recovery)), note);
    QVERIFY(configValue(readFile(m_folder.filePath("config.ini")), "Top") != "<none>");
  }
};

QTEST_MAIN(EditorProcessTest)
#include "editor_process_test.moc"
