/*
 * Turns program lines into a device image, tables of commands and named parameters, and a text
 * report. Each line is parsed into one scratch command, which is then checked and stored, or kept
 * as a definition or an error, all in the shared CompiledProgram. Jumps are resolved only after
 * the last line, because a label may stand below the jump that names it. The report is written
 * last, from the finished counts and error list. The error functions at the end read that same
 * list, so their answers hold until the next compile.
 */
#include "compiler/Compile.h"

#include <algorithm>
#include <cassert>

#include "compiler/Catalogue.h"
#include "compiler/Scanner.h"
#include "compiler/TextFormat.h"

namespace qx {

namespace {

// Entries beyond kMaxErrors are dropped and the count stops there, so it stays non-zero and the
// compile still counts as failed.
void recordError(CompiledProgram& comp, CompileError entry) {
  if (comp.errorCount >= static_cast<std::uint32_t>(kMaxErrors)) return;
  comp.errorList[comp.errorCount] = std::move(entry);
  ++comp.errorCount;
}

// Fills both line fields with the same number. A zero in the first one is reserved for unresolved
// jumps.
void recordError(CompiledProgram& comp, std::int32_t line, CompileCode code) {
  recordError(comp, CompileError{line, code, line, {}});
}

// Relies on the check having accepted the command: the module number from intParam[0] is used as
// an index without a test. The module's counter rises before the limits are tested, so it also
// counts commands refused here.
void storeCommand(CompiledProgram& comp, const StoredCommand& scratch, std::int32_t line,
                  const CompileOptions& options) {
  const std::int32_t module = scratch.intParam[0];
  ++comp.moduleAccepted[module];
  if (comp.commandCount >= static_cast<std::uint32_t>(kMaxCommands) ||
      comp.moduleAccepted[module] > static_cast<std::uint32_t>(kCommandsPerModule)) {
    // The device record the check wrote stays in the image.
    recordError(comp, line, CompileCode::ModuleFull);
    return;
  }
  StoredCommand& stored = comp.commandTable[comp.commandCount];
  stored = scratch;
  ++comp.commandCount;
  stored.sourceLine = line;
  if (options.appendCommandRecord) options.appendCommandRecord(stored, comp.commandCount);
}

// The first definition of a name wins. Duplicates are tested before the table limit, so a repeated
// name in a full table is reported as ParameterDefinedTwice.
void storeDefinition(CompiledProgram& comp, const StoredCommand& scratch, std::int32_t line,
                     const CompileOptions& options) {
  if (findNamedParameter(comp, scratch.name)) {
    recordError(comp, line, CompileCode::ParameterDefinedTwice);
    return;
  }
  if (comp.namedParamCount >= static_cast<std::uint32_t>(kMaxNamedParams)) {
    recordError(comp, line, CompileCode::ParameterTableFull);
    return;
  }
  NamedParameter& param = comp.paramTable[comp.namedParamCount];
  param.name = scratch.name;
  // The type is read from slot 1, while the values come from slot 0.
  param.type = scratch.paramType[1];
  param.intValue = scratch.intParam[0];
  param.floatValue = scratch.floatParam[0];
  param.stringValue = scratch.stringParam[0];
  ++comp.namedParamCount;
  if (options.appendParameterRecord) options.appendParameterRecord(param, comp.namedParamCount);
}

// Replaces the label name in each jump record with the label's row. It must run only once per
// compile, since afterwards the same bytes hold a number and would be misread as a name.
void resolveLabels(CompiledProgram& comp) {
  for (int module = 0; module < kModuleCount; ++module) {
    // Records past the count were cleared before the compile and hold no jump.
    const int taken = static_cast<int>(
        std::min<std::uint32_t>(comp.moduleRecordCount[module], kRecordsPerModule));
    for (int index = 0; index < taken; ++index) {
      DeviceRecord& record = comp.record(module, index);
      if (!hasTargetLabel(record[1])) continue;
      std::string target;
      // The name ends at a zero byte or after four characters: bytes 'a', 'b', 0 give "ab".
      for (int i = 7; i <= 10 && record[i] != 0; ++i) target += static_cast<char>(record[i]);
      const Label* found = nullptr;
      for (std::uint32_t entry = 0; entry < comp.labelCount; ++entry) {
        const Label& label = comp.labelTable[entry];
        // Labels belong to a module, so two modules can use the same name for different rows.
        if (label.module == module && label.name == target) {
          found = &label;
          break;
        }
      }
      if (!found) {
        const auto line = comp.recordLine[static_cast<std::size_t>(module) * kRecordsPerModule +
                                          static_cast<std::size_t>(index)];
        recordError(comp, CompileError{0, CompileCode::UndefinedJumpTarget, line, target});
        continue;
      }
      const auto row = static_cast<std::uint32_t>(found->row);
      // Low byte first: row 300 becomes 44, 1, 0, 0.
      for (int i = 0; i < 4; ++i) record[7 + i] = static_cast<std::uint8_t>(row >> (8 * i));
    }
  }
}

// Counts only the commands that were stored, unlike moduleAccepted.
void countModules(CompiledProgram& comp) {
  comp.moduleCommandCount.fill(0);
  for (std::uint32_t i = 0; i < comp.commandCount; ++i) {
    const std::int32_t module = comp.commandTable[i].intParam[0];
    if (module >= 0 && module < kModuleCount) ++comp.moduleCommandCount[module];
  }
  comp.programmedModules = 0;
  for (const auto count : comp.moduleCommandCount) comp.programmedModules += count > 0;
}

// The start line and a separator come before the error lines.
constexpr std::size_t kFirstErrorReportLine = 2;

// Error lines must stay one per list entry and directly after the two opening lines, because
// reportedErrors computes their positions from that.
std::vector<std::string> writeReport(CompiledProgram& comp, std::size_t lineCount,
                                     const CompileOptions& options) {
  std::vector<std::string> report;
  report.push_back("Compilation started: " + options.date + " at " + options.time);
  report.push_back(separatorLine());
  assert(report.size() == kFirstErrorReportLine);
  for (std::uint32_t i = 0; i < comp.errorCount; ++i) {
    const CompileError& error = comp.errorList[i];
    report.push_back("[Error - line: " + std::to_string(error.line) + "][" +
                     std::to_string(codeNumber(error.code)) + "]  ");
  }
  countModules(comp);
  report.push_back(separatorLine());
  report.push_back("Compilation:");
  report.push_back("    Program lines:         " + std::to_string(lineCount));
  report.push_back("    All commands :         " + std::to_string(comp.commandCount));
  for (int module = 0; module < kModuleCount; ++module) {
    if (comp.moduleAccepted[module] == 0) continue;
    std::string label = "       Device " + std::to_string(module) + ":";
    label.resize(29, ' ');
    report.push_back(label + std::to_string(comp.moduleAccepted[module]));
  }
  report.push_back("    Programmed modules: " + std::to_string(comp.programmedModules));
  report.push_back("    Compilation errors:      " + std::to_string(comp.errorCount));
  report.push_back(separatorLine());
  report.push_back(comp.errorCount != 0 ? "Compilation completed - ERROR"
                                        : "Compilation completed - SUCCESS");
  return report;
}

}  // namespace

std::vector<std::string> compile(CompiledProgram& comp, const std::vector<std::string>& lines,
                                 const CompileOptions& options) {
  // Bytes left from an earlier compile could otherwise lengthen a short label name.
  for (auto& record : comp.deviceImage) record.fill(0);
  // Only the counts are reset; table entries beyond them may be leftovers and must not be read.
  comp.errorCount = comp.commandCount = comp.namedParamCount = comp.labelCount = 0;
  comp.moduleRecordCount.fill(0);
  comp.moduleAccepted.fill(0);

  const int lineCount = static_cast<int>(lines.size());
  if (options.progress) options.progress(0, lineCount);
  StoredCommand scratch;
  for (int n = 0; n < lineCount; ++n) {
    if (options.progress) options.progress(n, lineCount);
    const std::int32_t line = n + 1;
    const CompileCode code = parseLine(stripLine(lines[n]), comp, scratch);
    switch (code) {
      case CompileCode::CommentLine:
      case CompileCode::EmptyLine:
        break;
      case CompileCode::CommandLine:
        scratch.sourceLine = line;
        if (const auto checked = checkCommand(comp, scratch);
            checked != CompileCode::CommandAccepted) {
          recordError(comp, line, checked);
        } else {
          storeCommand(comp, scratch, line, options);
        }
        break;
      case CompileCode::LiteralDefinition:
      case CompileCode::ExpressionDefinition:
        storeDefinition(comp, scratch, line, options);
        break;
      default:
        recordError(comp, line, code);
        break;
    }
  }
  // Errors found here follow those of the line pass, so the list is not necessarily sorted by
  // program line.
  resolveLabels(comp);
  return writeReport(comp, lines.size(), options);
}

std::vector<std::string> splitProgramText(std::string_view text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(current));
      current.clear();
      // Skips the LF of a CR LF pair, which would otherwise add an empty line; LF CR still counts
      // as two breaks.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current += c;
    }
  }
  lines.push_back(std::move(current));
  return lines;
}

std::string diagnosticText(const CompileError& error) {
  const std::string prefix = "error " + std::to_string(codeNumber(error.code)) + ": ";
  if (error.line == 0) {
    return prefix + "jump target \"" + error.target + "\" not defined in the module";
  }
  return prefix + std::string(describeError(error.code));
}

std::int32_t diagnosticLine(const CompileError& error) {
  return error.line == 0 ? error.sourceLine : error.line;
}

std::vector<ReportedError> reportedErrors(const CompiledProgram& comp) {
  std::vector<ReportedError> errors;
  errors.reserve(comp.errorCount);
  for (std::uint32_t i = 0; i < comp.errorCount; ++i) {
    const CompileError& error = comp.errorList[i];
    errors.push_back({kFirstErrorReportLine + i, diagnosticLine(error), diagnosticText(error)});
  }
  return errors;
}

}  // namespace qx
