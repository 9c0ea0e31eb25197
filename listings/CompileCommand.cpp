/*
 * Drives one compile and the writing of listings around it. A switched-on listing is begun first,
 * then the compiler is given a callback that appends a record to it. Write failures go through
 * note into the result while the compile carries on. The program table comes last because it is
 * built from the finished program. A second entry point compiles with default options and hands
 * back the program or nothing.
 */
#include "listings/CompileCommand.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "compiler/Compile.h"

namespace qx::listings {

namespace {

// Keeps the first failure of each file: a listing that cannot be appended to fails once per
// block, and the user needs to hear of it once.
void note(std::vector<UnwrittenFile>& failures, std::optional<UnwrittenFile> failure) {
  if (!failure) return;
  const auto known = std::find_if(failures.begin(), failures.end(),
                                  [&](const UnwrittenFile& f) { return f.path == failure->path; });
  if (known == failures.end()) failures.push_back(std::move(*failure));
}

}  // namespace

CompileCommandResult runCompileCommand(CompiledProgram& program, std::string_view text,
                                       const CompileCommandOptions& options) {
  ListingContext context;
  context.buildDir = options.buildDir;
  context.locale = options.locale;
  context.programFile = options.programFile;
  context.programmedModules = program.programmedModules;

  CompileCommandResult result;
  auto& failures = result.unwrittenFiles;
  CompileOptions compileOptions;
  compileOptions.date = options.locale.date;
  compileOptions.time = options.locale.time;
  compileOptions.progress = options.progress;
  if (options.parameterListing) {
    note(failures, startParameterListing(context));
    // Both callbacks hold references to context and failures, which are locals of this function,
    // so they must not be kept or called after it returns.
    compileOptions.appendParameterRecord = [&context, &failures](const NamedParameter& param,
                                                                 std::uint32_t number) {
      note(failures,
           appendParameterRecord(context.buildDir, param, number, context.locale.decimalSeparator));
    };
  }
  if (options.commandListing) {
    note(failures, startCommandListing(context));
    compileOptions.appendCommandRecord = [&context, &failures](const StoredCommand& command,
                                                               std::uint32_t number) {
      note(failures,
           appendCommandRecord(context.buildDir, command, number, context.locale.decimalSeparator));
    };
  }

  if (options.beforeCompile) options.beforeCompile();
  result.report = compile(program, splitProgramText(text), compileOptions);
  if (options.afterCompile) options.afterCompile(result.report);

  if (options.programTable) {
    // The compile may have changed the count, so the copy taken at the start is refreshed before
    // the table's header is built from it.
    context.programmedModules = program.programmedModules;
    for (auto& failure : writeProgramTable(program, context)) note(failures, std::move(failure));
  }
  return result;
}

std::unique_ptr<CompiledProgram> compileInMemory(std::string_view text) {
  auto program = std::make_unique<CompiledProgram>();
  (void)compile(*program, splitProgramText(text), CompileOptions{});
  // The report is dropped above, so a caller learns that the text had errors but not which ones.
  if (program->errorCount != 0) return nullptr;
  return program;
}

}  // namespace qx::listings
