#pragma once

// The stimulus file of `qx try --inputs` and `qx simulate --inputs`.

#include <optional>
#include <string>

#include "runtime/Stimuli.h"

namespace qx::cli {

// Reads and parses the file at `path`; on failure tells stderr why, as `verb` ("qx try").
[[nodiscard]] std::optional<runtime::Stimuli> readStimuli(const char* verb,
                                                          const std::string& path);

}  // namespace qx::cli
