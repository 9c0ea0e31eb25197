#include "compiler/TextFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qx {

std::string separatorLine() { return std::string(69, '-'); }

void appendHexByte(std::string& text, std::uint8_t byte) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  text += kHexDigits[byte >> 4];
  text += kHexDigits[byte & 0x0F];
  text += ' ';
}

std::string formatListingInt(std::int64_t value) { return std::to_string(value); }

namespace {

// The exact decimal digits of |value| (a float has a finite expansion) and the decimal
// exponent of the first one.
struct ExactDigits {
  std::string digits;
  int exponent = 0;
};

ExactDigits exactDigits(double magnitude) {
  char text[128];
  std::snprintf(text, sizeof text, "%.80e", magnitude);  // d.ddd...e+XX
  ExactDigits result;
  result.digits += text[0];
  const char* p = text + 2;
  while (*p != 'e') result.digits += *p++;
  result.exponent = std::atoi(p + 1);
  return result;
}

// The first `count` digits as a number, rounded half up on the digits that follow.
std::int64_t roundedPrefix(const ExactDigits& exact, int count) {
  std::int64_t value = 0;
  for (int i = 0; i < count; ++i) value = value * 10 + (exact.digits[i] - '0');
  if (count >= 0 && exact.digits[count] >= '5') ++value;
  return value;
}

std::string exponentForm(bool negative, const ExactDigits& exact, std::string_view separator) {
  std::int64_t mantissa = roundedPrefix(exact, 7);
  int exponent = exact.exponent;
  if (mantissa == 10000000) {
    mantissa = 1000000;
    ++exponent;
  }
  std::string digits = std::to_string(mantissa);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string text = negative ? "-" : "";
  text += digits[0];
  if (digits.size() > 1) {
    text += separator;
    text += digits.substr(1);
  }
  text += 'E';
  text += std::to_string(exponent);
  return text;
}

}  // namespace

std::string formatListingFloat(float value, std::string_view decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  const double magnitude = std::fabs(static_cast<double>(value));
  const bool negative = value < 0;
  std::int64_t thousandths = 0;  // |value| x 1000
  if (magnitude != 0.0) {
    const ExactDigits exact = exactDigits(magnitude);
    if (exact.exponent >= 7) return exponentForm(negative, exact, decimalSeparator);
    // One rounding, half up, at the earlier of the seventh significant digit and the third
    // decimal; digits past the seventh are written as 0.
    const int wholeDigits = exact.exponent + 4;  // digits of value x 1000 before its point
    const int kept = std::min(7, wholeDigits);
    if (kept >= 0) {
      thousandths = roundedPrefix(exact, kept);
      for (int i = kept; i < wholeDigits; ++i) thousandths *= 10;
    }
  }
  std::string text = (negative && thousandths != 0) ? "-" : "";
  text += std::to_string(thousandths / 1000);
  text += decimalSeparator;
  const auto fraction = std::to_string(thousandths % 1000 + 1000);
  text += fraction.substr(1);
  return text;
}

}  // namespace qx
