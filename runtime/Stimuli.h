#pragma once

// The stimulus file of a run: when the inputs change, and where each axis starts, has its home
// switch and its travel limits. One statement a line, "#" begins a comment:
//
//   module 0 start 40            the axis starts at 40
//   module 0 home 0              the home switch is active at and below 0
//   module 0 limits -10 500      travel limits
//   at 10 module 0 input 1 on    at 10 s input 1 of module 0 goes on
//   at 10.5s every 20s module 0 input 1 off
//
// Times are seconds, or carry the unit: "1.5s", "250ms", "2min", "1h".

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/Model.h"
#include "result/Result.h"
#include "runtime/Motion.h"

namespace qx::runtime {

struct InputChange {
  Microseconds time = 0;
  Microseconds period = 0;  // 0: once; else again every period
  std::uint8_t module = 0;
  std::uint8_t input = 1;  // 1 or 2
  std::uint8_t state = 1;  // 1 on, 2 off
};

struct AxisSetup {
  double start = 0.0;
  double home = 0.0;
  double lowLimit = -std::numeric_limits<double>::infinity();
  double highLimit = std::numeric_limits<double>::infinity();
};

struct Stimuli {
  std::vector<InputChange> changes;  // in the order written
  std::array<AxisSetup, kModuleCount> axes{};
};

// The longest span a time in a stimulus file or a run may have: 100 days.
inline constexpr Microseconds kLongestSpan = 100LL * 24 * 3600 * 1000000;

// Fails with the first line in error and what is wrong with it: "3: unknown statement ...".
[[nodiscard]] Result<Stimuli> parseStimuli(std::string_view text);

struct StimulusFileResult {
  std::optional<Stimuli> stimuli;
  // Why the file could not be read ("No such file or directory"); empty when it was read.
  std::string readError;
  // Else the first line in error and what is wrong with it, as parseStimuli tells them.
  std::string error;
};

// Reads the stimulus file at `path` and parses it.
[[nodiscard]] StimulusFileResult readStimulusFile(const std::filesystem::path& path);

// "10", "1.5s", "250ms", "2min", "1h": a span of 0 up to kLongestSpan, or nothing.
[[nodiscard]] std::optional<Microseconds> parseSpan(std::string_view text);

}  // namespace qx::runtime
