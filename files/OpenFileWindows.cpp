#include <string>

#include "files/OpenFile.h"

namespace qx::files {

// Windows paths are UTF-16: the narrow fopen would read them in the ANSI code page.
std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
  std::wstring wideMode;
  for (const char* letter = mode; *letter != '\0'; ++letter) wideMode += wchar_t(*letter);
  return ::_wfopen(path.c_str(), wideMode.c_str());
}

}  // namespace qx::files
