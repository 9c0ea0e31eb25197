// The Compile command off the window's thread, in the editor as assembled: the window stays live
// while the largest program compiles, text typed meanwhile waits for the next compile, a
// further request waits for the running one, and an end during a compile leaves whole build
// files. Real temporary folders and the real application throughout.

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "CompileWait.h"
#include "ScriptedPrompts.h"
#include "listings/CompileCommand.h"
#include "serial/LocaleTexts.h"
#include "shell/app/Application.h"
#include "shell/compiling/CompileController.h"
#include "shell/window/MainWindow.h"
#include "shell/window/ProgramDocument.h"
#include "shell/window/ReportPane.h"
#include "tests/support/WellFormedLargestProgram.h"

using namespace qx::shell;
using qx::shell::test::compileAndWait;
using qx::shell::test::Compiled;
using qx::shell::test::waitForCompile;

namespace {

std::string readBytes(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string largestProgramText() {
  std::string text;
  for (const std::string& line : qx::test::wellFormedLargestProgram()) text += line + "\r\n";
  return text;
}

}  // namespace

class CompileControllerTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Application> start(const QTemporaryDir& dir) {
    StoragePaths paths;
    paths.configFile = dir.filePath(QStringLiteral("config.ini"));
    paths.buildFolder = dir.filePath(QStringLiteral("build"));
    return std::make_unique<Application>(paths, std::make_unique<test::ScriptedPrompts>());
  }

  // A named program, so that the save before each compile asks nothing.
  static QString openProgram(Application& editor, const QTemporaryDir& dir,
                             const std::string& text) {
    const QString file = dir.filePath(QStringLiteral("program.txt"));
    std::ofstream(file.toStdString(), std::ios::binary) << text;
    if (!editor.window().document().openFile(file)) return {};
    return file;
  }

 private slots:
  void theWindowStaysLiveWhileTheLargestProgramCompiles() {
    QTemporaryDir dir;
    auto editor = start(dir);
    QVERIFY(!openProgram(*editor, dir, largestProgramText()).isEmpty());
    MainWindow& window = editor->window();
    window.report()->appendLine(QStringLiteral("before"));
    CompileController& compiling = editor->compiling();
    QSignalSpy finished(&compiling, &CompileController::finished);

    compiling.compile();
    // The command returned at once: the report is the old one, the compile still runs.
    QVERIFY(compiling.isRunning());
    QCOMPARE(window.report()->lines(), QStringList{QStringLiteral("before")});
    QCOMPARE(window.statusText(StatusPanel::Message), QStringLiteral("Compile program..."));
    bool servedWhileCompiling = false;
    QTimer::singleShot(0, &window,
                       [&] { servedWhileCompiling = compiling.isRunning() && finished.isEmpty(); });

    QCOMPARE(waitForCompile(finished), Compiled::Clean);
    QVERIFY(servedWhileCompiling);
    QVERIFY(!compiling.isRunning());
    QCOMPARE(window.report()->lines().last(), QStringLiteral("Compilation completed - SUCCESS"));
    QVERIFY(window.report()->lines().contains(QStringLiteral("    Program lines:         16017")));
    // The bar ran over the program's lines and is back at rest.
    QCOMPARE(window.progressBar()->maximum(), 16017);
    QCOMPARE(window.progressBar()->value(), 0);
    QCOMPARE(window.modulePreview(15)->lines(), 1000);
    QCOMPARE(editor->program().errorCount, 0u);
  }

  // The compile works on the text as it stood when asked; typing meanwhile changes nothing of
  // its result, and the next compile takes it.
  void textTypedDuringACompileWaitsForTheNext() {
    QTemporaryDir dir;
    auto editor = start(dir);
    const QString file = openProgram(*editor, dir, "Stop(0)\r\n");
    QVERIFY(!file.isEmpty());
    MainWindow& window = editor->window();
    CompileController& compiling = editor->compiling();
    QSignalSpy finished(&compiling, &CompileController::finished);

    compiling.compile();
    window.programEditor()->setText(QStringLiteral("Stop(0)\nStop(1)\nSetVmax(1,9999)"));
    QCOMPARE(waitForCompile(finished), Compiled::Clean);
    QCOMPARE(window.report()->lines().last(), QStringLiteral("Compilation completed - SUCCESS"));
    QCOMPARE(window.modulePreview(0)->text(), QStringLiteral("Stop(0)"));
    QCOMPARE(window.modulePreview(1)->text(), QString());
    QVERIFY(compiling.errorMarks().empty());
    QCOMPARE(window.programEditor()->text(), QStringLiteral("Stop(0)\nStop(1)\nSetVmax(1,9999)"));
    QCOMPARE(readBytes(file), std::string("Stop(0)\r\n"));

    QCOMPARE(compileAndWait(compiling), Compiled::WithErrors);
    QCOMPARE(window.modulePreview(1)->text(), QStringLiteral("Stop(1)"));
    QCOMPARE(compiling.errorMarks().size(), std::size_t{1});
    QCOMPARE(compiling.errorMarks()[0].first, 3);
    QCOMPARE(readBytes(file), std::string("Stop(0)\r\nStop(1)\r\nSetVmax(1,9999)"));
  }

  // F9 (or F5) while a compile runs: one more compile follows, of the text as it stands when
  // the running one ends, and everyone who asked hears its result.
  void requestsDuringACompileShareOneCompileAfterIt() {
    QTemporaryDir dir;
    auto editor = start(dir);
    QVERIFY(!openProgram(*editor, dir, largestProgramText()).isEmpty());
    MainWindow& window = editor->window();
    CompileController& compiling = editor->compiling();
    QSignalSpy started(&compiling, &CompileController::started);
    QSignalSpy finished(&compiling, &CompileController::finished);
    QList<bool> told;
    const auto tell = [&told](bool clean) { told.append(clean); };

    compiling.compile(tell);
    QCOMPARE(started.size(), 1);
    window.programEditor()->append(QStringLiteral("SetVmax(1,9999)"));
    window.actions().compile->trigger();
    compiling.compile(tell);
    QVERIFY(compiling.isQueued());
    QCOMPARE(started.size(), 1);

    // The first result is shown, nobody is told yet: they wait for the newer compile.
    QCOMPARE(waitForCompile(finished), Compiled::Clean);
    QVERIFY(told.isEmpty());
    QCOMPARE(started.size(), 2);
    QVERIFY(compiling.isRunning());
    QVERIFY(!compiling.isQueued());

    QCOMPARE(waitForCompile(finished), Compiled::WithErrors);
    QCOMPARE(told, (QList<bool>{false, false}));
    QVERIFY(!compiling.isRunning());
    QVERIFY(!compiling.isQueued());
    QCOMPARE(started.size(), 2);
    QCOMPARE(window.report()->lines().last(), QStringLiteral("Compilation completed - ERROR"));
    QCOMPARE(compiling.errorMarks().size(), std::size_t{1});
    QCOMPARE(compiling.errorMarks()[0].first, 16017);
  }

  // F5's download waits for its compile; once the window has closed, nothing follows it.
  void aCompileEndingAfterTheWindowClosedStartsNothing() {
    QTemporaryDir dir;
    auto editor = start(dir);
    QVERIFY(!openProgram(*editor, dir, "Stop(0)\r\n").isEmpty());
    editor->window().show();
    CompileController& compiling = editor->compiling();
    QSignalSpy finished(&compiling, &CompileController::finished);
    int told = 0;
    compiling.compile([&told](bool) { ++told; });
    compiling.compile([&told](bool) { ++told; });
    QVERIFY(editor->window().close());
    QCOMPARE(waitForCompile(finished), Compiled::Clean);
    QVERIFY(!compiling.isRunning());
    QCOMPARE(told, 0);
  }

  // Closing the window and ending the editor while the compile runs: nothing crashes, the
  // program stays saved and the build files are whole, as a compile to its end writes them.
  void endingDuringACompileLeavesWholeBuildFiles() {
    QTemporaryDir dir;
    const std::string text = largestProgramText();
    QString file;
    {
      auto editor = start(dir);
      file = openProgram(*editor, dir, text);
      QVERIFY(!file.isEmpty());
      editor->window().show();
      editor->compiling().compile();
      QVERIFY(editor->compiling().isRunning());
      QVERIFY(editor->window().close());
      QVERIFY(editor->compiling().isRunning());
    }
    QCOMPARE(readBytes(file), text);

    QTemporaryDir whole;
    auto program = std::make_unique<qx::CompiledProgram>();
    qx::listings::CompileCommandOptions options;
    options.buildDir = whole.filePath(QStringLiteral("build")).toStdString();
    options.programTable = true;
    options.locale = qx::serial::currentLocaleTexts();
    const auto result = qx::listings::runCompileCommand(*program, text, options);
    QCOMPARE(program->errorCount, 0u);
    const std::string image = readBytes(whole.filePath(QStringLiteral("build/program_data.qxp")));
    QVERIFY(!image.empty());
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("build/program_data.qxp"))), image);
    for (const char* name : {"paramerets.txt", "functions.txt", "program.txt"}) {
      QVERIFY2(QFile(dir.filePath(QStringLiteral("build/") + name)).size() > 0, name);
    }
  }
};

QTEST_MAIN(CompileControllerTest)
#include "compile_controller_test.moc"
