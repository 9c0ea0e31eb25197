#include "listings/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qx {

std::string FormatListingInt(std::int64_t value) { return std::to_string(value); }

namespace {

// Seven significant digits of |value| and the decimal exponent of the first one.
struct SevenDigits {
  char digits[7];
  int exponent;
};

SevenDigits sevenDigits(double magnitude) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6e", magnitude);  // d.dddddde+XX
  SevenDigits result{};
  result.digits[0] = text[0];
  for (int i = 1; i < 7; ++i) result.digits[i] = text[i + 1];
  result.exponent = std::atoi(text + 9);
  return result;
}

std::string exponentForm(bool negative, const SevenDigits& seven, std::string_view separator) {
  int last = 6;
  while (last > 0 && seven.digits[last] == '0') --last;
  std::string text = negative ? "-" : "";
  text += seven.digits[0];
  if (last > 0) {
    text += separator;
    text.append(seven.digits + 1, static_cast<std::size_t>(last));
  }
  text += 'E';
  text += std::to_string(seven.exponent);
  return text;
}

}  // namespace

std::string FormatListingFloat(float value, std::string_view decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  const double magnitude = std::fabs(static_cast<double>(value));
  const bool negative = value < 0;
  std::int64_t thousandths = 0;  // |value| x 1000, rounded half up at the third decimal
  if (magnitude != 0.0) {
    const SevenDigits seven = sevenDigits(magnitude);
    if (seven.exponent >= 7) return exponentForm(negative, seven, decimalSeparator);
    // Digits before the rounding point of value x 1000; the next digit decides the rounding.
    const int kept = seven.exponent + 4;
    for (int i = 0; i < kept; ++i) thousandths = thousandths * 10 + (i < 7 ? seven.digits[i] - '0' : 0);
    if (kept >= 0 && kept < 7 && seven.digits[kept] >= '5') ++thousandths;
  }
  std::string text = (negative && thousandths != 0) ? "-" : "";
  text += std::to_string(thousandths / 1000);
  text += decimalSeparator;
  const auto fraction = std::to_string(thousandths % 1000 + 1000);
  text += fraction.substr(1);
  return text;
}

}  // namespace qx
