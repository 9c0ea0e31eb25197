#include "listings/CompileCommand.h"

#include "compiler/Compile.h"

namespace qx::listings {

std::vector<std::string> runCompileCommand(CompiledProgram& program, std::string_view text,
                                           const CompileCommandOptions& options) {
  ListingContext context;
  context.buildDir = options.buildDir;
  context.locale = options.locale;
  context.programFile = options.programFile;
  context.programmedModules = program.programmedModules;

  CompileOptions compileOptions;
  compileOptions.date = options.locale.date;
  compileOptions.time = options.locale.time;
  compileOptions.progress = options.progress;
  if (options.parameterListing) {
    startParameterListing(context);
    compileOptions.appendParameterRecord = [&context](const NamedParameter& param,
                                                      std::uint32_t number) {
      appendParameterRecord(context.buildDir, param, number, context.locale.decimalSeparator);
    };
  }
  if (options.commandListing) {
    startCommandListing(context);
    compileOptions.appendCommandRecord = [&context](const StoredCommand& command,
                                                    std::uint32_t number) {
      appendCommandRecord(context.buildDir, command, number, context.locale.decimalSeparator);
    };
  }

  if (options.beforeCompile) options.beforeCompile();
  auto report = compile(program, splitProgramText(text), compileOptions);
  if (options.afterCompile) options.afterCompile(report);

  if (options.programTable) {
    context.programmedModules = program.programmedModules;
    writeProgramTable(program, context);
  }
  return report;
}

}  // namespace qx::listings
