#pragma once

// Result codes of the compile steps: the kind of a line, a checked command, or an error whose
// number the compile report shows. The numbers are part of the report and never change.

#include <cstdint>
#include <string_view>

namespace qx {

enum class CompileCode : std::uint8_t {
  PercentInName = 11,
  NoParameterList = 12,
  NoName = 13,
  PercentInParameters = 14,
  TooManyParameters = 15,
  ListNotClosed = 16,
  TextAfterList = 17,
  BadNameCharacter = 18,
  NameStartsWithDigit = 19,
  BadFloat = 20,
  BadInteger = 21,
  BadStringCharacter = 22,
  StringStartsWithDigit = 23,
  BadDefinitionNameCharacter = 25,
  DefinitionNameStartsWithDigit = 26,
  BadDefinitionInteger = 28,
  DefinitionEndsWithDot = 29,
  NoValue = 31,
  NotANumber = 32,
  BadName = 33,
  CommentLine = 34,
  CommandLine = 35,
  LiteralDefinition = 36,
  EmptyLine = 37,
  ExpressionDefinition = 38,
  BadExpressionCharacter = 39,
  StartsWithProduct = 40,
  EndsWithOperator = 41,
  StarSlash = 42,
  StarStar = 43,
  SlashSlash = 44,
  SlashStar = 45,
  ProductBeforeDigit = 46,
  BadFirstNumber = 47,
  BadNumberBeforeSignedOperand = 48,
  BadNumberBeforeOperator = 49,
  BadLastNumber = 50,
  ModuleFull = 51,  // the module holds 1000 commands, or the command table is full
  ParameterDefinedTwice = 52,
  ParameterTableFull = 53,
  UndefinedJumpTarget = 54,
  CommandAccepted = 55,
  BadAddress = 56,
  OutOfRange = 57,
  BadStepDivision = 58,
  BadOutput = 59,
  BadState = 60,
  BadVariable = 61,
  LabelDefinedTwice = 63,
  LabelTooLong = 64,
  BadInput = 65,
  MessageTooLong = 66,
  BadEdge = 67,
  NoMatchingCommand = 68,
};

// The number the report shows.
constexpr int codeNumber(CompileCode code) { return static_cast<int>(code); }

// What an error code means, in words for the user; "compile error" for a code with no text.
[[nodiscard]] std::string_view describeError(CompileCode code);

}  // namespace qx
