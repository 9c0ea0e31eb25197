#include "cli/Arguments.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "compiler/Model.h"

namespace qx::cli {

std::optional<std::uint32_t> parseNumber(std::string_view text, std::uint32_t min,
                                         std::uint32_t max) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

// "0,3,5-7": addresses 0..15, ranges inclusive; the result is sorted without repeats.
std::optional<std::vector<std::uint8_t>> parseModules(std::string_view text) {
  std::vector<std::uint8_t> modules;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t dash = item.find('-');
    const auto first = parseNumber(item.substr(0, dash), 0, kModuleCount - 1);
    const auto last = dash == std::string_view::npos
                          ? first
                          : parseNumber(item.substr(dash + 1), 0, kModuleCount - 1);
    if (!first || !last || *first > *last) return std::nullopt;
    for (std::uint32_t address = *first; address <= *last; ++address) {
      modules.push_back(static_cast<std::uint8_t>(address));
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  std::sort(modules.begin(), modules.end());
  modules.erase(std::unique(modules.begin(), modules.end()), modules.end());
  return modules;
}

namespace {

bool looksLikeOption(const std::string& argument, Positionals positionals) {
  if (positionals == Positionals::Refused) return true;
  if (argument.size() < 2 || argument[0] != '-') return false;
  if (positionals == Positionals::Accepted) return true;
  const char second = argument[1];
  return !(second >= '0' && second <= '9') && second != '.' && second != ',';
}

}  // namespace

UsageProblem readOptions(const Arguments& arguments, std::span<const Option> options,
                         Positionals positionals, const PositionalSink& takePositional) {
  const std::string_view unknown =
      positionals == Positionals::Refused ? "unknown argument '" : "unknown option '";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!looksLikeOption(argument, positionals)) {
      if (UsageProblem problem = takePositional(argument)) return problem;
      continue;
    }
    std::string_view name = argument;
    std::optional<std::string> value;
    if (const std::size_t equals = argument.find('=');
        argument.starts_with("--") && equals != std::string::npos) {
      name = name.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    const auto option = std::find_if(options.begin(), options.end(),
                                     [&](const Option& o) { return o.name == name; });
    // A flag given a value is no flag of ours.
    if (option == options.end() || (option->takesValue == TakesValue::No && value)) {
      return std::string(unknown) + argument + "'";
    }
    if (option->takesValue == TakesValue::Yes && !value && i + 1 < arguments.size()) {
      value = arguments[++i];
    }
    if (UsageProblem problem = option->take(value)) return problem;
  }
  return std::nullopt;
}

bool readOptionsAndProgram(std::string_view verb, const Arguments& arguments,
                           std::span<const Option> options, std::string& program,
                           const char* usage) {
  const auto takeProgram = [&](const std::string& argument) -> UsageProblem {
    if (!program.empty()) return "only one PROGRAM may be given";
    program = argument;
    return std::nullopt;
  };
  const std::string name(verb);
  if (const UsageProblem problem =
          readOptions(arguments, options, Positionals::Accepted, takeProgram)) {
    std::fprintf(stderr, "qx %s: %s\n", name.c_str(), problem->c_str());
    return false;
  }
  if (program.empty()) {
    std::fprintf(stderr, "qx %s: no PROGRAM given\n%s", name.c_str(), usage);
    return false;
  }
  return true;
}

}  // namespace qx::cli
