#include "cli/CompileJob.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli/LocaleTexts.h"
#include "compiler/Compiler.h"
#include "listings/Listings.h"

namespace qx::cli {

namespace {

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

}  // namespace

std::optional<std::vector<std::string>> compileProgramFile(
    const std::string& program, const std::optional<std::filesystem::path>& buildDir,
    CompiledProgram& comp) {
  const auto text = readProgram(program);
  if (!text) {
    std::fprintf(stderr, "qx: cannot read '%s'\n", program.c_str());
    return std::nullopt;
  }

  const listings::LocaleTexts locale = currentLocaleTexts();
  CompileOptions options;
  options.date = locale.date;
  options.time = locale.time;

  listings::ListingContext context;
  if (buildDir) {
    std::error_code error;
    context.buildDir = *buildDir;
    context.locale = locale;
    context.programFile = std::filesystem::absolute(program, error).string();
    // The first compilation of a run: the listings begun before it show 0 devices.
    context.programmedModules = 0;
    listings::startParameterListing(context);
    listings::startCommandListing(context);
    options.appendParameterRecord = [&context](const NamedParameter& param, std::uint32_t n) {
      listings::appendParameterRecord(context.buildDir, param, n, context.locale.decimalSeparator);
    };
    options.appendCommandRecord = [&context](const StoredCommand& command, std::uint32_t n) {
      listings::appendCommandRecord(context.buildDir, command, n, context.locale.decimalSeparator);
    };
  }

  auto report = compile(comp, splitProgramText(*text), options);

  if (buildDir) {
    context.programmedModules = comp.programmedModules;
    listings::writeProgramTable(comp, context);
  }
  return report;
}

void printCompileReport(const std::vector<std::string>& report, const std::string& program,
                        const CompiledProgram& comp) {
  for (const auto& line : report) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  for (std::uint32_t i = 0; i < comp.errorCount; ++i) {
    const CompileError& error = comp.errorList[i];
    if (error.line == 0) {
      std::fprintf(stderr, "%s:%d: error %d: jump target \"%s\" not defined in the module\n",
                   program.c_str(), error.sourceLine, codeNumber(error.code), error.target.c_str());
    } else {
      std::fprintf(stderr, "%s:%d: error %d: %s\n", program.c_str(), error.line,
                   codeNumber(error.code), std::string(describeError(error.code)).c_str());
    }
  }
}

}  // namespace qx::cli
