// qxeditor: starts the application with its windows in their order and runs the event loop.

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "shell/MainWindow.h"
#include "shell/StoragePaths.h"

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
    qx::shell::MainWindow window(qx::shell::locateStorage());
    // FIXME: the options dialog, the transmission preview, the hint panel, the parameter
    // dialog and the change-address window are created here, in this order and hidden, and
    // handed to the window through its set...Window() setters. The options dialog's creation
    // reads config.ini, calls window.autoLoad(AutoLoadFile), window.setAutoSaveInterval(...),
    // window.setRightEdgeColumn(CommentLine) and connects when asked to. Windows declared
    // after `window` are destroyed before it, as shutdown needs.
    window.show();

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) window.openFile(arguments.at(1));
    return application.exec();
  } catch (const std::exception& error) {
    showException(error.what());
  }
  return 1;
}
