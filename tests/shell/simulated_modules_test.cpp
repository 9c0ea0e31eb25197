// Simulated modules in the editor: the dialog that asks for them and the modules in the editor's
// process.

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QValidator>

#include "serial/SimulatedModules.h"
#include "shell/device/SimulatedModulesDialog.h"

using namespace qx;
using namespace qx::shell;

// Checks the dialog and the modules apart from each other: the dialog by setting a choice, or by
// acting on its widgets, and reading back what it holds, and the modules by starting and stopping
// them directly. Each test builds its own object, so nothing carries over between tests and their
// order does not matter. Qt Test runs the private slots, and the one ending in _data fills the
// rows that its namesake fetches one at a time.
class SimulatedModulesTest : public QObject {
  Q_OBJECT

 private slots:
  void dialogRoundTripsTheChoice();
  void okNeedsAtLeastOneModule();
  void messageTakesUpToFourPrintableCharacters_data();
  void messageTakesUpToFourPrintableCharacters();
  void inProcessModulesStartStopAndRestart();
};

void SimulatedModulesTest::dialogRoundTripsTheChoice() {
  SimulatedModulesDialog dialog;
  QCOMPARE(dialog.windowTitle(), QStringLiteral("Simulated modules"));
  const SimulationChoice choice{{0, 7, 15}, QStringLiteral("GO")};
  dialog.setChoice(choice);
  // Boxes 0 and 15 are the two ends of the range, so a choice shifted by one would show here.
  for (int module = 0; module < 16; ++module) {
    QCOMPARE(dialog.moduleBox(module)->isChecked(), module == 0 || module == 7 || module == 15);
  }
  QCOMPARE(dialog.choice().modules, choice.modules);
  QCOMPARE(dialog.choice().message, choice.message);

  // A second choice replaces the first, it is not added to it.
  dialog.setChoice({{3}, QString()});
  QCOMPARE(dialog.choice().modules, std::vector<std::uint8_t>{3});
  QVERIFY(dialog.choice().message.isEmpty());
}

void SimulatedModulesTest::okNeedsAtLeastOneModule() {
  SimulatedModulesDialog dialog;
  dialog.setChoice({{}, QString()});
  QVERIFY(!dialog.okButton()->isEnabled());
  // Box 4 goes on and off again, so the button has to follow the boxes both ways, not just start
  // out disabled.
  dialog.moduleBox(4)->setChecked(true);
  QVERIFY(dialog.okButton()->isEnabled());
  dialog.moduleBox(4)->setChecked(false);
  QVERIFY(!dialog.okButton()->isEnabled());
}

void SimulatedModulesTest::messageTakesUpToFourPrintableCharacters_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("kept");
  QTest::newRow("two") << "HI"
                       << "HI";
  QTest::newRow("four") << "ABCD"
                        << "ABCD";
  QTest::newRow("six, cut at four") << "ABCDEF"
                                    << "ABCD";
  // Space and tilde are the first and last printable ASCII characters, 0x20 and 0x7E.
  QTest::newRow("signs") << "a~ !"
                         << "a~ !";
}

void SimulatedModulesTest::messageTakesUpToFourPrintableCharacters() {
  QFETCH(QString, typed);
  QFETCH(QString, kept);
  SimulatedModulesDialog dialog;
  dialog.show();
  dialog.messageEdit()->setFocus();
  // Real key presses pass through the line edit's validator; setText() would bypass it.
  QTest::keyClicks(dialog.messageEdit(), typed);
  QCOMPARE(dialog.choice().message, kept);
  // A frame carries one byte a character: letters outside ASCII are refused.
  QString polish = QStringLiteral("A\u0105");
  // validate() takes both arguments by non-const reference, hence the named variables; 2 is the
  // cursor behind both characters. Only Invalid makes a line edit refuse the input, as
  // Intermediate would let it stand.
  int position = 2;
  QCOMPARE(dialog.messageEdit()->validator()->validate(polish, position), QValidator::Invalid);
}

// The editor's own modules: one device while they run, none once stopped; a dump directory is
// made or its failure said before anything starts.
void SimulatedModulesTest::inProcessModulesStartStopAndRestart() {
  serial::SimulatedModules modules;
  QVERIFY(!modules.isRunning());
  QCOMPARE(modules.deviceCount(), 0u);
  QCOMPARE(modules.openByDescription("any"), link::kStatusDeviceNotFound);

  sim::SimulatorOptions options;
  options.modules = {1, 2};
  QCOMPARE(modules.start(options).error, std::string());
  QVERIFY(modules.isRunning());
  // Two modules still count as one device.
  QCOMPARE(modules.deviceCount(), 1u);
  QCOMPARE(modules.options().modules, options.modules);

  // Starting again replaces the modules that run.
  options.modules = {5};
  QCOMPARE(modules.start(options).error, std::string());
  QVERIFY(modules.isRunning());
  QCOMPARE(modules.options().modules, std::vector<std::uint8_t>{5});

  modules.stop();
  QVERIFY(!modules.isRunning());
  QCOMPARE(modules.deviceCount(), 0u);
  modules.stop();  // twice is harmless

  QTemporaryDir folder;
  // A plain file stands where a parent folder is needed, so "file/dumps" cannot be created.
  QFile blocker(folder.filePath("file"));
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  options.dumpDirectory = folder.filePath("file/dumps").toStdString();
  const QString error = QString::fromStdString(modules.start(options).error);
  QVERIFY(error.startsWith(folder.filePath("file/dumps") + ": "));
  QVERIFY(!modules.isRunning());
  // Neither "made" nor "here" exists, so start() has to create both levels, and on the object
  // whose last start failed.
  options.dumpDirectory = folder.filePath("made/here").toStdString();
  QCOMPARE(modules.start(options).error, std::string());
  QVERIFY(QFileInfo(folder.filePath("made/here")).isDir());
  QVERIFY(modules.isRunning());
}

// Supplies a main() with the QApplication that the dialog's widgets need.
QTEST_MAIN(SimulatedModulesTest)
#include "simulated_modules_test.moc"
