#pragma once

// Small parsers shared by the verbs, and the one option reader every verb uses.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Verb.h"
#include "result/Result.h"

namespace qx::cli {

// A decimal number within [min, max].
std::optional<std::uint32_t> parseNumber(std::string_view text, std::uint32_t min,
                                         std::uint32_t max);

// "0,3,5-7": addresses 0..15, ranges inclusive; the result is sorted without repeats.
std::optional<std::vector<std::uint8_t>> parseModules(std::string_view text);

// Optional: the value comes only as "--name=value"; "--name" alone goes without one.
enum class TakesValue { No, Yes, Optional };

// One row of a verb's option table.
struct Option {
  std::string_view name;  // with its dashes: "--port"
  TakesValue takesValue = TakesValue::No;
  // Stores the value (nothing: the command line ended before it; always nothing for an option
  // without a value) or fails with what is wrong with it, without the verb's frame around it.
  std::function<Result<>(const std::optional<std::string>& value)> take;
};

// What a verb makes of the arguments that are not options.
enum class Positionals {
  Refused,           // every argument must be an option
  Accepted,          // an argument beginning with '-' is an option
  AcceptedOrSigned,  // the same, except a signed number such as a STEP of -1.5 or -,5
};

// Takes an argument that is not an option, or says why it cannot be taken.
using PositionalSink = std::function<Result<>(const std::string& argument)>;

// Reads `arguments` against `options`, in order; an option's value follows as "--name value"
// or "--name=value". Arguments that are not options go to `takePositional` (unused when
// positionals are refused). Returns the first usage error: an option's own, the sink's, or
// "unknown option '...'" ("unknown argument '...'" when positionals are refused).
[[nodiscard]] Result<> readOptions(const Arguments& arguments, std::span<const Option> options,
                                   Positionals positionals, const PositionalSink& takePositional);

// readOptions for a verb that takes exactly one PROGRAM beside its options: the PROGRAM, or the
// usage error as stderr shows it, "qx VERB: ...\n" (with `usage` after a missing PROGRAM).
[[nodiscard]] Result<std::string> readOptionsAndProgram(std::string_view verb,
                                                        const Arguments& arguments,
                                                        std::span<const Option> options,
                                                        const char* usage);

}  // namespace qx::cli
