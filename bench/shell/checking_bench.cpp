// The editor's program checker on the largest program (16 016 lines), as a user meets it: an
// edit, the pause after typing, the check on its own thread and the marks. It prints how long
// the findings took to show and the longest the event loop stood still meanwhile (what typing
// would wait), for a program without findings and for one with 3168.

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "shell/app/Application.h"
#include "shell/checking/ProgramChecking.h"
#include "shell/window/MainWindow.h"
#include "tests/shell/ScriptedPrompts.h"
#include "tests/support/WellFormedLargestProgram.h"

namespace {

QString programText(bool withFindings) {
  QStringList lines;
  for (const std::string& line : qx::test::wellFormedLargestProgram()) {
    QString text = QString::fromStdString(line);
    // Without its MotorEnable, each module's moves all draw a warning.
    if (withFindings && text.startsWith(QStringLiteral("MotorEnable")))
      text = QStringLiteral("% ") + text;
    lines << text;
  }
  return lines.join(QStringLiteral("\r\n"));
}

struct Measured {
  qint64 shownMs = 0;
  qint64 longestGapMs = 0;
  std::size_t findings = 0;
};

Measured measure(QApplication& application, qx::shell::Application& editor, bool withFindings) {
  QsciScintilla* programEditor = editor.window().programEditor();
  programEditor->setText(programText(withFindings));
  qx::shell::ProgramChecking& checking = editor.checking();
  // Let the check the new text started settle first.
  QObject::connect(&checking, &qx::shell::ProgramChecking::findingsShown, &application,
                   &QApplication::quit, Qt::SingleShotConnection);
  application.exec();

  Measured result;
  QElapsedTimer sinceBeat;
  QTimer heartbeat;
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    result.longestGapMs = std::max(result.longestGapMs, sinceBeat.restart());
  });
  QElapsedTimer clock;
  QTimer::singleShot(0, [&] {
    sinceBeat.start();
    heartbeat.start(1);
    clock.start();
    // One character typed at the end: the pause, then the check.
    programEditor->append(QStringLiteral(" "));
  });
  QObject::connect(
      &checking, &qx::shell::ProgramChecking::findingsShown, &application,
      [&] {
        result.shownMs = clock.elapsed();
        heartbeat.stop();
        application.quit();
      },
      Qt::SingleShotConnection);
  application.exec();
  result.findings = checking.findings().size();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication application(argc, argv);
  QTemporaryDir folder;
  qx::shell::StoragePaths storage;
  storage.configFile = folder.filePath(QStringLiteral("config.ini"));
  storage.buildFolder = folder.filePath(QStringLiteral("build"));
  // The edited program is left unsaved at the end: "No" to the question.
  auto prompts = std::make_unique<qx::shell::test::ScriptedPrompts>();
  prompts->answers = {qx::shell::Answer::No};
  qx::shell::Application editor(storage, std::move(prompts));
  editor.window().show();
  std::printf("typing pause before a check: %d ms\n", qx::shell::ProgramChecking::kTypingPauseMs);
  for (const bool withFindings : {false, true}) {
    const Measured measured = measure(application, editor, withFindings);
    std::printf("%zu findings: shown %lld ms after the edit, longest event-loop gap %lld ms\n",
                measured.findings, static_cast<long long>(measured.shownMs),
                static_cast<long long>(measured.longestGapMs));
  }
  return 0;
}
