#pragma once

// Compiling a program file as the editor's Compile command does: listings begun before the
// compiler runs, the program table written after it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "compiler/Model.h"

namespace qx::cli {

// Reads PROGRAM and compiles it into `comp`; with `buildDir` also writes the four build files.
// Returns the report lines, or nothing (after a message on stderr) when PROGRAM can't be read.
std::optional<std::vector<std::string>> compileProgramFile(
    const std::string& program, const std::optional<std::filesystem::path>& buildDir,
    CompiledProgram& comp);

// The report on stdout, then one diagnostic a recorded error on stderr.
void printCompileReport(const std::vector<std::string>& report, const std::string& program,
                        const CompiledProgram& comp);

}  // namespace qx::cli
