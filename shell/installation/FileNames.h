#pragma once

// File names between Qt and the core: the system's 8-bit file names, the one encoding of
// config.ini's own path, of the paths it keeps and of the messages that name them.

#include <QString>
#include <filesystem>
#include <string>

namespace qx::shell {

std::string fileNameBytes(const QString& fileName);
QString fileNameFromBytes(const std::string& bytes);
std::filesystem::path filesystemPath(const QString& fileName);

}  // namespace qx::shell
