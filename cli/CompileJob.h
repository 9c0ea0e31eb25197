#pragma once

// Compiling a program file as the editor's Compile command does: listings begun before the
// compiler runs, the program table written after it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "compiler/Model.h"
#include "listings/CompileCommand.h"
#include "result/Result.h"

namespace qx::cli {

// Programs larger than this are refused rather than read.
inline constexpr std::uintmax_t kMaxProgramBytes = 64u * 1024u * 1024u;

// Reads PROGRAM and compiles it into `comp`; with `buildDir` also writes the four build files.
// Returns the report lines and the build files not written; fails with the line for stderr when
// PROGRAM can't be read: missing, not a regular file, or too large.
Result<listings::CompileCommandResult> compileProgramFile(
    const std::string& program, const std::optional<std::filesystem::path>& buildDir,
    CompiledProgram& comp);

// The report on stdout, then one diagnostic a recorded error on stderr.
void printCompileReport(const std::vector<std::string>& report, const std::string& program,
                        const CompiledProgram& comp);

// Fails when a build file was not written, with one line for stderr each, the system's reason in
// it.
Result<> buildFilesWritten(const std::vector<listings::UnwrittenFile>& files);

}  // namespace qx::cli
