/*
 * Converts decimal text to int32 and float32 without a locale. Both parsers take off one optional
 * sign, check the characters themselves and return no value for malformed or too large input.
 * parseInt32 adds up the digits on its own, while parseFloat leaves the conversion to
 * std::from_chars once the syntax is known to fit.
 */
#include "compiler/Numbers.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

namespace qx {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view withoutSign(std::string_view text, bool& negative) {
  negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  return text;
}

}  // namespace

std::optional<std::int32_t> parseInt32(std::string_view text) {
  bool negative = false;
  const std::string_view digits = withoutSign(text, negative);
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  // The negative side reaches one further: "-2147483648" converts, "2147483648" does not.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  for (const char c : digits) {
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    // Testing after each digit keeps value far below the int64 limit, however long the text is.
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<float> parseFloat(std::string_view text) {
  bool negative = false;
  const std::string_view body = withoutSign(text, negative);
  int digits = 0;
  int dots = 0;
  bool significantBeforeDot = false;
  for (const char c : body) {
    if (isDigit(c)) {
      ++digits;
      // from_chars reports too large and too small with the same error; a nonzero digit before the
      // point tells them apart.
      if (dots == 0 && c != '0') significantBeforeDot = true;
    } else if (c == '.') {
      ++dots;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || dots > 1) return std::nullopt;
  // from_chars takes neither a leading '+' nor a lone trailing or leading '.' in every form,
  // so hand it "0" + body when the body starts with '.'.
  std::string normal = body.front() == '.' ? "0" + std::string(body) : std::string(body);
  if (normal.back() == '.') normal.pop_back();
  double value = 0.0;
  const auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (end != normal.data() + normal.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    if (significantBeforeDot) return std::nullopt;  // too large
    value = 0.0;                                    // too small: underflows to zero
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  if (std::fabs(value) > FLT_MAX) return std::nullopt;
  const auto single = static_cast<float>(value);
  return negative ? -single : single;
}

}  // namespace qx
