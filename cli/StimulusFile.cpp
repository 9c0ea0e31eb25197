#include "cli/StimulusFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qx::cli {

std::optional<runtime::Stimuli> readStimuli(const char* verb, const std::string& path) {
  // A folder opens as a stream that reads nothing: it would pass for an empty file.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    std::fprintf(stderr, "%s: cannot read '%s': %s\n", verb, path.c_str(), std::strerror(EISDIR));
    return std::nullopt;
  }
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  if (!file || file.bad()) {
    std::fprintf(stderr, "%s: cannot read '%s': %s\n", verb, path.c_str(),
                 errno != 0 ? std::strerror(errno) : "read error");
    return std::nullopt;
  }
  auto parsed = runtime::parseStimuli(text.str());
  if (!parsed.stimuli) {
    std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), parsed.line, parsed.error.c_str());
    return std::nullopt;
  }
  return std::move(parsed.stimuli);
}

}  // namespace qx::cli
