// Where config.ini and the build folder go: beside the executable, or in the user's folders.

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "shell/app/StoragePaths.h"

using namespace qx::shell;

class StoragePathsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void placement_data();
  void placement();
  void runningExecutableIsPortableInTheBuildTree();

 private:
  QTemporaryDir m_folder;
};

void StoragePathsTest::initTestCase() {
  QStandardPaths::setTestModeEnabled(true);
  QCoreApplication::setApplicationName("QX-Rur");
  QVERIFY(m_folder.isValid());
  QFile plain(m_folder.filePath("plain"));
  QVERIFY(plain.open(QIODevice::WriteOnly));
}

void StoragePathsTest::placement_data() {
  QTest::addColumn<QString>("executableFolder");
  QTest::addColumn<QString>("installedFolder");
  QTest::addColumn<bool>("portable");

  QTest::newRow("writable folder") << "bin"
                                   << "" << true;
  QTest::newRow("writable, another installed folder") << "bin"
                                                      << "/usr/bin" << true;
  QTest::newRow("the installed folder") << "bin"
                                        << "bin" << false;
  QTest::newRow("the installed folder, spelt otherwise") << "bin"
                                                         << "bin/../bin/" << false;
  QTest::newRow("folder that cannot be written") << "plain/bin"
                                                 << "" << false;
  QTest::newRow("missing folder") << "missing"
                                  << "" << false;
}

void StoragePathsTest::placement() {
  QFETCH(QString, executableFolder);
  QFETCH(QString, installedFolder);
  QFETCH(bool, portable);
  QVERIFY(QDir(m_folder.path()).mkpath("bin"));
  const QString executable = m_folder.filePath(executableFolder);
  const QString installed = installedFolder.startsWith('/') || installedFolder.isEmpty()
                                ? installedFolder
                                : m_folder.filePath(installedFolder);

  const StoragePaths paths = locateStorage(executable, installed);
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
  QCOMPARE(QDir(m_folder.filePath("bin"))
               .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList());
}

void StoragePathsTest::runningExecutableIsPortableInTheBuildTree() {
  const StoragePaths paths = locateStorage();
  QCOMPARE(paths.kind, StoragePaths::Kind::BesideExecutable);
  QCOMPARE(paths.configFile, QCoreApplication::applicationDirPath() + "/config.ini");
}

QTEST_MAIN(StoragePathsTest)
#include "storage_paths_test.moc"
