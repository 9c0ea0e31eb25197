/*
 * Turns the text of a stimulus file into axis setups and input changes, stopping at the first line
 * in error. A line loses its comment and line ending, is checked to be text, is split into words
 * and then goes to parseStatement, which writes straight into the Stimuli being built. Helpers
 * report trouble as a string, empty for success, and the line number is put in front only on the
 * way out. AxisLines is carried from line to line so that a start and limits at odds can be
 * reported with the line of the other one.
 */
#include "runtime/Stimuli.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qx::runtime {

namespace {

// Splits at runs of blanks and tabs, so no word is empty and a blank line gives no words. The
// words are views into `line` and last only as long as its text.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> result;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (end > at) result.push_back(line.substr(at, end - at));
    at = end;
  }
  return result;
}

// A finite decimal number into `value`; false when `text` is none.
bool parseNumber(std::string_view text, double& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so "12x" fails; from_chars also reads "inf" and "nan", which
  // isfinite turns away.
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// A position as an error shows it: "600", "-2.5".
std::string fixedNumber(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminator, so the length comes from the end it returns.
  return std::string(text, result.ptr);
}

// The range is checked on the int before narrowing, so "256" gives nothing instead of wrapping to
// 0. `low` and `high` must themselves fit in a byte.
std::optional<std::uint8_t> parseSmall(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

// A word of the file as an error quotes it: never more than a few dozen characters.
std::string quoted(std::string_view word) {
  constexpr std::size_t kLongest = 40;
  if (word.size() <= kLongest) return "'" + std::string(word) + "'";
  return "'" + std::string(word.substr(0, kLongest)) + "...'";
}

std::string hexByte(unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 15];
}

// Why the line is not text (a control character or bytes that are not UTF-8), or empty.
std::string notText(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size()) {
    // The lead byte tells how many bytes the character takes. A stray continuation byte, 0xc0,
    // 0xc1 and those above 0xf4 cannot lead one and end in the last branch. Columns count bytes
    // from 1, not characters.
    const auto byte = static_cast<unsigned char>(line[at]);
    std::size_t length = 1;
    if (byte >= 0xc2 && byte <= 0xdf) {
      length = 2;
    } else if (byte >= 0xe0 && byte <= 0xef) {
      length = 3;
    } else if (byte >= 0xf0 && byte <= 0xf4) {
      length = 4;
    } else if ((byte < 0x20 && byte != '\t') || byte == 0x7f || byte >= 0x80) {
      return "the line is not text (byte " + hexByte(byte) + " at column " +
             std::to_string(at + 1) + ")";
    }
    for (std::size_t k = 1; k < length; ++k) {
      // The length test comes first, so a character cut off by the line's end is reported and not
      // read past. Continuation bytes have the top bits 10.
      if (at + k >= line.size() || (static_cast<unsigned char>(line[at + k]) & 0xc0) != 0x80) {
        return "the line is not text (byte " + hexByte(byte) + " at column " +
               std::to_string(at + 1) + ")";
      }
    }
    at += length;
  }
  return {};
}

// The lines that set each axis's start and limits, 0 for none, to name the one at odds.
struct AxisLines {
  std::array<int, kModuleCount> start{};
  std::array<int, kModuleCount> limits{};
};

// Why a statement is wrong, or empty when it was taken into `stimuli`.
std::string parseStatement(const std::vector<std::string_view>& w, int lineNumber,
                           AxisLines& axisLines, Stimuli& stimuli) {
  if (w[0] == "module") {
    if (w.size() < 3) return "expected 'module N start|home|limits ...'";
    const auto module = parseSmall(w[1], 0, kModuleCount - 1);
    if (!module) return "module " + quoted(w[1]) + " is not " + moduleAddressRange();
    AxisSetup& axis = stimuli.axes[*module];
    double value = 0.0;
    const bool hasValue = w.size() > 3 && parseNumber(w[3], value);
    if (w[2] == "start" || w[2] == "home") {
      if (w.size() != 4 || !hasValue || std::fabs(value) > 9999999.0) {
        return "expected 'module N " + std::string(w[2]) + " POSITION' within +-9999999";
      }
      // Limits are infinite until a limits line sets them, so this can fail only once
      // axisLines.limits holds a real line number. The home position is not held to the limits.
      if (w[2] == "start" && (value < axis.lowLimit || value > axis.highLimit)) {
        return "start " + fixedNumber(value) + " lies outside the travel limits " +
               fixedNumber(axis.lowLimit) + " " + fixedNumber(axis.highLimit) + " of line " +
               std::to_string(axisLines.limits[*module]);
      }
      (w[2] == "start" ? axis.start : axis.home) = value;
      if (w[2] == "start") axisLines.start[*module] = lineNumber;
      return {};
    }
    if (w[2] == "limits") {
      double high = 0.0;
      if (w.size() != 5 || !hasValue || !parseNumber(w[4], high) || value >= high) {
        return "expected 'module N limits LOW HIGH', LOW below HIGH";
      }
      // An axis outside its limits could only run further onto them.
      if (axis.start < value || axis.start > high) {
        const int startLine = axisLines.start[*module];
        return "the limits " + fixedNumber(value) + " " + fixedNumber(high) +
               " leave out the start " + fixedNumber(axis.start) +
               (startLine > 0 ? " of line " + std::to_string(startLine) : " (the default start)");
      }
      axis.lowLimit = value;
      axis.highLimit = high;
      axisLines.limits[*module] = lineNumber;
      return {};
    }
    return "unknown setting " + quoted(w[2]) + " (start, home or limits)";
  }
  if (w[0] == "at") {
    InputChange change;
    // Index of the word "module": 2 after "at TIME", 4 when "every PERIOD" comes between. The
    // statement thus has exactly 7 or 9 words.
    std::size_t next = 2;
    const auto time = w.size() > 1 ? parseSpan(w[1]) : std::nullopt;
    if (!time) return "expected 'at TIME ...' with a time of 0 to 100 days";
    change.time = *time;
    if (w.size() > 3 && w[2] == "every") {
      const auto period = parseSpan(w[3]);
      // A period of 0 means "once" in InputChange, so a span that rounds to 0 microseconds is
      // refused too.
      if (!period || *period == 0) return "expected 'every PERIOD' with a period above 0";
      change.period = *period;
      next = 4;
    }
    if (w.size() != next + 5 || w[next] != "module" || w[next + 2] != "input") {
      return "expected 'at TIME [every PERIOD] module N input 1|2 on|off'";
    }
    const auto module = parseSmall(w[next + 1], 0, kModuleCount - 1);
    if (!module) return "module " + quoted(w[next + 1]) + " is not " + moduleAddressRange();
    const auto input = parseSmall(w[next + 3], 1, 2);
    if (!input) return "input " + quoted(w[next + 3]) + " is not 1 or 2";
    const std::string_view state = w[next + 4];
    if (state != "on" && state != "off") return "state " + quoted(state) + " is not on or off";
    change.module = *module;
    change.input = *input;
    change.state = state == "on" ? 1 : 2;
    stimuli.changes.push_back(change);
    return {};
  }
  return "unknown statement " + quoted(w[0]) + " (module or at)";
}

// The line number leads the text, as a file's name and line lead a compiler's message.
Result<Stimuli> failureAt(int lineNumber, const std::string& error) {
  return Result<Stimuli>::failure(std::to_string(lineNumber) + ": " + error);
}

}  // namespace

// "ms" is tried before "s", since "250ms" ends in both and would otherwise leave "250m", which is
// no number. A unit needs something before it, so a bare "s" fails as a number. "250ms" becomes
// 250 * 1e-3 * 1e6 = 250000 microseconds.
std::optional<Microseconds> parseSpan(std::string_view text) {
  double scale = 1.0;
  for (const auto& [unit, factor] : {std::pair<std::string_view, double>{"ms", 1e-3},
                                     {"min", 60.0},
                                     {"s", 1.0},
                                     {"h", 3600.0}}) {
    if (text.size() > unit.size() && text.substr(text.size() - unit.size()) == unit) {
      text.remove_suffix(unit.size());
      scale = factor;
      break;
    }
  }
  double value = 0.0;
  if (!parseNumber(text, value) || value < 0.0) return std::nullopt;
  const double span = value * scale * 1e6;
  // Compared as a double before rounding, so a huge or infinite product never reaches llround,
  // whose result would not fit.
  if (span > static_cast<double>(kLongestSpan)) return std::nullopt;
  return static_cast<Microseconds>(std::llround(span));
}

Result<Stimuli> parseStimuli(std::string_view text) {
  Stimuli stimuli;
  AxisLines axisLines;
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A newline at the very end leaves nothing behind, so it adds no further line.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (const std::size_t comment = line.find('#'); comment != std::string_view::npos) {
      line = line.substr(0, comment);
    }
    // The carriage return of a CRLF ending has to go before notText, which would refuse it as a
    // control character. The comment is cut earlier still, so its bytes are not checked.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::string error = notText(line); !error.empty()) {
      return failureAt(lineNumber, error);
    }
    const auto w = words(line);
    if (w.empty()) continue;
    std::string error = parseStatement(w, lineNumber, axisLines, stimuli);
    if (!error.empty()) return failureAt(lineNumber, error);
  }
  return stimuli;
}

// Sets exactly one of the three members: `readError` when reading failed, `error` when parsing
// failed, `stimuli` otherwise.
StimulusFileResult readStimulusFile(const std::filesystem::path& path) {
  StimulusFileResult result;
  // A folder opens as a stream that reads nothing: it would pass for an empty file.
  std::error_code ignored;
  // This overload does not throw; when the check itself fails it answers false, and opening the
  // file below then decides.
  if (std::filesystem::is_directory(path, ignored)) {
    result.readError = std::strerror(EISDIR);
    return result;
  }
  // Cleared so that a value left by an earlier call is not reported as the reason here.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  // An empty file sets the fail bit on `text`, not on `file`, so it is parsed as a file without
  // statements.
  if (file) text << file.rdbuf();
  if (!file || file.bad()) {
    result.readError = errno != 0 ? std::strerror(errno) : "read error";
    return result;
  }
  Result<Stimuli> parsed = parseStimuli(text.str());
  if (parsed.ok()) {
    result.stimuli = std::move(parsed).value();
  } else {
    result.error = std::move(parsed.error);
  }
  return result;
}

}  // namespace qx::runtime
