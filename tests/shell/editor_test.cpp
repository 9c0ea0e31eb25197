// The editor assembled: first start, the Compile command's effects in their order, error
// marks, and the settings a run leaves for the next one. Real temporary folders throughout.

#include <Qsci/qsciscintilla.h>

#include <QDir>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>
#include <fstream>

#include "CompileWait.h"
#include "ScriptedPrompts.h"
#include "settings/Options.h"
#include "shell/app/Application.h"
#include "shell/compiling/CompileController.h"
#include "shell/window/MainWindow.h"
#include "shell/window/ProgramDocument.h"
#include "shell/window/ReportPane.h"
#include "tests/settings/CreatedConfig.h"

using namespace qx::shell;
using qx::shell::test::compileAndWait;
using qx::shell::test::Compiled;

namespace {

std::string readBytes(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const QString& path, const std::string& bytes) {
  std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

}  // namespace

class EditorTest : public QObject {
  Q_OBJECT

 private:
  StoragePaths storageIn(const QTemporaryDir& dir) {
    StoragePaths paths;
    paths.configFile = dir.filePath(QStringLiteral("config.ini"));
    paths.buildFolder = dir.filePath(QStringLiteral("build"));
    return paths;
  }

  std::unique_ptr<Application> start(const QTemporaryDir& dir, test::ScriptedPrompts** prompts) {
    auto scripted = std::make_unique<test::ScriptedPrompts>();
    *prompts = scripted.get();
    return std::make_unique<Application>(storageIn(dir), std::move(scripted));
  }

 private slots:
  void firstStartCreatesTheFileAndLoadsNothing() {
    QTemporaryDir dir;
    test::ScriptedPrompts* prompts = nullptr;
    auto editor = start(dir, &prompts);
    QCOMPARE(readBytes(dir.filePath("config.ini")),
             std::string(qx::settings::testing::kCreatedFile));
    QCOMPARE(editor->window().pos(), QPoint(10, 10));
    QCOMPARE(editor->window().document().programFile(), QString());
    QCOMPARE(editor->window().programEditor()->text(), QString());
    QCOMPARE(editor->window().document().autoSaveInterval(), 20 * 60 * 1000);
    QCOMPARE(editor->window().programEditor()->edgeColumn(), 50);
    QCOMPARE(editor->window().moduleSelection(), (std::array<bool, 16>{}));
    QVERIFY(prompts->calls.isEmpty());
  }

  void compileRunsItsStepsInOrder() {
    QTemporaryDir dir;
    test::ScriptedPrompts* prompts = nullptr;
    auto editor = start(dir, &prompts);
    MainWindow& window = editor->window();
    const QString file = dir.filePath("program.txt");
    writeBytes(file, "#v=2\r\nStop(1)\r\nWaitTime(1,v)\r\n");
    QVERIFY(window.document().openFile(file));
    window.programEditor()->append(QStringLiteral("SetVmax(1,9999)\r\nJump(1,NOPE)"));

    QCOMPARE(compileAndWait(editor->compiling()), Compiled::WithErrors);

    QCOMPARE(window.statusText(StatusPanel::Message), QStringLiteral("Compile program..."));
    const QStringList report = window.report()->lines();
    QVERIFY(report.first().startsWith(QStringLiteral("Compilation started: ")));
    QCOMPARE(report.last(), QStringLiteral("Compilation completed - ERROR"));
    QVERIFY(report.contains(QStringLiteral("[Error - line: 4][57]  ")));
    QVERIFY(report.contains(QStringLiteral("[Error - line: 0][54]  ")));
    // The refused SetVmax is not stored; the jump is, with its missing label.
    QCOMPARE(window.modulePreview(1)->text(),
             QStringLiteral("Stop(1)\nWaitTime(1; 2)\nJump(1; NOPE)"));
    QCOMPARE(window.variablesPreview()->text(), QStringLiteral("# v = 2"));
    QCOMPARE(window.progressBar()->value(), 0);
    // The default settings write every build file; save-before-compile saved the new lines.
    for (const char* name :
         {"paramerets.txt", "functions.txt", "program.txt", "program_data.qxp"}) {
      QVERIFY2(QFile::exists(dir.filePath(QStringLiteral("build/") + name)), name);
    }
    QVERIFY(readBytes(file).find("SetVmax(1,9999)") != std::string::npos);

    // Each error marks its own line with the words qx compile prints.
    const auto& marks = editor->compiling().errorMarks();
    QCOMPARE(marks.size(), std::size_t{2});
    QCOMPARE(marks[0], std::make_pair(4, QStringLiteral("error 57: value out of range")));
    QCOMPARE(marks[1],
             std::make_pair(
                 5, QStringLiteral("error 54: jump target \"NOPE\" not defined in the module")));
    QCOMPARE(window.programEditor()->markersAtLine(3) != 0, true);
    QCOMPARE(window.programEditor()->markersAtLine(0), 0u);

    // Hovering over an error's dot in the margin, as over its line's text, shows the message.
    QsciScintilla* program = window.programEditor();
    program->setFirstVisibleLine(0);
    const int y = static_cast<int>(program->SendScintilla(
        QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, program->positionFromLineIndex(3, 0)));
    const int marginsWidth = program->marginWidth(0) + program->marginWidth(1);
    for (const QPoint at : {QPoint(marginsWidth - 5, y + 4), QPoint(marginsWidth + 10, y + 4)}) {
      QToolTip::hideText();
      QHelpEvent hover(QEvent::ToolTip, at, program->viewport()->mapToGlobal(at));
      QCoreApplication::sendEvent(program->viewport(), &hover);
      QCOMPARE(QToolTip::text(), QStringLiteral("error 57: value out of range"));
    }

    // The report's error lines lead to their program lines.
    CompileController& compiling = editor->compiling();
    QVERIFY(compiling.goToReportLine(
        static_cast<int>(report.indexOf(QStringLiteral("[Error - line: 4][57]  ")))));
    int line = -1, index = -1;
    window.programEditor()->getCursorPosition(&line, &index);
    QCOMPARE(line, 3);
    QVERIFY(compiling.goToReportLine(
        static_cast<int>(report.indexOf(QStringLiteral("[Error - line: 0][54]  ")))));
    window.programEditor()->getCursorPosition(&line, &index);
    QCOMPARE(line, 4);
    QVERIFY(!compiling.goToReportLine(
        static_cast<int>(report.indexOf(QStringLiteral("Compilation:")))));
    // A report pane refilled since tells no error of the compile.
    window.report()->clearLines();
    for (int i = 0; i < report.size(); ++i) window.report()->appendLine(QStringLiteral("other"));
    QVERIFY(!compiling.goToReportLine(
        static_cast<int>(report.indexOf(QStringLiteral("[Error - line: 4][57]  ")))));

    // A clean compile removes the marks.
    window.programEditor()->setText(QStringLiteral("Stop(0)"));
    QCOMPARE(compileAndWait(compiling), Compiled::Clean);
    QVERIFY(compiling.errorMarks().empty());
    QCOMPARE(window.programEditor()->markersAtLine(3), 0u);
  }

  void aRunLeavesPlaceBoxesAndProgramForTheNext() {
    QTemporaryDir dir;
    const QString file = dir.filePath("kept.txt");
    writeBytes(file, "Stop(2)\r\n");
    {
      test::ScriptedPrompts* prompts = nullptr;
      auto editor = start(dir, &prompts);
      QVERIFY(editor->window().document().openFile(file));
      std::array<bool, 16> boxes{};
      boxes[2] = boxes[15] = true;
      editor->window().setModuleSelection(boxes);
      editor->window().move(40, 30);
    }
    const std::string stored = readBytes(dir.filePath("config.ini"));
    QVERIFY(stored.find("ProgQx2=1") != std::string::npos);
    QVERIFY(stored.find("Top=30") != std::string::npos);
    QVERIFY(stored.find("Left=40") != std::string::npos);
    QVERIFY(stored.find("AutoLoadFile=" + file.toStdString()) != std::string::npos);

    test::ScriptedPrompts* prompts = nullptr;
    auto again = start(dir, &prompts);
    QCOMPARE(again->window().pos(), QPoint(40, 30));
    QVERIFY(again->window().moduleSelection()[15]);
    QCOMPARE(again->window().document().programFile(), file);
    QCOMPARE(again->window().programEditor()->text(), QStringLiteral("Stop(2)\n"));
  }

  void aPlaceOffTheScreensComesBackOnOneAndIsStoredSo() {
    QTemporaryDir dir;
    writeBytes(dir.filePath("config.ini"), "[Options]\r\nTop=-5000\r\nLeft=99999\r\n");
    QPoint placed;
    {
      test::ScriptedPrompts* prompts = nullptr;
      auto editor = start(dir, &prompts);
      placed = editor->window().pos();
      const QRect titleBar(placed, QSize(editor->window().frameGeometry().width(), 30));
      const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
      QVERIFY2(screen.contains(titleBar.topLeft()) && titleBar.intersected(screen).width() >= 100,
               qPrintable(QStringLiteral("placed at %1,%2").arg(placed.x()).arg(placed.y())));
    }
    const std::string stored = readBytes(dir.filePath("config.ini"));
    QVERIFY(stored.find("Top=" + std::to_string(placed.y()) + "\r\n") != std::string::npos);
    QVERIFY(stored.find("Left=" + std::to_string(placed.x()) + "\r\n") != std::string::npos);
  }

  void anEmptyProgramLeavesAnEmptyBarNotABusyOne() {
    QTemporaryDir dir;
    test::ScriptedPrompts* prompts = nullptr;
    auto editor = start(dir, &prompts);
    QCOMPARE(compileAndWait(editor->compiling()), Compiled::Clean);
    const QProgressBar* bar = editor->window().progressBar();
    // A range of 0..0 is the busy animation.
    QVERIFY(bar->maximum() > bar->minimum());
    QCOMPARE(bar->value(), 0);
  }

  void theReportShowsItsFirstErrorAfterACompile() {
    QTemporaryDir dir;
    test::ScriptedPrompts* prompts = nullptr;
    auto editor = start(dir, &prompts);
    MainWindow& window = editor->window();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList program;
    for (int i = 0; i < 60; ++i) program.append(QStringLiteral("SetVmax(1,9999)"));
    window.programEditor()->setText(program.join('\n'));
    QCOMPARE(compileAndWait(editor->compiling()), Compiled::WithErrors);

    ReportPane* report = window.report();
    QVERIFY(report->verticalScrollBar()->maximum() > 0);
    QTextBlock first = report->document()->begin();
    while (first.isValid() && !first.text().startsWith(QStringLiteral("[Error - line: 1]"))) {
      first = first.next();
    }
    QVERIFY(first.isValid());
    const QRect line = report->cursorRect(QTextCursor(first));
    QVERIFY2(report->viewport()->rect().contains(line),
             qPrintable(QStringLiteral("first error at y %1").arg(line.y())));
  }

  void aBuildFileNotWrittenIsNamedInTheStatusBar() {
    QTemporaryDir dir;
    test::ScriptedPrompts* prompts = nullptr;
    auto editor = start(dir, &prompts);
    writeBytes(dir.filePath("build"), "a file where the build folder belongs");
    editor->window().programEditor()->setText(QStringLiteral("Stop(0)"));
    QCOMPARE(compileAndWait(editor->compiling()), Compiled::Clean);
    QCOMPARE(editor->window().statusText(StatusPanel::Message),
             QStringLiteral("Build files not written: paramerets.txt, functions.txt, program.txt, "
                            "program_data.qxp (Not a directory)"));
    QCOMPARE(editor->window().report()->lines().last(),
             QStringLiteral("Compilation completed - SUCCESS"));
  }

  void aSettingsFileThatCannotBeWrittenIsReportedAndTheEditorGoesOn() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("config.ini")));  // a folder in its place
    test::ScriptedPrompts* prompts = nullptr;
    auto editor = start(dir, &prompts);
    QVERIFY(prompts->kinds().contains(QStringLiteral("error")));
    QVERIFY(prompts->calls.first().text.startsWith(QStringLiteral("Unable to write to ")));
    QCOMPARE(compileAndWait(editor->compiling()), Compiled::Clean);  // an empty program compiles
  }
};

QTEST_MAIN(EditorTest)
#include "editor_test.moc"
