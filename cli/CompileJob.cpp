/*
 * Reads a program file whole, compiles it and prints what came of it. compileProgramFile reads
 * before it compiles, so an unreadable program fails with `comp` untouched. Otherwise compile
 * errors are left in `comp`, while the returned result carries the report lines and the build
 * files that were not written, ready for printCompileReport and buildFilesWritten.
 */
#include "cli/CompileJob.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "cli/Output.h"
#include "compiler/Compiler.h"
#include "listings/CompileCommand.h"
#include "serial/LocaleTexts.h"

namespace qx::cli {

namespace {

// The program's bytes, or why they cannot be read. Only a regular file is opened: a device or
// a FIFO could block or never end.
Result<std::string> readProgram(const std::string& path) {
  using Read = Result<std::string>;
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error) {
    return Read::failure(error.message());
  }
  if (!std::filesystem::is_regular_file(status)) {
    return Read::failure("not a regular file");
  }
  const auto size = std::filesystem::file_size(path, error);
  // An oversized file is refused before any of it is loaded. A failed size query is not fatal,
  // because the length is checked again after reading.
  if (!error && size > kMaxProgramBytes) {
    return Read::failure("larger than the 64 MB a program may have");
  }
  // Cleared so that a value left by an earlier call is not reported as the reason this open
  // failed.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return Read::failure(errno != 0 ? std::strerror(errno) : "cannot be opened");
  }
  std::ostringstream text;
  // An empty file inserts nothing, which sets failbit on `text`; tellp then gives -1, the size
  // check passes and the result is an empty string.
  text << file.rdbuf();
  // The file may have grown since it was measured.
  if (file.bad() || text.tellp() > static_cast<std::streamoff>(kMaxProgramBytes)) {
    return Read::failure(file.bad() ? "read error" : "larger than the 64 MB a program may have");
  }
  return text.str();
}

}  // namespace

Result<listings::CompileCommandResult> compileProgramFile(
    const std::string& program, const std::optional<std::filesystem::path>& buildDir,
    CompiledProgram& comp) {
  const Result<std::string> text = readProgram(program);
  if (!text.ok()) {
    return Result<listings::CompileCommandResult>::failure("qx: cannot read '" + program +
                                                           "': " + text.error + "\n");
  }

  listings::CompileCommandOptions options;
  // Without a build folder the listing options keep their defaults and only the locale is set.
  if (buildDir) {
    std::error_code error;
    options.buildDir = *buildDir;
    options.parameterListing = options.commandListing = options.programTable = true;
    options.programFile = std::filesystem::absolute(program, error).string();
  }
  options.locale = serial::currentLocaleTexts();
  return listings::runCompileCommand(comp, *text, options);
}

Result<> buildFilesWritten(const std::vector<listings::UnwrittenFile>& files) {
  std::string lines;
  for (const auto& file : files) {
    lines += "qx: build file not written: " + file.path.string() + ": " + file.reason + "\n";
  }
  // An empty string means success, so an empty list gives a result that is ok.
  return Result<>{lines};
}

void printCompileReport(const std::vector<std::string>& report, const std::string& program,
                        const CompiledProgram& comp) {
  for (const auto& line : report) std::printf("%s\n", line.c_str());
  flushOutput();  // the report before the diagnostics; a failure is told at the end
  // Only the first errorCount entries of errorList are read.
  for (std::uint32_t i = 0; i < comp.errorCount; ++i) {
    const CompileError& error = comp.errorList[i];
    std::fprintf(stderr, "%s:%d: %s\n", program.c_str(), diagnosticLine(error),
                 diagnosticText(error).c_str());
  }
}

}  // namespace qx::cli
