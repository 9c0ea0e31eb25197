/*
 * Passes the path's native bytes to fopen without any conversion.
 */
#include "files/OpenFile.h"

namespace qx::files {

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

}  // namespace qx::files
