/*
 * Maps error codes to the words shown to the user. A constant table pairs each code with its text,
 * a check at build time rejects a code listed twice, and one lookup function searches the table
 * from the top. The compile driver's diagnostics put the found text after the code number, as in
 * "error 57: value out of range". Nothing here changes at run time, so a lookup needs no set-up.
 */
#include "compiler/CompileCodes.h"

#include <array>

namespace qx {

namespace {

// The text is a view, so it has to refer to storage that outlives the table, as string literals
// do.
struct ErrorText {
  CompileCode code;
  std::string_view text;
};

// Six codes have no row because they are not errors: CommentLine, CommandLine, LiteralDefinition,
// EmptyLine, ExpressionDefinition and CommandAccepted. Limits such as 1000 commands, 4 characters
// or addresses 0 to 15 are written out in the words, so a changed limit needs its text changed by
// hand. The array takes its size from the rows, and their order does not affect the result of a
// lookup.
constexpr std::array kErrorTexts = {
    ErrorText{CompileCode::PercentInName, "'%' inside the command name"},
    ErrorText{CompileCode::NoParameterList, "no '(' before the end of the command line"},
    ErrorText{CompileCode::NoName, "the command line starts with '(' and has no command name"},
    ErrorText{CompileCode::PercentInParameters, "'%' inside the parameter list"},
    ErrorText{CompileCode::TooManyParameters, "more than 9 parameters"},
    ErrorText{CompileCode::ListNotClosed, "the parameter list is not closed by ')'"},
    ErrorText{CompileCode::TextAfterList, "only a '%' comment may follow the closing ')'"},
    ErrorText{CompileCode::BadNameCharacter,
              "the command name has a character other than a letter, digit or '_'"},
    ErrorText{CompileCode::NameStartsWithDigit, "the command name starts with a digit"},
    ErrorText{CompileCode::BadFloat, "a parameter with '.' is not a valid number"},
    ErrorText{CompileCode::BadInteger,
              "a numeric parameter is not a valid 32-bit integer (or is empty)"},
    ErrorText{CompileCode::BadStringCharacter,
              "a text parameter has a character other than a letter, digit or '_'"},
    ErrorText{CompileCode::StringStartsWithDigit, "a text parameter starts with a digit"},
    ErrorText{CompileCode::BadDefinitionNameCharacter,
              "the definition name has a character other than a letter, digit or '_'"},
    ErrorText{CompileCode::DefinitionNameStartsWithDigit,
              "the definition name starts with a digit"},
    ErrorText{CompileCode::BadDefinitionInteger,
              "the definition value is not a valid 32-bit integer"},
    ErrorText{CompileCode::DefinitionEndsWithDot, "the definition value ends with '.'"},
    ErrorText{CompileCode::NoValue, "the definition has no value (no '=')"},
    ErrorText{CompileCode::NotANumber, "the definition value is not a valid number"},
    ErrorText{CompileCode::BadName, "the definition has no name, or its value is not a valid name"},
    ErrorText{CompileCode::BadExpressionCharacter,
              "the expression has a character other than digits, '+', '-', '*', '/', '.'"
              " (or names an undefined parameter)"},
    ErrorText{CompileCode::StartsWithProduct, "the expression starts with '*' or '/'"},
    ErrorText{CompileCode::EndsWithOperator, "the expression ends with an operator or '.'"},
    ErrorText{CompileCode::StarSlash, "\"*/\" in the expression"},
    ErrorText{CompileCode::StarStar, "\"**\" in the expression"},
    ErrorText{CompileCode::SlashSlash, "\"//\" in the expression"},
    ErrorText{CompileCode::SlashStar, "\"/*\" in the expression"},
    ErrorText{CompileCode::ProductBeforeDigit,
              "'*' or '/' before the first digit of the expression"},
    ErrorText{CompileCode::BadFirstNumber, "the first number of the expression is not valid"},
    ErrorText{CompileCode::BadNumberBeforeSignedOperand,
              "a number before an operator with a signed operand is not valid, is a zero"
              " divisor or overflows"},
    ErrorText{CompileCode::BadNumberBeforeOperator,
              "a number before an operator is not valid, is a zero divisor or overflows"},
    ErrorText{CompileCode::BadLastNumber,
              "the last number of the expression is not valid, is a zero divisor or"
              " overflows"},
    ErrorText{CompileCode::ModuleFull,
              "the module already holds 1000 commands (or the command table is full)"},
    ErrorText{CompileCode::ParameterDefinedTwice, "the named parameter is already defined"},
    ErrorText{CompileCode::ParameterTableFull, "too many named parameters (1000 at most)"},
    ErrorText{CompileCode::UndefinedJumpTarget, "jump target not defined in the module"},
    ErrorText{CompileCode::BadAddress, "the module address is not an integer from 0 to 15"},
    ErrorText{CompileCode::OutOfRange, "value out of range"},
    ErrorText{CompileCode::BadStepDivision,
              "the step division is not one of 2, 8, 10, 16, 20, 32, 40, 64"},
    ErrorText{CompileCode::BadOutput, "the output number is not 1 or 2"},
    ErrorText{CompileCode::BadState, "the state is not \"on\" or \"off\""},
    ErrorText{CompileCode::BadVariable, "not a memory variable \"mem_0\" .. \"mem_9\""},
    ErrorText{CompileCode::LabelDefinedTwice, "the label is already defined in this module"},
    ErrorText{CompileCode::LabelTooLong, "the label is longer than 4 characters"},
    ErrorText{CompileCode::BadInput, "the input or interrupt number is not 1 or 2"},
    ErrorText{CompileCode::MessageTooLong, "the message is longer than 4 characters"},
    ErrorText{CompileCode::BadEdge,
              "the edge is not \"falling\", \"rising\" or \"falling_rising\""},
    ErrorText{CompileCode::NoMatchingCommand,
              "unknown command, wrong number of parameters or wrong parameter type"},
};

// Compares each row with the rows after it, so each pair is tested once. It finds repeated codes
// only: a code without a row passes and gets the general text from describeError.
constexpr bool textsAreUnique() {
  for (std::size_t i = 0; i < kErrorTexts.size(); ++i) {
    for (std::size_t j = i + 1; j < kErrorTexts.size(); ++j) {
      if (kErrorTexts[i].code == kErrorTexts[j].code) return false;
    }
  }
  return true;
}
// Without this, a second row for a code would build but never be shown, as the lookup stops at the
// first match.
static_assert(textsAreUnique(), "each error code has one text");

}  // namespace

// The returned view points into a string literal, so it stays valid for the whole run. For
// UndefinedJumpTarget the text lacks the label's name; diagnosticText builds its own sentence with
// the name when the error's line is 0.
std::string_view describeError(CompileCode code) {
  for (const ErrorText& row : kErrorTexts) {
    if (row.code == code) return row.text;
  }
  // Reached by codes without a row, such as CommandAccepted, so the result is never empty for
  // them.
  return "compile error";
}

}  // namespace qx
