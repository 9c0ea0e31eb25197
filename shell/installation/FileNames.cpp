#include "shell/installation/FileNames.h"

#include <QByteArray>
#include <QFile>

namespace qx::shell {

std::string fileNameBytes(const QString& fileName) {
  return QFile::encodeName(fileName).toStdString();
}

QString fileNameFromBytes(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// A narrow path is taken in the system's 8-bit encoding, which encodeName gives.
std::filesystem::path filesystemPath(const QString& fileName) {
  return std::filesystem::path(fileNameBytes(fileName));
}

}  // namespace qx::shell
