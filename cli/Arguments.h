#pragma once

// Small parsers shared by the verbs.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qx::cli {

// A decimal number within [min, max].
std::optional<std::uint32_t> parseNumber(std::string_view text, std::uint32_t min,
                                         std::uint32_t max);

// "0,3,5-7": addresses 0..15, ranges inclusive; the result is sorted without repeats.
std::optional<std::vector<std::uint8_t>> parseModules(std::string_view text);

}  // namespace qx::cli
