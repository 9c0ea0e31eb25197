#include "compiler/Compile.h"

#include "compiler/Catalogue.h"
#include "compiler/Scanner.h"
#include "compiler/TextFormat.h"

namespace qx {

namespace {

constexpr std::uint8_t kTableFull = 51;
constexpr std::uint8_t kParameterDefinedTwice = 52;
constexpr std::uint8_t kParameterTableFull = 53;
constexpr std::uint8_t kUndefinedJumpTarget = 54;

void recordError(CompiledProgram& comp, CompileError entry) {
  if (comp.errorCount >= static_cast<std::uint32_t>(kMaxErrors)) return;
  comp.errorList[comp.errorCount] = std::move(entry);
  ++comp.errorCount;
}

void recordError(CompiledProgram& comp, std::int32_t line, std::uint8_t code) {
  recordError(comp, CompileError{line, code, line, {}});
}

void storeCommand(CompiledProgram& comp, const StoredCommand& scratch, std::int32_t line,
                  const CompileOptions& options) {
  const std::int32_t module = scratch.intParam[0];
  ++comp.moduleAccepted[module];
  if (comp.commandCount >= static_cast<std::uint32_t>(kMaxCommands) ||
      comp.moduleAccepted[module] > static_cast<std::uint32_t>(kCommandsPerModule)) {
    // The device record the check wrote stays in the image.
    recordError(comp, line, kTableFull);
    return;
  }
  StoredCommand& stored = comp.commandTable[comp.commandCount];
  stored = scratch;
  ++comp.commandCount;
  stored.sourceLine = line;
  if (options.appendCommandRecord) options.appendCommandRecord(stored, comp.commandCount);
}

void storeDefinition(CompiledProgram& comp, const StoredCommand& scratch, std::int32_t line,
                     const CompileOptions& options) {
  if (findNamedParameter(comp, scratch.name)) {
    recordError(comp, line, kParameterDefinedTwice);
    return;
  }
  if (comp.namedParamCount >= static_cast<std::uint32_t>(kMaxNamedParams)) {
    recordError(comp, line, kParameterTableFull);
    return;
  }
  NamedParameter& param = comp.paramTable[comp.namedParamCount];
  param.name = scratch.name;
  param.type = scratch.paramType[1];
  param.intValue = scratch.intParam[0];
  param.floatValue = scratch.floatParam[0];
  param.stringValue = scratch.stringParam[0];
  ++comp.namedParamCount;
  if (options.appendParameterRecord) options.appendParameterRecord(param, comp.namedParamCount);
}

void resolveLabels(CompiledProgram& comp) {
  for (int module = 0; module < kModuleCount; ++module) {
    for (int index = 0; index < kRecordsPerModule; ++index) {
      DeviceRecord& record = comp.record(module, index);
      if (!hasTargetLabel(record[1])) continue;
      std::string target;
      for (int i = 7; i <= 10 && record[i] != 0; ++i) target += static_cast<char>(record[i]);
      const Label* found = nullptr;
      for (std::uint32_t entry = 0; entry < comp.labelCount; ++entry) {
        const Label& label = comp.labelTable[entry];
        if (label.module == module && label.name == target) {
          found = &label;
          break;
        }
      }
      if (!found) {
        const auto line = comp.recordLine[static_cast<std::size_t>(module) * kRecordsPerModule +
                                          static_cast<std::size_t>(index)];
        recordError(comp, CompileError{0, kUndefinedJumpTarget, line, target});
        continue;
      }
      const auto row = static_cast<std::uint32_t>(found->row);
      for (int i = 0; i < 4; ++i) record[7 + i] = static_cast<std::uint8_t>(row >> (8 * i));
    }
  }
}

void countModules(CompiledProgram& comp) {
  comp.moduleCommandCount.fill(0);
  for (std::uint32_t i = 0; i < comp.commandCount; ++i) {
    const std::int32_t module = comp.commandTable[i].intParam[0];
    if (module >= 0 && module < kModuleCount) ++comp.moduleCommandCount[module];
  }
  comp.programmedModules = 0;
  for (const auto count : comp.moduleCommandCount) comp.programmedModules += count > 0;
}

std::vector<std::string> writeReport(CompiledProgram& comp, std::size_t lineCount,
                                     const CompileOptions& options) {
  std::vector<std::string> report;
  report.push_back("Compilation started: " + options.date + " at " + options.time);
  report.push_back(separatorLine());
  for (std::uint32_t i = 0; i < comp.errorCount; ++i) {
    const CompileError& error = comp.errorList[i];
    report.push_back("[Error - line: " + std::to_string(error.line) + "][" +
                     std::to_string(error.code) + "]  ");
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
  for (auto& record : comp.deviceImage) record.fill(0);
  comp.errorCount = comp.commandCount = comp.namedParamCount = comp.labelCount = 0;
  comp.moduleRecordCount.fill(0);
  comp.moduleAccepted.fill(0);

  const int lineCount = static_cast<int>(lines.size());
  if (options.progress) options.progress(0, lineCount);
  StoredCommand scratch;
  for (int n = 0; n < lineCount; ++n) {
    if (options.progress) options.progress(n, lineCount);
    const std::int32_t line = n + 1;
    const std::uint8_t code = parseLine(stripLine(lines[n]), comp, scratch);
    switch (code) {
      case kCommentLine:
      case kEmptyLine:
        break;
      case kCommandLine:
        scratch.sourceLine = line;
        if (const auto checked = checkCommand(comp, scratch); checked != kCommandAccepted) {
          recordError(comp, line, checked);
        } else {
          storeCommand(comp, scratch, line, options);
        }
        break;
      case kLiteralDefinition:
      case kExpressionDefinition:
        storeDefinition(comp, scratch, line, options);
        break;
      default:
        recordError(comp, line, code);
        break;
    }
  }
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
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current += c;
    }
  }
  lines.push_back(std::move(current));
  return lines;
}

std::string_view describeError(std::uint8_t code) {
  switch (code) {
    case 11:
      return "'%' inside the command name";
    case 12:
      return "no '(' before the end of the command line";
    case 13:
      return "the command line starts with '(' and has no command name";
    case 14:
      return "'%' inside the parameter list";
    case 15:
      return "more than 9 parameters";
    case 16:
      return "the parameter list is not closed by ')'";
    case 17:
      return "only a '%' comment may follow the closing ')'";
    case 18:
      return "the command name has a character other than a letter, digit or '_'";
    case 19:
      return "the command name starts with a digit";
    case 20:
      return "a parameter with '.' is not a valid number";
    case 21:
      return "a numeric parameter is not a valid 32-bit integer (or is empty)";
    case 22:
      return "a text parameter has a character other than a letter, digit or '_'";
    case 23:
      return "a text parameter starts with a digit";
    case 25:
      return "the definition name has a character other than a letter, digit or '_'";
    case 26:
      return "the definition name starts with a digit";
    case 28:
      return "the definition value is not a valid 32-bit integer";
    case 29:
      return "the definition value ends with '.'";
    case 31:
      return "the definition has no value (no '=')";
    case 32:
      return "the definition value is not a valid number";
    case 33:
      return "the definition has no name, or its value is not a valid name";
    case 39:
      return "the expression has a character other than digits, '+', '-', '*', '/', '.'"
             " (or names an undefined parameter)";
    case 40:
      return "the expression starts with '*' or '/'";
    case 41:
      return "the expression ends with an operator or '.'";
    case 42:
      return "\"*/\" in the expression";
    case 43:
      return "\"**\" in the expression";
    case 44:
      return "\"//\" in the expression";
    case 45:
      return "\"/*\" in the expression";
    case 46:
      return "'*' or '/' before the first digit of the expression";
    case 47:
      return "the first number of the expression is not valid";
    case 48:
      return "a number before an operator with a signed operand is not valid, is a zero"
             " divisor or overflows";
    case 49:
      return "a number before an operator is not valid, is a zero divisor or overflows";
    case 50:
      return "the last number of the expression is not valid, is a zero divisor or"
             " overflows";
    case 51:
      return "the module already holds 1000 commands (or the command table is full)";
    case 52:
      return "the named parameter is already defined";
    case 53:
      return "too many named parameters (1000 at most)";
    case 54:
      return "jump target not defined in the module";
    case 56:
      return "the module address is not an integer from 0 to 15";
    case 57:
      return "value out of range";
    case 58:
      return "the step division is not one of 2, 8, 10, 16, 20, 32, 40, 64";
    case 59:
      return "the output number is not 1 or 2";
    case 60:
      return "the state is not \"on\" or \"off\"";
    case 61:
      return "not a memory variable \"mem_0\" .. \"mem_9\"";
    case 63:
      return "the label is already defined in this module";
    case 64:
      return "the label is longer than 4 characters";
    case 65:
      return "the input or interrupt number is not 1 or 2";
    case 66:
      return "the message is longer than 4 characters";
    case 67:
      return "the edge is not \"falling\", \"rising\" or \"falling_rising\"";
    case 68:
      return "unknown command, wrong number of parameters or wrong parameter type";
    default:
      return "compile error";
  }
}

}  // namespace qx
