/*
 * Decides where the settings file and build folder live and derives the recovery file from that
 * choice. locateStorage() takes the executable's folder for a copy that is not installed and can
 * write there, and the user's folders in all other cases. The remaining functions work on the
 * resulting StoragePaths alone, without looking at the disk again.
 */
#include "shell/installation/StoragePaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace qx::shell {
namespace {

// Permission bits say too little (root writes anywhere, a read-only mount says nothing), so
// the folder is asked by writing into it.
bool canWriteInto(const QString& folder) {
  // A missing folder or a plain file counts as not writable, which leads to the user's folders.
  if (!QFileInfo(folder).isDir()) return false;
  // Qt fills in the X's with a unique name, and the probe file is removed when the object goes out
  // of scope.
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".qx-write-probe-XXXXXX")));
  return probe.open();
}

}  // namespace

bool isInstalledCopy(const QString& executableFolder) {
  return QFileInfo(QDir(executableFolder)
                       .filePath(QStringLiteral("../share/applications/qxeditor.desktop")))
      .isFile();
}

StoragePaths locateStorage(const QString& executableFolder) {
  StoragePaths paths;
  // The installed check comes first, so an installed copy uses the user's folders even when its
  // own folder is writable, and no probe is written there.
  if (!isInstalledCopy(executableFolder) && canWriteInto(executableFolder)) {
    const QDir folder(executableFolder);
    paths.kind = StoragePaths::Kind::BesideExecutable;
    paths.configFile = folder.absoluteFilePath(QStringLiteral("config.ini"));
    paths.buildFolder = folder.absoluteFilePath(QStringLiteral("build"));
    return paths;
  }
  paths.kind = StoragePaths::Kind::UserFolders;
  // Both locations contain the application name, so it must be set before this runs.
  const QDir config(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
  const QDir data(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  paths.configFile = config.absoluteFilePath(QStringLiteral("config.ini"));
  paths.buildFolder = data.absoluteFilePath(QStringLiteral("build"));
  // The settings store writes the file but expects its folder.
  config.mkpath(QStringLiteral("."));
  return paths;
}

StoragePaths locateStorage() { return locateStorage(QCoreApplication::applicationDirPath()); }

QString recoveryFileOf(const StoragePaths& paths) {
  // Without this check an empty path would resolve to a file in the current directory.
  if (paths.buildFolder.isEmpty()) return {};
  // For a build folder "/a/build" this gives "/a/recovery.txt".
  return QFileInfo(paths.buildFolder).dir().absoluteFilePath(QStringLiteral("recovery.txt"));
}

QString describeStorage(const StoragePaths& paths) {
  const QString place = paths.kind == StoragePaths::Kind::BesideExecutable
                            ? QStringLiteral("portable, beside the program")
                            : QStringLiteral("installed, in the user's folders");
  return QStringLiteral("Settings: %1 (%2)").arg(paths.configFile, place);
}

}  // namespace qx::shell
