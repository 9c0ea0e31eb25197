#include <gtest/gtest.h>

#include <QCoreApplication>

// QSerialPort and QProcess need an application object for their notifiers.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
