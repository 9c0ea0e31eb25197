#pragma once

// The compile driver: one pass over the program lines, label resolution, the report.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/Model.h"

namespace qx {

struct CompileOptions {
  // Called for each stored named parameter / command with its 1-based number; leave empty
  // while the corresponding listing is switched off.
  std::function<void(const NamedParameter&, std::uint32_t)> appendParameterRecord;
  std::function<void(const StoredCommand&, std::uint32_t)> appendCommandRecord;
  // Progress over the lines: position, maximum.
  std::function<void(int, int)> progress;
  // The report's start line, already formatted in the user's short date and long time forms.
  std::string date;
  std::string time;
};

// Compiles `lines` into `comp` and returns the lines of the compile report.
// comp.errorCount tells success (0) or failure.
std::vector<std::string> compile(CompiledProgram& comp, const std::vector<std::string>& lines,
                                 const CompileOptions& options);

// Splits program text into editor lines: a line ends at CR LF, a lone LF or a lone CR, and a
// line break at the very end gives one more, empty, line. Empty text has no lines.
std::vector<std::string> splitProgramText(std::string_view text);

// An error as the user reads it beside its line: "error 57: value out of range", or for an
// unresolved jump "error 54: jump target "X" not defined in the module".
std::string diagnosticText(const CompileError& error);
// The program line an error belongs to, 1-based: the jump's own line for an unresolved jump.
std::int32_t diagnosticLine(const CompileError& error);

// An error of the last compile as data, so that no one reads it back out of the report.
struct ReportedError {
  std::size_t reportLine = 0;  // index of its "[Error - line: ..." line in the report
  std::int32_t line = 0;       // diagnosticLine
  std::string text;            // diagnosticText
};

// The errors of the last compile of `comp`, in the order of the error list and the report.
std::vector<ReportedError> reportedErrors(const CompiledProgram& comp);

}  // namespace qx
