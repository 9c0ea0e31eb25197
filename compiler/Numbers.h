#pragma once

// Number syntax of the command language, independent of the user's locale.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qx {

// An optional '+' or '-' followed by decimal digits, within int32.
std::optional<std::int32_t> parseInt32(std::string_view text);

// An optional sign, decimal digits with at most one '.', at least one digit; no exponent.
// The value is rounded to float32; a value beyond the float range does not convert.
std::optional<float> parseFloat(std::string_view text);

}  // namespace qx
