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

// 1: a valid identifier; 2: a character outside letters, digits and '_'; 3: starts with a digit.
// `text` must not be empty.
int checkIdentifier(std::string_view text);

// Kind of a stripped line (34 comment, 35 command, 36/38 definition, 37 empty) or an error
// code. Commands and definitions leave their result in `scratch`.
std::uint8_t parseLine(std::string_view stripped, CompiledProgram& comp, StoredCommand& scratch);

// Replaces named parameters, matches the catalogue and runs the check routine.
// Returns kCommandAccepted or an error code.
std::uint8_t checkCommand(CompiledProgram& comp, StoredCommand& scratch);

}  // namespace qx
