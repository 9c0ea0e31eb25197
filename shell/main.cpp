#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName("QX-Rur");
  QMainWindow window;
  window.show();
  return application.exec();
}
