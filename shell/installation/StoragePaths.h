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

// An installed copy has its desktop entry in ../share/applications, as installing under any
// prefix and the package lay it out; whatever prefix the build was configured with says
// nothing about where a copy runs.
bool isInstalledCopy(const QString& executableFolder);

// Beside the executable when it is no installed copy and its folder can be written; the
// user's folders otherwise.
StoragePaths locateStorage(const QString& executableFolder);

// The same for the running executable.
StoragePaths locateStorage();

// Where auto-save keeps an untitled program: beside the build folder, in the user's data folder
// for an installed copy.
QString recoveryFileOf(const StoragePaths& paths);

// One line for the About box saying which place is used.
QString describeStorage(const StoragePaths& paths);

}  // namespace qx::shell
