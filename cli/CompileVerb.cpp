#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "cli/LocaleTexts.h"
#include "cli/Verb.h"
#include "compiler/Kompilacja.h"
#include "listings/Log.h"

namespace qx::cli {

namespace {

constexpr const char* kUsage =
    "Usage: qx compile PROGRAM [--build-dir DIR]\n"
    "\n"
    "Compiles PROGRAM and prints the compile report on stdout; each recorded error is\n"
    "also printed on stderr as PROGRAM:LINE: error CODE: what is wrong.\n"
    "\n"
    "  --build-dir DIR  also write program.txt, program_data.qxp, paramerets.txt and\n"
    "                   functions.txt into DIR (created when missing)\n"
    "\n"
    "Exit status: 0 no compile errors, 1 compile errors, 2 unreadable PROGRAM or bad\n"
    "arguments.\n";

struct CompileArguments {
  std::string program;
  std::optional<std::filesystem::path> buildDir;
};

std::optional<CompileArguments> parseArguments(const Arguments& arguments) {
  CompileArguments parsed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--build-dir") {
      if (i + 1 == arguments.size()) {
        std::fprintf(stderr, "qx compile: --build-dir needs a folder\n");
        return std::nullopt;
      }
      parsed.buildDir = arguments[++i];
    } else if (argument.size() > 1 && argument[0] == '-') {
      std::fprintf(stderr, "qx compile: unknown option '%s'\n", argument.c_str());
      return std::nullopt;
    } else if (parsed.program.empty()) {
      parsed.program = argument;
    } else {
      std::fprintf(stderr, "qx compile: only one PROGRAM may be given\n");
      return std::nullopt;
    }
  }
  if (parsed.program.empty()) {
    std::fprintf(stderr, "qx compile: no PROGRAM given\n%s", kUsage);
    return std::nullopt;
  }
  return parsed;
}

std::optional<std::string> readProgram(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return text.str();
}

void printDiagnostics(const std::string& program, const CComp& comp) {
  for (std::uint32_t i = 0; i < comp.errorCount; ++i) {
    const SCompError& error = comp.errorList[i];
    if (error.line == 0) {
      std::fprintf(stderr, "%s:%d: error %u: jump target \"%s\" not defined in the module\n",
                   program.c_str(), error.sourceLine, error.code, error.target.c_str());
    } else {
      std::fprintf(stderr, "%s:%d: error %u: %s\n", program.c_str(), error.line, error.code,
                   std::string(describeError(error.code)).c_str());
    }
  }
}

int runCompile(const Arguments& arguments) {
  const auto parsed = parseArguments(arguments);
  if (!parsed) return kExitUsage;
  const auto text = readProgram(parsed->program);
  if (!text) {
    std::fprintf(stderr, "qx compile: cannot read '%s'\n", parsed->program.c_str());
    return kExitUsage;
  }

  const listings::LocaleTexts locale = currentLocaleTexts();
  CComp comp;
  CompileOptions options;
  options.date = locale.date;
  options.time = locale.time;

  listings::ListingContext context;
  if (parsed->buildDir) {
    std::error_code error;
    context.buildDir = *parsed->buildDir;
    context.locale = locale;
    context.programFile = std::filesystem::absolute(parsed->program, error).string();
    // The first compilation of a run: the listings begun before it show 0 devices.
    context.programmedModules = 0;
    listings::StartParameterListing(context);
    listings::StartCommandListing(context);
    const auto buildDir = context.buildDir;
    const auto separator = locale.decimalSeparator;
    options.appendParameterRecord = [buildDir, separator](const SParam& param, std::uint32_t n) {
      listings::AppendParameterRecord(buildDir, param, n, separator);
    };
    options.appendCommandRecord = [buildDir, separator](const SCommadn& command,
                                                        std::uint32_t n) {
      listings::AppendCommandRecord(buildDir, command, n, separator);
    };
  }

  const auto report = Compile(comp, SplitProgramText(*text), options);

  if (parsed->buildDir) {
    context.programmedModules = comp.programmedModules;
    listings::WriteProgramTable(comp, context);
  }
  for (const auto& line : report) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  printDiagnostics(parsed->program, comp);
  return comp.errorCount == 0 ? kExitOk : kExitFailed;
}

const VerbRegistration registration({"compile", "compile a program, print the report, write the build files",
                                     kUsage, runCompile});

}  // namespace
}  // namespace qx::cli
