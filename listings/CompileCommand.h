#pragma once

// The Compile command's sequence, shared by the editor and `qx compile`: begin the listings
// that are switched on, compile with progress, then write the program table. Reading the
// program, showing the report and telling the user which build files were not written stay
// with the caller.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/Model.h"
#include "listings/Listings.h"

namespace qx::listings {

struct CompileCommandOptions {
  std::filesystem::path buildDir;          // where the switched-on files go
  bool parameterListing = false;           // paramerets.txt
  bool commandListing = false;             // functions.txt
  bool programTable = false;               // program.txt and program_data.qxp
  LocaleTexts locale;                      // the report's start line and the listings' numbers
  std::string programFile;                 // shown in the listing headers; empty while untitled
  std::function<void(int, int)> progress;  // position, maximum over the lines
  // The editor's own steps: saving the program once the listings are begun, and filling the
  // report and the preview pages before the program table is written.
  std::function<void()> beforeCompile;
  std::function<void(const std::vector<std::string>& report)> afterCompile;
};

struct CompileCommandResult {
  std::vector<std::string> report;
  // Each switched-on build file that could not be written (wholly or in part), once, in the
  // order the failures happened. The compile itself is unaffected by them.
  std::vector<UnwrittenFile> unwrittenFiles;
};

// Compiles `text` into `program` and returns the report lines and the build files that were
// not written. The listings begun before the compile show the device count of the compile
// before it, as `program` still holds it.
[[nodiscard]] CompileCommandResult runCompileCommand(CompiledProgram& program,
                                                     std::string_view text,
                                                     const CompileCommandOptions& options);

// The program text (8-bit, as the file holds it) compiled in memory alone, apart from the
// Compile command, so that no build file, listing or device image changes: what a simulation
// runs. nullptr when the text has errors.
[[nodiscard]] std::unique_ptr<CompiledProgram> compileInMemory(std::string_view text);

}  // namespace qx::listings
