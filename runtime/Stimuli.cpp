#include "runtime/Stimuli.h"

#include <charconv>
#include <cmath>

namespace qx::runtime {

namespace {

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
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

std::optional<std::uint8_t> parseSmall(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

// Why a statement is wrong, or empty when it was taken into `stimuli`.
std::string parseStatement(const std::vector<std::string_view>& w, Stimuli& stimuli) {
  if (w[0] == "module") {
    if (w.size() < 3) return "expected 'module N start|home|limits ...'";
    const auto module = parseSmall(w[1], 0, kModuleCount - 1);
    if (!module) return "module '" + std::string(w[1]) + "' is not 0..15";
    AxisSetup& axis = stimuli.axes[*module];
    double value = 0.0;
    const bool hasValue = w.size() > 3 && parseNumber(w[3], value);
    if (w[2] == "start" || w[2] == "home") {
      if (w.size() != 4 || !hasValue || std::fabs(value) > 9999999.0) {
        return "expected 'module N " + std::string(w[2]) + " POSITION' within +-9999999";
      }
      (w[2] == "start" ? axis.start : axis.home) = value;
      return {};
    }
    if (w[2] == "limits") {
      double high = 0.0;
      if (w.size() != 5 || !hasValue || !parseNumber(w[4], high) || value >= high) {
        return "expected 'module N limits LOW HIGH', LOW below HIGH";
      }
      axis.lowLimit = value;
      axis.highLimit = high;
      return {};
    }
    return "unknown setting '" + std::string(w[2]) + "' (start, home or limits)";
  }
  if (w[0] == "at") {
    InputChange change;
    std::size_t next = 2;
    const auto time = w.size() > 1 ? parseSpan(w[1]) : std::nullopt;
    if (!time) return "expected 'at TIME ...' with a time of 0 to 100 days";
    change.time = *time;
    if (w.size() > 3 && w[2] == "every") {
      const auto period = parseSpan(w[3]);
      if (!period || *period == 0) return "expected 'every PERIOD' with a period above 0";
      change.period = *period;
      next = 4;
    }
    if (w.size() != next + 5 || w[next] != "module" || w[next + 2] != "input") {
      return "expected 'at TIME [every PERIOD] module N input 1|2 on|off'";
    }
    const auto module = parseSmall(w[next + 1], 0, kModuleCount - 1);
    if (!module) return "module '" + std::string(w[next + 1]) + "' is not 0..15";
    const auto input = parseSmall(w[next + 3], 1, 2);
    if (!input) return "input '" + std::string(w[next + 3]) + "' is not 1 or 2";
    const std::string_view state = w[next + 4];
    if (state != "on" && state != "off")
      return "state '" + std::string(state) + "' is not on or off";
    change.module = *module;
    change.input = *input;
    change.state = state == "on" ? 1 : 2;
    stimuli.changes.push_back(change);
    return {};
  }
  return "unknown statement '" + std::string(w[0]) + "' (module or at)";
}

}  // namespace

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
  if (span > static_cast<double>(kLongestSpan)) return std::nullopt;
  return static_cast<Microseconds>(std::llround(span));
}

StimulusResult parseStimuli(std::string_view text) {
  Stimuli stimuli;
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (const std::size_t comment = line.find('#'); comment != std::string_view::npos) {
      line = line.substr(0, comment);
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto w = words(line);
    if (w.empty()) continue;
    std::string error = parseStatement(w, stimuli);
    if (!error.empty()) return {std::nullopt, lineNumber, std::move(error)};
  }
  return {std::move(stimuli), 0, {}};
}

}  // namespace qx::runtime
