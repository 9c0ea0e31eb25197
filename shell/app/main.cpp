// qxeditor: starts the application with its windows in their order and runs the event loop.

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "shell/app/Application.h"
#include "shell/app/TerminationRequests.h"
#include "shell/installation/StoragePaths.h"
#include "shell/window/MainWindow.h"
#include "shell/window/ProgramDocument.h"
#include "shell/window/Prompts.h"

namespace {

void showException(const char* what) {
  QMessageBox::critical(nullptr, qx::shell::applicationCaption(), QString::fromLocal8Bit(what));
}

// A handler that throws shows the error and leaves the window open.
class EditorApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      showException(error.what());
    } catch (...) {
      showException("Unknown error");
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  EditorApplication application(argc, argv);
  application.setApplicationName(qx::shell::applicationCaption());
  // Watched from the start; a request is served once the event loop runs.
  const std::unique_ptr<qx::shell::TerminationRequests> requests =
      qx::shell::watchTerminationRequests();
  try {
    qx::shell::Application editor(qx::shell::locateStorage());
    qx::shell::MainWindow& window = editor.window();
    // exit() rather than quit(): a request may come while a dialog of the start-up runs, before
    // exec(), and every loop is to end.
    editor.endOn(*requests, [] { QCoreApplication::exit(0); });
    window.show();

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) window.document().openFile(arguments.at(1));
    // The text the last run kept, once the window is there.
    if (!editor.endRequested()) window.document().offerRecoveredProgram();
    // A request served in a dialog above quit no loop yet.
    if (editor.endRequested()) return 0;
    return application.exec();
  } catch (const std::exception& error) {
    showException(error.what());
  }
  return 1;
}
