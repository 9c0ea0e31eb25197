#pragma once

// Number, byte and rule formats shared by the compile report, the build listings, the preview
// pages and the transmission preview.

#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

// The 69 hyphens that divide the compile report and the programming report.
std::string separatorLine();

// Two upper-case hex digits and one space: "0A ".
void appendHexByte(std::string& text, std::uint8_t byte);

// Integers in decimal, '-' for negatives, no leading zeros or grouping.
std::string formatListingInt(std::int64_t value);

// Fixed notation with three decimals after rounding to seven significant digits
// (12345.678 -> "12345.680"); a magnitude of 10 000 000 or more comes out in exponent form
// ("1.234568E7"). `decimalSeparator` replaces the '.'.
std::string formatListingFloat(float value, std::string_view decimalSeparator = ".");

}  // namespace qx
