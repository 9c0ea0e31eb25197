/*
 * Reads a stimulus file for a verb and turns either failure, a file that can't be read or one that
 * can't be parsed, into one line on stderr and an empty optional.
 */
#include "cli/StimulusFile.h"

#include <cstdio>

namespace qx::cli {

std::optional<runtime::Stimuli> readStimuli(const char* verb, const std::string& path) {
  auto read = runtime::readStimulusFile(path);
  if (!read.readError.empty()) {
    std::fprintf(stderr, "%s: cannot read '%s': %s\n", verb, path.c_str(), read.readError.c_str());
    return std::nullopt;
  }
  if (!read.stimuli) {
    std::fprintf(stderr, "%s:%s\n", path.c_str(), read.error.c_str());
    return std::nullopt;
  }
  return std::move(read.stimuli);
}

}  // namespace qx::cli
