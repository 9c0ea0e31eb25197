// Where config.ini and the build folder go: beside the executable, or in the user's folders.

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "shell/installation/StoragePaths.h"

using namespace qx::shell;

// Runs locateStorage() on small folder trees built in a temporary directory and checks which of
// two layouts it picks: files beside the executable, or files in the user's folders.
// placement_data() feeds one row at a time to placement(), which builds the tree, makes the
// look-up and compares paths and description. initTestCase() runs before them and sets
// process-wide Qt state on which the expected user paths depend. The last test makes the same
// look-up for the running test program.
class StoragePathsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void placement_data();
  void placement();
  void runningExecutableIsPortableInTheBuildTree();
};

void StoragePathsTest::initTestCase() {
  // Test mode moves writableLocation() to separate test folders, so a run does not touch the real
  // user's configuration.
  QStandardPaths::setTestModeEnabled(true);
  QCoreApplication::setApplicationName("QX-Rur");
}

void StoragePathsTest::placement_data() {
  QTest::addColumn<QString>("executableFolder");
  QTest::addColumn<QString>("desktopEntry");  // made before the look-up; empty: none
  QTest::addColumn<bool>("portable");

  QTest::newRow("writable folder") << "bin"
                                   << "" << true;
  // The temporary bin folder is writable here too, so only the desktop entry can turn the answer
  // to the user's folders.
  QTest::newRow("installed under /usr") << "usr/bin"
                                        << "usr/share/applications/qxeditor.desktop" << false;
  QTest::newRow("installed under another prefix")
      << "opt/qx/bin"
      << "opt/qx/share/applications/qxeditor.desktop" << false;
  QTest::newRow("another program's entry") << "bin"
                                           << "share/applications/other.desktop" << true;
  // "plain" is a regular file, so no folder can exist below it, whatever rights the test runs
  // with.
  QTest::newRow("folder that cannot be written") << "plain/bin"
                                                 << "" << false;
  QTest::newRow("missing folder") << "missing"
                                  << "" << false;
}

void StoragePathsTest::placement() {
  QFETCH(QString, executableFolder);
  QFETCH(QString, desktopEntry);
  QFETCH(bool, portable);
  QTemporaryDir root;
  QFile plain(root.filePath("plain"));
  QVERIFY(plain.open(QIODevice::WriteOnly));
  // The result goes unchecked because mkpath() has to fail for "plain/bin".
  if (executableFolder != "missing") QDir(root.path()).mkpath(executableFolder);
  if (!desktopEntry.isEmpty()) {
    QVERIFY(QDir(root.path()).mkpath(QFileInfo(desktopEntry).path()));
    QFile entry(root.filePath(desktopEntry));
    QVERIFY(entry.open(QIODevice::WriteOnly));
  }
  const QString executable = root.filePath(executableFolder);

  const StoragePaths paths = locateStorage(executable);
  if (portable) {
    QCOMPARE(paths.kind, StoragePaths::Kind::BesideExecutable);
    QCOMPARE(paths.configFile, executable + "/config.ini");
    QCOMPARE(paths.buildFolder, executable + "/build");
    QVERIFY(describeStorage(paths).contains("portable"));
  } else {
    QCOMPARE(paths.kind, StoragePaths::Kind::UserFolders);
    QCOMPARE(paths.configFile,
             QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/config.ini");
    QCOMPARE(paths.buildFolder,
             QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/build");
    QVERIFY(QFileInfo(paths.configFile).absoluteDir().exists());
    QVERIFY(describeStorage(paths).contains("user"));
  }
  QVERIFY(describeStorage(paths).contains(paths.configFile));
  // The probe leaves nothing behind.
  if (QFileInfo(executable).isDir()) {
    // Hidden entries are listed as well, so a leftover dot file would fail the row.
    QCOMPARE(QDir(executable).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
  }
}

void StoragePathsTest::runningExecutableIsPortableInTheBuildTree() {
  const StoragePaths paths = locateStorage();
  QCOMPARE(paths.kind, StoragePaths::Kind::BesideExecutable);
  QCOMPARE(paths.configFile, QCoreApplication::applicationDirPath() + "/config.ini");
}

QTEST_MAIN(StoragePathsTest)
#include "storage_paths_test.moc"
