#include "cli/CompileJob.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "compiler/Compiler.h"
#include "listings/CompileCommand.h"
#include "serial/LocaleTexts.h"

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

  listings::CompileCommandOptions options;
  if (buildDir) {
    std::error_code error;
    options.buildDir = *buildDir;
    options.parameterListing = options.commandListing = options.programTable = true;
    options.programFile = std::filesystem::absolute(program, error).string();
  }
  options.locale = serial::currentLocaleTexts();
  return listings::runCompileCommand(comp, *text, options);
}

void printCompileReport(const std::vector<std::string>& report, const std::string& program,
                        const CompiledProgram& comp) {
  for (const auto& line : report) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  for (std::uint32_t i = 0; i < comp.errorCount; ++i) {
    const CompileError& error = comp.errorList[i];
    std::fprintf(stderr, "%s:%d: %s\n", program.c_str(), diagnosticLine(error),
                 diagnosticText(error).c_str());
  }
}

}  // namespace qx::cli
