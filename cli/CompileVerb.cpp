/*
 * Carries out the compile verb from arguments to exit code. parseArguments fills a
 * CompileArguments, and runCompile then compiles, prints the report, writes the pages and prints
 * the findings, all from one CompiledProgram. Only bad arguments or an unreadable program end the
 * run early. Later failures are printed on stderr and remembered, and the exit code is chosen once
 * everything has run.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "checker/ProgramChecker.h"
#include "cli/Arguments.h"
#include "cli/CompileJob.h"
#include "cli/Verb.h"
#include "listings/Listings.h"
#include "serial/LocaleTexts.h"

namespace qx::cli {

namespace {

// Used twice: in the registration below, and after the error for a missing PROGRAM. The exit codes
// it promises are chosen in runCompile, so the two must change together.
constexpr const char* kUsage =
    "Usage: qx compile PROGRAM [--build-dir DIR] [--pages DIR] [--warnings[=error]]\n"
    "\n"
    "Compiles PROGRAM and prints the compile report on stdout; each recorded error is\n"
    "also printed on stderr as PROGRAM:LINE: error CODE: what is wrong.\n"
    "\n"
    "  --build-dir DIR  also write program.txt, program_data.qxp, paramerets.txt and\n"
    "                   functions.txt into DIR (created when missing)\n"
    "  --pages DIR      also write the editor's preview pages into DIR: qx0.txt ...\n"
    "                   qx15.txt and variables.txt, one page line a text line\n"
    "  --warnings       when PROGRAM compiles, also check it for mistakes that compile\n"
    "                   (a message nobody sends, lines never reached, a move before the\n"
    "                   motor is enabled, a loop that spins, ...) and print each finding on\n"
    "                   stderr as PROGRAM:LINE: warning: ... or PROGRAM:LINE: note: ...\n"
    "  --warnings=error the same, and a warning (not a note) fails the command with exit 3\n"
    "\n"
    "Exit status: 0 no compile errors; 1 compile errors; 2 PROGRAM unreadable (missing, not\n"
    "a regular file, over 64 MB), a build file not written (each one named on stderr with\n"
    "the reason; the report is printed all the same), stdout not writable, or bad arguments;\n"
    "3 with --warnings=error, warnings found in a program that compiles.\n";

// With --warnings=error, warnings make the command fail with this code of its own.
constexpr int kExitWarnings = 3;

// Off skips the checker, Print shows findings without touching the exit code, and Fail also turns
// a warning into kExitWarnings.
enum class WarningMode { Off, Print, Fail };

struct CompileArguments {
  std::string program;
  WarningMode warnings = WarningMode::Off;
  // Unset means the option was not given and nothing is written for it; the same holds for
  // pagesDir.
  std::optional<std::filesystem::path> buildDir;
  std::optional<std::filesystem::path> pagesDir;
};

// Writes one page, or fails with the line for stderr.
Result<> writePage(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  // Binary mode keeps each line end a bare '\n' on every platform, and trunc discards an older
  // page of the same name.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) file << line << '\n';
  // Closing flushes the buffer, so a full disk may show only now; testing the stream earlier could
  // miss it. A failed open also leaves the stream failed, so the one test below covers opening,
  // writing and closing.
  file.close();
  if (file) return {};
  return Result<>::failure("qx compile: cannot write '" + path.string() + "'\n");
}

// The sixteen module pages and the variables page as the editor shows them; a page that could
// not be written does not stop the others. Fails with a line for stderr for each.
Result<> writePages(const std::filesystem::path& folder, const CompiledProgram& program) {
  std::error_code error;
  // A folder that already exists is not an error here.
  std::filesystem::create_directories(folder, error);
  if (error) {
    return Result<>::failure("qx compile: " + folder.string() + ": " + error.message() + "\n");
  }
  const std::string separator = serial::currentLocaleTexts().decimalSeparator;
  std::string failures;
  const auto pages = listings::modulePages(program, separator);
  for (int module = 0; module < kModuleCount; ++module) {
    // The error text is empty for a page that was written, so appending it adds a line only for a
    // failure. If two pages fail, the returned error holds two lines; if none does, it stays empty
    // and the result is ok.
    failures += writePage(folder / ("qx" + std::to_string(module) + ".txt"),
                          pages[static_cast<std::size_t>(module)])
                    .error;
  }
  failures +=
      writePage(folder / "variables.txt", listings::variablesPage(program, separator)).error;
  return Result<>{failures};
}

// One line a finding on stderr, as compilers write theirs; true when any is a warning.
bool printFindings(const std::string& program, const std::vector<Finding>& findings) {
  bool warning = false;
  for (const Finding& finding : findings) {
    const bool isNote = finding.severity == FindingSeverity::Note;
    // Once set it stays set, and the loop goes on so that every finding is printed: a note, a
    // warning and a note give true, two notes give false.
    warning = warning || !isNote;
    std::fprintf(stderr, "%s:%d: %s: %s\n", program.c_str(), finding.line,
                 isNote ? "note" : "warning", finding.text.c_str());
  }
  return warning;
}

// The arguments, or the usage error as stderr shows it.
Result<CompileArguments> parseArguments(const Arguments& arguments) {
  CompileArguments parsed;
  // Builds a table row whose callback writes straight into a field of `parsed` by reference, so
  // `parsed` must outlive the reading of the options. When an option is repeated, the last folder
  // wins.
  const auto folder = [](const char* name, std::optional<std::filesystem::path>& target) {
    return Option{name, TakesValue::Yes, [name, &target](const std::optional<std::string>& value) {
                    if (!value) return Result<>::failure(std::string(name) + " needs a folder");
                    target = *value;
                    return Result<>{};
                  }};
  };
  // "--warnings" alone gives Print, "--warnings=error" gives Fail, and another value is refused.
  // In "--warnings error" the second word is taken as PROGRAM, since an Optional value comes only
  // after '='.
  const Option warnings{"--warnings", TakesValue::Optional,
                        [&parsed](const std::optional<std::string>& value) {
                          if (value && *value != "error")
                            return Result<>::failure("--warnings takes no value or =error");
                          parsed.warnings = value ? WarningMode::Fail : WarningMode::Print;
                          return Result<>{};
                        }};
  // Option keeps only a view of its name, so the names passed here must outlive the table; string
  // literals do.
  const Option options[] = {folder("--build-dir", parsed.buildDir),
                            folder("--pages", parsed.pagesDir), warnings};
  Result<std::string> program = readOptionsAndProgram("compile", arguments, options, kUsage);
  // The error already has the verb's name in front and its line end, so it is passed on unchanged.
  if (!program.ok()) return Result<CompileArguments>::failure(program.error);
  parsed.program = std::move(program).value();
  return parsed;
}

int runCompile(const Arguments& arguments) {
  const Result<CompileArguments> parsed = parseArguments(arguments);
  if (!parsed.ok()) {
    std::fputs(parsed.error.c_str(), stderr);
    return kExitUsage;
  }
  // Filled by compileProgramFile, then read by the report, the pages, the checker and the exit
  // code.
  CompiledProgram comp;
  const auto result = compileProgramFile(parsed->program, parsed->buildDir, comp);
  if (!result.ok()) {
    std::fputs(result.error.c_str(), stderr);
    return kExitUsage;
  }
  printCompileReport(result->report, parsed->program, comp);
  // Writing the files is this run's job: one that failed outweighs the compile's own result.
  const Result<> built = buildFilesWritten(result->unwrittenFiles);
  // On success the error is empty and this prints nothing.
  std::fputs(built.error.c_str(), stderr);
  // Pages are written even when the program has compile errors, and even when a build file failed.
  const Result<> paged = parsed->pagesDir ? writePages(*parsed->pagesDir, comp) : Result<>{};
  std::fputs(paged.error.c_str(), stderr);
  // Findings only for a program that compiled: a refused line would make false ones.
  const bool warned = parsed->warnings != WarningMode::Off && comp.errorCount == 0 &&
                      printFindings(parsed->program, checkProgram(comp));
  // The order of these tests sets the priority: two compile errors together with one unwritten
  // page exit with kExitUsage, not kExitFailed.
  if (!built.ok() || !paged.ok()) return kExitUsage;
  if (comp.errorCount != 0) return kExitFailed;
  // `warned` can be true only when there were no compile errors, and it changes the exit code only
  // in Fail mode; in Print mode the same warning still ends in kExitOk.
  return warned && parsed->warnings == WarningMode::Fail ? kExitWarnings : kExitOk;
}

// A namespace-scope object whose construction hands over the verb's name, summary, usage and entry
// point; nothing else in these sources calls runCompile directly.
const VerbRegistration registration({"compile",
                                     "compile a program, print the report, write the build files",
                                     kUsage, runCompile});

}  // namespace
}  // namespace qx::cli
