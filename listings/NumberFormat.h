#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

// Integers in decimal, '-' for negatives, no leading zeros or grouping.
std::string FormatListingInt(std::int64_t value);

// Fixed notation with three decimals after rounding to seven significant digits
// (12345.678 -> "12345.680"); a magnitude of 10 000 000 or more comes out in exponent form
// ("1.234568E7"). `decimalSeparator` replaces the '.'.
std::string FormatListingFloat(float value, std::string_view decimalSeparator = ".");

}  // namespace qx
