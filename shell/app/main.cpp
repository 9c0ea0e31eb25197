// qxeditor: starts the application with its windows in their order and runs the event loop.

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "shell/app/Application.h"
#include "shell/app/StoragePaths.h"
#include "shell/window/MainWindow.h"
#include "shell/window/ProgramDocument.h"

namespace {

void showException(const char* what) {
  QMessageBox::critical(nullptr, QStringLiteral("QX-Rur"), QString::fromLocal8Bit(what));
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
  application.setApplicationName(QStringLiteral("QX-Rur"));
  try {
    qx::shell::Application editor(qx::shell::locateStorage());
    qx::shell::MainWindow& window = editor.window();
    window.show();

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) window.document().openFile(arguments.at(1));
    // What auto-save kept of a program that never got a name, once the window is there.
    window.document().offerRecoveredProgram();
    return application.exec();
  } catch (const std::exception& error) {
    showException(error.what());
  }
  return 1;
}
