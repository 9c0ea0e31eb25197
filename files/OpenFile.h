#pragma once

// The file seam: opening a file by its path as the system spells paths (bytes on POSIX, UTF-16
// on Windows), so that the code writing build files and listings stays the same everywhere.

#include <cstdio>
#include <filesystem>

namespace qx::files {

// std::fopen for a path of any system; nullptr with errno set when the file cannot be opened.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

}  // namespace qx::files
