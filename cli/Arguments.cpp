/*
 * Turns a verb's raw command line into stored values. readOptions walks the arguments once, left
 * to right, and hands each one to the positional sink or to a row of the caller's option table. It
 * stops at the first failure, so callbacks that ran before it have already stored their values.
 * readOptionsAndProgram builds on it with a sink that holds one PROGRAM, and puts the verb's name
 * in front of the error.
 */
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
  // from_chars stops at the first non-digit, so the end check refuses "12x". Empty text, a sign, a
  // leading space and a number beyond 32 bits all come back as errors.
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
    // Without a comma this takes all that is left. An empty item, as in "3," or "1,,2", fails in
    // parseNumber and refuses the whole list.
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
  // unique drops only neighbouring repeats, hence the sort first: "5-7,6" gives 5,6,7,6, then
  // 5,6,6,7, then 5,6,7.
  modules.erase(std::unique(modules.begin(), modules.end()), modules.end());
  return modules;
}

namespace {

bool looksLikeOption(const std::string& argument, Positionals positionals) {
  // Even a plain word goes to the table lookup here, so the sink is never called and may be empty.
  if (positionals == Positionals::Refused) return true;
  // A lone "-" and an empty argument count as positionals.
  if (argument.size() < 2 || argument[0] != '-') return false;
  if (positionals == Positionals::Accepted) return true;
  const char second = argument[1];
  return !(second >= '0' && second <= '9') && second != '.' && second != ',';
}

}  // namespace

Result<> readOptions(const Arguments& arguments, std::span<const Option> options,
                     Positionals positionals, const PositionalSink& takePositional) {
  const std::string_view unknown =
      positionals == Positionals::Refused ? "unknown argument '" : "unknown option '";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!looksLikeOption(argument, positionals)) {
      if (Result<> taken = takePositional(argument); !taken.ok()) return taken;
      continue;
    }
    std::string_view name = argument;
    std::optional<std::string> value;
    // Only the first '=' splits, so "--a=b=c" has the value "b=c"; a single-dash argument is
    // looked up whole.
    if (const std::size_t equals = argument.find('=');
        argument.starts_with("--") && equals != std::string::npos) {
      name = name.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    const auto option = std::find_if(options.begin(), options.end(),
                                     [&](const Option& o) { return o.name == name; });
    // A flag given a value is no flag of ours.
    if (option == options.end() || (option->takesValue == TakesValue::No && value)) {
      return Result<>::failure(std::string(unknown) + argument + "'");
    }
    // The next argument is consumed whatever it looks like, even another option. An Optional
    // option never gets here, so the word after it is read on its own.
    if (option->takesValue == TakesValue::Yes && !value && i + 1 < arguments.size()) {
      value = arguments[++i];
    }
    if (Result<> taken = option->take(value); !taken.ok()) return taken;
  }
  return {};
}

Result<std::string> readOptionsAndProgram(std::string_view verb, const Arguments& arguments,
                                          std::span<const Option> options, const char* usage) {
  std::string program;
  const auto takeProgram = [&](const std::string& argument) -> Result<> {
    if (!program.empty()) return Result<>::failure("only one PROGRAM may be given");
    program = argument;
    return {};
  };
  const std::string frame = "qx " + std::string(verb) + ": ";
  if (const Result<> read = readOptions(arguments, options, Positionals::Accepted, takeProgram);
      !read.ok()) {
    return Result<std::string>::failure(frame + read.error + "\n");
  }
  if (program.empty()) return Result<std::string>::failure(frame + "no PROGRAM given\n" + usage);
  return program;
}

}  // namespace qx::cli
