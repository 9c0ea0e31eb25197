/*
 * Builds the strings that report programming, scanning, address changes and positions, and reads a
 * typed step back into a number. The report lines for a module share one formatter, so label and
 * padding are decided in one place and callers differ only in the bracket text. Number output and
 * input both take the decimal separator as an argument, which keeps them independent of the
 * process locale. Nothing is kept between calls, so they can come in any order.
 */
#include "link/DeviceTexts.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qx::link {

namespace {

// At this magnitude a position has more than 15 digits before the point.
constexpr double kExponentFormFrom = 1e15;

// At most 15 significant digits, trailing zeros dropped: "1.5E20".
std::string exponentForm(bool negative, double magnitude, std::string_view decimalSeparator) {
  // 2^60 prints as "1.15292150460685e+18" and comes back as "1.15292150460685E18". The caller has
  // already removed NaN, infinity and the sign, so the text starts with a digit and contains an
  // 'e'.
  char text[32];
  std::snprintf(text, sizeof text, "%.14e", magnitude);  // d.dddddddddddddde+XX
  const std::string_view all(text);
  const std::size_t e = all.find('e');
  // Starting at 2 skips the leading digit and the point printf wrote, so the caller's separator
  // can take its place.
  std::string fraction(all.substr(2, e - 2));
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string result = negative ? "-" : "";
  result += all[0];
  if (!fraction.empty()) {
    result += decimalSeparator;
    result += fraction;
  }
  result += 'E';
  // The round trip through an integer drops the plus sign and any leading zero: "+18" becomes
  // "18".
  result += std::to_string(std::stoi(std::string(all.substr(e + 1))));
  return result;
}

// Compares characters directly because std::isdigit is undefined for negative char values.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string programmingStartLine(std::string_view date, std::string_view time) {
  std::string line = "Programming started: ";
  line += date;
  line += " on ";
  line += time;
  return line;
}

std::string programmingLine(ProgressForm form, std::uint8_t module, std::string_view bracket) {
  std::string line = form == ProgressForm::Device ? "Programming device:" : "Programming devices:";
  // One column for the number whether it has one digit or two.
  line += module < 10 ? "  " : " ";
  // to_string promotes the byte to int, so module 7 prints as "7" and not as the character with
  // code 7.
  line += std::to_string(module);
  line += "   [";
  line += bracket;
  line += ']';
  return line;
}

std::string waitingLine(ProgressForm form, std::uint8_t module) {
  return programmingLine(form, module, "waiting");
}

std::string noRecordsLine(ProgressForm form, std::uint8_t module) {
  return programmingLine(form, module, "no commands to program");
}

std::string progressLine(ProgressForm form, std::uint8_t module, std::uint32_t sent,
                         std::uint32_t total) {
  return programmingLine(form, module, std::to_string(sent) + "/" + std::to_string(total));
}

std::string interruptedLine(std::uint8_t module, std::uint32_t confirmed, std::uint32_t total) {
  return "Programming interrupted: device " + std::to_string(module) + " holds " +
         std::to_string(confirmed) + " of " + std::to_string(total) + " records";
}

std::string scanResultText(const std::array<std::uint8_t, kModuleCount>& moduleFound) {
  int count = 0;
  std::string digits;
  for (std::uint8_t found : moduleFound) {
    // Any nonzero entry counts as found and prints as 1, so entries starting 1, 0, 5 give digits
    // starting "101".
    if (found != 0) ++count;
    digits += found != 0 ? '1' : '0';
  }
  return "Devices: " + std::to_string(count) + " [" + digits + "]";
}

std::string addressChangedText(std::uint8_t oldAddress, std::uint8_t newAddress) {
  return "Device address " + std::to_string(oldAddress) + " was changed to " +
         std::to_string(newAddress);
}

std::string addressInUseText(std::uint8_t newAddress) {
  return "Device address " + std::to_string(newAddress) +
         " answered the last search: two devices will share it";
}

std::string positionNumber(float value, std::string_view decimalSeparator) {
  // NaN and infinity must leave here: NaN fails the magnitude comparison below and would reach the
  // integer cast, and infinity has no exponent to split.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude >= kExponentFormFrom) return exponentForm(negative, magnitude, decimalSeparator);
  // Exact: a float's 24-bit mantissa times 100 fits a double's 53 bits, so the one rounding
  // below sees the true value (0.125 -> 0.13, where printf would round the tie to even).
  const double hundredths = magnitude * 100.0;
  double whole = std::floor(hundredths);
  if (hundredths - whole >= 0.5) whole += 1.0;
  // Magnitudes are below 1e15 here, so the hundredths stay near 1e17 at most and fit 64 bits.
  const auto cents = static_cast<std::uint64_t>(whole);
  // The sign depends on the rounded value: -0.004 rounds to zero hundredths and prints "0.00", not
  // "-0.00".
  std::string text = negative && cents != 0 ? "-" : "";
  text += std::to_string(cents / 100);
  text += decimalSeparator;
  // 305 hundredths leave a remainder of 5, which needs this zero to read "3.05" and not "3.5".
  if (cents % 100 < 10) text += '0';
  text += std::to_string(cents % 100);
  return text;
}

std::string positionCaption(float value, std::string_view decimalSeparator) {
  return std::string(kPositionPrefix) + positionNumber(value, decimalSeparator);
}

// Scans the text once with a shared index, copying accepted characters into a normalized number,
// then converts that. With ',' as separator, " +1,5 " is rebuilt as "1.5", while "1.5" stops at
// the point and is refused as unread text.
std::optional<float> parseStep(std::string_view text, std::string_view decimalSeparator) {
  std::size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  const auto takeDigits = [&](std::string& into) {
    std::size_t count = 0;
    while (i < text.size() && isDigit(text[i])) {
      into += text[i++];
      ++count;
    }
    return count;
  };

  // Rebuilt with '.' so that the conversion does not depend on the process locale.
  std::string number;
  skipBlanks();
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    // A leading plus is dropped because from_chars does not accept one; a plus in the exponent is
    // accepted and kept.
    if (text[i] == '-') number += '-';
    ++i;
  }
  std::size_t digits = takeDigits(number);
  if (!decimalSeparator.empty() && text.substr(i).starts_with(decimalSeparator)) {
    number += '.';
    i += decimalSeparator.size();
    digits += takeDigits(number);
  }
  // Digits on both sides of the separator are counted together, so ".5" and "5." pass but a lone
  // separator or sign does not.
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    number += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
    if (takeDigits(number) == 0) return std::nullopt;
  }
  skipBlanks();
  // Leftover text, such as a second separator or a unit, refuses the whole input instead of using
  // its beginning.
  if (i != text.size()) return std::nullopt;

  double value = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Catches values outside double's range, such as "1e400", before the float limit is tested.
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  // A step the module's float cannot hold is refused rather than sent as infinity.
  if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
    return std::nullopt;
  }
  return static_cast<float>(value);
}

}  // namespace qx::link
