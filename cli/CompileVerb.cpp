#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/CompileJob.h"
#include "cli/Verb.h"
#include "listings/Listings.h"
#include "serial/LocaleTexts.h"

namespace qx::cli {

namespace {

constexpr const char* kUsage =
    "Usage: qx compile PROGRAM [--build-dir DIR] [--pages DIR]\n"
    "\n"
    "Compiles PROGRAM and prints the compile report on stdout; each recorded error is\n"
    "also printed on stderr as PROGRAM:LINE: error CODE: what is wrong.\n"
    "\n"
    "  --build-dir DIR  also write program.txt, program_data.qxp, paramerets.txt and\n"
    "                   functions.txt into DIR (created when missing)\n"
    "  --pages DIR      also write the editor's preview pages into DIR: qx0.txt ...\n"
    "                   qx15.txt and variables.txt, one page line a text line\n"
    "\n"
    "Exit status: 0 no compile errors; 1 compile errors; 2 PROGRAM unreadable (missing, not\n"
    "a regular file, over 64 MB), a build file not written (each one named on stderr with\n"
    "the reason; the report is printed all the same), stdout not writable, or bad arguments.\n";

struct CompileArguments {
  std::string program;
  std::optional<std::filesystem::path> buildDir;
  std::optional<std::filesystem::path> pagesDir;
};

// Writes one page; false (after a message on stderr) when the file could not be written.
bool writePage(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) file << line << '\n';
  file.close();
  if (file) return true;
  std::fprintf(stderr, "qx compile: cannot write '%s'\n", path.c_str());
  return false;
}

// The sixteen module pages and the variables page as the editor shows them.
bool writePages(const std::filesystem::path& folder, const CompiledProgram& program) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "qx compile: %s: %s\n", folder.c_str(), error.message().c_str());
    return false;
  }
  const std::string separator = serial::currentLocaleTexts().decimalSeparator;
  bool written = true;
  const auto pages = listings::modulePages(program, separator);
  for (int module = 0; module < kModuleCount; ++module) {
    written &= writePage(folder / ("qx" + std::to_string(module) + ".txt"),
                         pages[static_cast<std::size_t>(module)]);
  }
  written &= writePage(folder / "variables.txt", listings::variablesPage(program, separator));
  return written;
}

std::optional<CompileArguments> parseArguments(const Arguments& arguments) {
  CompileArguments parsed;
  const auto folder = [](const char* name, std::optional<std::filesystem::path>& target) {
    return Option{name, TakesValue::Yes, [name, &target](const std::optional<std::string>& value) {
                    if (!value) return UsageProblem(std::string(name) + " needs a folder");
                    target = *value;
                    return UsageProblem();
                  }};
  };
  const Option options[] = {folder("--build-dir", parsed.buildDir),
                            folder("--pages", parsed.pagesDir)};
  if (!readOptionsAndProgram("compile", arguments, options, parsed.program, kUsage)) {
    return std::nullopt;
  }
  return parsed;
}

int runCompile(const Arguments& arguments) {
  const auto parsed = parseArguments(arguments);
  if (!parsed) return kExitUsage;
  CompiledProgram comp;
  const auto result = compileProgramFile(parsed->program, parsed->buildDir, comp);
  if (!result) return kExitUsage;
  printCompileReport(result->report, parsed->program, comp);
  // Writing the files is this run's job: one that failed outweighs the compile's own result.
  const bool unwritten = printUnwrittenFiles(result->unwrittenFiles);
  const bool pagesWritten = !parsed->pagesDir || writePages(*parsed->pagesDir, comp);
  if (unwritten || !pagesWritten) return kExitUsage;
  return comp.errorCount == 0 ? kExitOk : kExitFailed;
}

const VerbRegistration registration({"compile",
                                     "compile a program, print the report, write the build files",
                                     kUsage, runCompile});

}  // namespace
}  // namespace qx::cli
