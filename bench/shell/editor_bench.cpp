// A timed run of what a user waits for with the largest program (16 016 lines): open the file,
// then compile it with every build file switched on, fill the sixteen preview pages and the
// variables page. It prints the time of each step and the longest gap the event loop saw while
// each ran; the compile runs on a thread of its own, so the loop should hardly stand still.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "shell/app/Application.h"
#include "shell/compiling/CompileController.h"
#include "shell/compiling/CompileController.h"
#include "shell/window/MainWindow.h"
#include "shell/window/ProgramDocument.h"

namespace {

QByteArray largestProgram() {
  static const char* const kForms[] = {"SetVmax(%1,speed)",     "SetAmax(%1,2500.25)",
                                       "SetXdest(%1,123456.5)", "WaitTime(%1,delay)",
                                       "SetVal(%1,mem_1,5)",    "JumpVal(%1,L%2,mem_1,5)",
                                       "SetOut(%1,2,on)",       "WaitInput(%1,1,off)",
                                       "SendMsg(%1,GO)",        "Interrupt(%1,L%2,1,rising)"};
  QByteArray text = "% largest program\r\n#speed=1200.5\r\n#delay=250*4\r\n";
  // With the empty line after the last break: 16 016 lines.
  for (int i = 0; i < 12; ++i) text += "% filler comment line\r\n";
  for (int index = 0; index < 1000; ++index) {
    for (int module = 0; module < 16; ++module) {
      QString line =
          index == 0 ? QStringLiteral("Label(%1,L%2)") : QString::fromLatin1(kForms[index % 10]);
      line.replace(QStringLiteral("%1"), QString::number(module));
      line.replace(QStringLiteral("%2"), QString::number(module));
      text += line.toLatin1() + "\r\n";
    }
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication application(argc, argv);
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("largest.txt"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(largestProgram()) < 0) return 2;
  file.close();

  qx::shell::StoragePaths storage;
  storage.configFile = folder.filePath(QStringLiteral("config.ini"));
  storage.buildFolder = folder.filePath(QStringLiteral("build"));
  qx::shell::Application editor(storage);
  editor.window().show();

  // A 5 ms heartbeat: the longest gap between its ticks is the longest stall of the loop.
  QElapsedTimer sinceBeat;
  qint64 longestGap = 0;
  QTimer heartbeat;
  QObject::connect(&heartbeat, &QTimer::timeout,
                   [&] { longestGap = std::max(longestGap, sinceBeat.restart()); });

  qint64 openMs = 0, compileMs = 0, openGap = 0, compileGap = 0;
  bool clean = false;
  QElapsedTimer clock;
  // The compile runs on its own thread: its time ends when its result is shown.
  QObject::connect(&editor.compiling(), &qx::shell::CompileController::finished,
                   [&](bool compiledClean) {
                     clean = compiledClean;
                     compileMs = clock.elapsed();
                     // What the result's showing left for the loop is counted too.
                     QTimer::singleShot(50, [&] {
                       compileGap = longestGap;
                       application.quit();
                     });
                   });
  QTimer::singleShot(200, [&] {
    clock.start();
    longestGap = 0;
    sinceBeat.start();
    heartbeat.start(5);
    QTimer::singleShot(0, [&] {
      editor.window().document().openFile(path);
      openMs = clock.elapsed();
      // The user compiles after the file has opened: the loop runs in between.
      QTimer::singleShot(100, [&] {
        openGap = longestGap;
        longestGap = 0;
        clock.restart();
        editor.compiling().compile();
      });
    });
  });
  application.exec();
  std::printf("lines: %lld\n",
              static_cast<long long>(editor.window().document().programLines().size()));
  std::printf("open: %lld ms\ncompile, report, pages, build files: %lld ms\ntotal: %lld ms\n",
              static_cast<long long>(openMs), static_cast<long long>(compileMs),
              static_cast<long long>(openMs + compileMs));
  std::printf("longest event-loop gap: %lld ms (opening %lld ms, compiling %lld ms)\n",
              static_cast<long long>(std::max(openGap, compileGap)),
              static_cast<long long>(openGap), static_cast<long long>(compileGap));
  std::printf("compile clean: %s\n", clean ? "yes" : "no");
  return clean ? 0 : 1;
}
