#pragma once

// One line of program text: strip it, tell its kind, split a command into typed parameters,
// then replace named parameters, match the catalogue and run the command's check.

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/Model.h"

namespace qx {

// Keeps only the characters with codes 33..127, in order.
std::string stripLine(std::string_view line);

enum class IdentifierCheck { Valid, BadCharacter, StartsWithDigit };

// Whether `text` is a name of letters, digits and '_' that does not start with a digit.
// `text` must not be empty.
IdentifierCheck checkIdentifier(std::string_view text);

// Kind of a stripped line (34 comment, 35 command, 36/38 definition, 37 empty) or an error
// code. Commands and definitions leave their result in `scratch`.
[[nodiscard]] CompileCode parseLine(std::string_view stripped, CompiledProgram& comp,
                                    StoredCommand& scratch);

// Replaces named parameters, matches the catalogue and runs the check routine.
// Returns CompileCode::CommandAccepted or an error code.
[[nodiscard]] CompileCode checkCommand(CompiledProgram& comp, StoredCommand& scratch);

}  // namespace qx
