#pragma once

// Where `config.ini` and the `build` folder live: next to the executable for a portable copy,
// in the user's configuration and data folders for an installed one.

#include <QString>

namespace qx::shell {

struct StoragePaths {
  enum class Kind { BesideExecutable, UserFolders };

  Kind kind = Kind::BesideExecutable;
  QString configFile;   // full path of `config.ini`
  QString buildFolder;  // full path of `build`; created by whoever writes into it
};

// Beside the executable when its folder can be written and is not `installedFolder` (where
// the package puts the executable, shared by all users); the user's folders otherwise.
StoragePaths locateStorage(const QString& executableFolder, const QString& installedFolder);

// The same for the running executable; a copy with the desktop entry in ../share/applications,
// or in the folder this build installs into, is an installed one.
StoragePaths locateStorage();

// Where auto-save keeps an untitled program: beside the build folder, in the user's data folder
// for an installed copy.
QString recoveryFileOf(const StoragePaths& paths);

// One line for the About box saying which place is used.
QString describeStorage(const StoragePaths& paths);

}  // namespace qx::shell
