#pragma once

// Definition lines: "#name=value", where the value is a number, a name or an expression over
// numbers and earlier names, evaluated left to right without precedence.

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/Model.h"

namespace qx {

enum class ValueKind { Empty, NotConvertible, Expression, Name, Number, BadName };

ValueKind classifyValue(std::string_view value);

// Parses a stripped line that starts with '#'. Returns 36 (literal or name), 38 (expression)
// or an error code; the name goes to scratch.name, the type letter to paramType[1] and the
// value to slot 0 of its type.
[[nodiscard]] CompileCode parseDefinition(std::string_view stripped, const CompiledProgram& comp,
                                          StoredCommand& scratch);

// Replaces the tokens of `value` that name a stored named parameter by their value text.
std::string replaceNames(std::string_view value, const CompiledProgram& comp);

// Evaluates an expression whose names were replaced. Returns 38 or an error code.
[[nodiscard]] CompileCode evaluateExpression(std::string_view text, StoredCommand& scratch);

}  // namespace qx
