#pragma once

#include <string>
#include <vector>

#include "compiler/Model.h"

namespace qx {

enum class FindingSeverity { Warning, Note };

// One mistake the checker sees in a program that compiles.
struct Finding {
  int module = 0;  // module address 0..15
  int line = 0;    // 1-based source line, the same numbering the compile errors use
  FindingSeverity severity = FindingSeverity::Warning;
  std::string text;  // short, in the style of the compile errors, names what and where
};

// Reads a compiled program (with its source lines) and returns what it finds, in line order.
std::vector<Finding> checkProgram(const CompiledProgram& program);

}  // namespace qx
