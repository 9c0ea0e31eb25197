// The editor as a real process (build/shell/qxeditor, offscreen, in a temporary portable copy so
// that config.ini is the test's): SIGTERM and SIGHUP end it at once with exit status 0 and the
// settings of a shutdown stored (Top and Left, which only a shutdown writes; the program named
// on the command line as AutoLoadFile), and a signal while the start-up question about kept text
// stands leaves that text for the next start. The child starts with the signals blocked, so a
// signal sent before the editor watches them waits instead of killing it: the editor unblocks
// what it watches. On a real X display (Xvfb and xdotool, which scripts/setup installs) the
// whole way a user takes: ticks, a moved window and a typed line, then SIGTERM and the next start.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "shell/window/RecoveryFile.h"

using namespace qx::shell;
using qx::Result;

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
    QVERIFY(writeRecovery(recovery, {"SetVmax(1,2)", "End(1)"}, {}, program).ok());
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

// The whole way a user takes, on a real X display (Xvfb, driven by xdotool; skipped where either
// is missing): open a named program, tick modules 0, 3 and 7, move the window, type a line,
// SIGTERM; then config.ini and the recovery file, and the next start's question.
class EditorOnDisplayTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_folder;
  QProcess m_server;
  QString m_display;

  QString xdotool(const QStringList& arguments) {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(kStartMs)) return QStringLiteral("<timeout>");
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
  }

  void startEditor(QProcess& process, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(m_folder.filePath("qxeditor"), arguments);
    QVERIFY(process.waitForStarted(kStartMs));
  }

 private slots:
  void initTestCase() {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
        QStandardPaths::findExecutable("xdotool").isEmpty()) {
      QSKIP("needs Xvfb and xdotool");
    }
    QVERIFY(m_folder.isValid());
    QVERIFY(QFile::copy(QStringLiteral(QX_EDITOR_BINARY), m_folder.filePath("qxeditor")));
    // A display number nobody holds: the server writes the one it took.
    m_server.start(QStringLiteral("Xvfb"),
                   {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    QVERIFY(m_server.waitForStarted(kStartMs));
    QTRY_VERIFY_WITH_TIMEOUT(m_server.canReadLine(), kStartMs);
    m_display = QLatin1Char(':') + QString::fromLatin1(m_server.readLine()).trimmed();
  }

  void cleanupTestCase() {
    if (m_server.state() == QProcess::NotRunning) return;
    m_server.terminate();
    m_server.waitForFinished(kEndMs);
  }

  void signalAfterTheUserWorked() {
    const QString program = m_folder.filePath("lift.txt");
    {
      QFile file(program);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("SetVmax(1,2)\r\nStop(1)");
    }
    QProcess editor;
    startEditor(editor, {program});
    const QString window =
        xdotool({"search", "--sync", "--onlyvisible", "--name", "QX editor"}).section('\n', 0, 0);
    QVERIFY2(!window.isEmpty() && window != "<timeout>", qPrintable(window));
    xdotool({"windowmove", "--sync", window, "60", "40"});
    xdotool({"windowfocus", "--sync", window});
    // The module boxes lie at 42 px below the menu bar, 16 px apart in groups of four.
    QMenuBar bar;
    bar.addMenu("&File");
    const int boxY = bar.sizeHint().height() + 42 + 8;
    for (const int x : {224 + 6, 272 + 6, 352 + 6}) {
      xdotool({"mousemove", "--window", window, QString::number(x), QString::number(boxY), "click",
               "1"});
    }
    // A click into the program gives it the keyboard back from the last box; the keys go to
    // the focused window (XTEST), as a keyboard's do.
    xdotool({"mousemove", "--window", window, "300", QString::number(boxY + 200), "click", "1"});
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "ctrl+End", "Return"});
    xdotool({"type", "End(1)"});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_folder.filePath("recovery.txt")), kEndMs);
    QCOMPARE(::kill(static_cast<pid_t>(editor.processId()), SIGTERM), 0);
    QVERIFY(editor.waitForFinished(kEndMs));
    QCOMPARE(editor.exitCode(), 0);

    const QByteArray config = readFile(m_folder.filePath("config.ini"));
    QCOMPARE(configValue(config, "Left"), QStringLiteral("60"));
    QCOMPARE(configValue(config, "Top"), QStringLiteral("40"));
    for (int module = 0; module < 16; ++module) {
      QCOMPARE(
          configValue(config, QStringLiteral("ProgQx%1").arg(module)),
          module == 0 || module == 3 || module == 7 ? QStringLiteral("1") : QStringLiteral("0"));
    }
    QCOMPARE(configValue(config, "AutoLoadFile"), program);
    QCOMPARE(readFile(program), QByteArray("SetVmax(1,2)\r\nStop(1)"));
    QCOMPARE(readFile(m_folder.filePath("recovery.txt")),
             QByteArray("SetVmax(1,2)\r\nStop(1)\r\nEnd(1)"));
    const Result<RecoveredProgram> kept = readRecovery(m_folder.filePath("recovery.txt"));
    QVERIFY(kept.ok());
    QCOMPARE(kept->programFile, program);

    // The next start asks about the kept text, naming its file.
    QProcess next;
    startEditor(next, {});
    const QString question =
        xdotool({"search", "--sync", "--onlyvisible", "--name", "QX-Rur"}).section('\n', 0, 0);
    QVERIFY2(!question.isEmpty() && question != "<timeout>", qPrintable(question));
    QCOMPARE(::kill(static_cast<pid_t>(next.processId()), SIGTERM), 0);
    QVERIFY(next.waitForFinished(kEndMs));
    QVERIFY(QFile::exists(m_folder.filePath("recovery.txt")));
  }
};

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  EditorProcessTest process;
  EditorOnDisplayTest display;
  return QTest::qExec(&process, argc, argv) | QTest::qExec(&display, argc, argv);
}
#include "editor_process_test.moc"
