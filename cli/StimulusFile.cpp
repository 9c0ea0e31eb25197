#include "cli/StimulusFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qx::cli {

std::optional<runtime::Stimuli> readStimuli(const char* verb, const std::string& path) {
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
