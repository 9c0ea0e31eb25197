/*
 * Turns a definition line into a name, a type letter and a value in the scratch command.
 * parseDefinition cuts the line at '%' and '=', and classifyValue decides how the value is read;
 * literals are converted on the spot. Expressions first pass through replaceNames, which puts the
 * text of stored values in place of their names, and then through evaluateExpression, which folds
 * that text in float32. The stored parameters are only read here, so the new definition does not
 * enter the table by these calls.
 */
#include "compiler/NamedParams.h"

#include <cfloat>
#include <cmath>

#include "compiler/Numbers.h"
#include "compiler/Scanner.h"
#include "compiler/TextFormat.h"

namespace qx {

namespace {

bool isOperator(char c) { return c == '+' || c == '-' || c == '*' || c == '/'; }
bool isSign(char c) { return c == '+' || c == '-'; }
bool isProduct(char c) { return c == '*' || c == '/'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Every run of two or more signs becomes one: '-' for an odd count of '-', else '+'.
std::string collapseSignRuns(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size();) {
    if (!isSign(text[i])) {
      result += text[i++];
      continue;
    }
    int minuses = 0;
    std::size_t end = i;
    for (; end < text.size() && isSign(text[end]); ++end) minuses += text[end] == '-';
    result += (minuses % 2 == 1) ? '-' : '+';
    i = end;
  }
  return result;
}

// One step of the left-to-right evaluation, in double, rounded to float32.
// Division by zero and overflow do not produce a value.
std::optional<float> apply(float left, char op, float right) {
  const double a = left;
  const double b = right;
  double result = 0.0;
  switch (op) {
    case '+':
      result = a + b;
      break;
    case '-':
      result = a - b;
      break;
    case '*':
      result = a * b;
      break;
    default:
      if (b == 0.0) return std::nullopt;
      result = a / b;
      break;
  }
  // The product of two large floats is still finite as a double, so the comparison with FLT_MAX is
  // what rejects a result beyond float32 before the cast.
  if (!std::isfinite(result) || std::fabs(result) > FLT_MAX) return std::nullopt;
  return static_cast<float>(result);
}

}  // namespace

ValueKind classifyValue(std::string_view value) {
  if (value.empty()) return ValueKind::Empty;
  int operators = 0;
  int letters = 0;
  for (const char c : value) {
    operators += isOperator(c);
    letters += isLetter(c);
  }
  const bool signFirst = isSign(value.front());
  // A leading sign counts as an operator: "-5" has one and goes on as a number, while "-5+2" has
  // two and "5-2" has one inside, so both are expressions.
  if ((operators >= 1 && !signFirst) || (operators > 1 && signFirst)) {
    return ValueKind::Expression;
  }
  if (operators == 0 && letters > 0) {
    return checkIdentifier(value) == IdentifierCheck::Valid ? ValueKind::Name : ValueKind::BadName;
  }
  return parseFloat(value) ? ValueKind::Number : ValueKind::NotConvertible;
}

std::string replaceNames(std::string_view value, const CompiledProgram& comp) {
  auto replaced = [&](const std::string& token) -> std::string {
    const auto entry = findNamedParameter(comp, token);
    if (!entry) return token;
    const NamedParameter& param = comp.paramTable[*entry];
    switch (param.type) {
      case 'i':
        return std::to_string(param.intValue);
      case 'f':
        // The listing form has three decimals, so a stored 0.12345 enters the expression as
        // "0.123". Its point also makes evaluateExpression deliver a float.
        return formatListingFloat(param.floatValue, ".");
      default:
        return "";
    }
  };
  std::string result;
  std::string token;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // The last token takes the last character even when it is an operator.
    if (i + 1 == value.size()) {
      token += c;
      result += replaced(token);
    } else if (isOperator(c)) {
      result += replaced(token);
      result += c;
      token.clear();
    } else {
      token += c;
    }
  }
  return result;
}

CompileCode evaluateExpression(std::string_view text, StoredCommand& scratch) {
  if (text.empty()) return CompileCode::BadExpressionCharacter;
  // A name that replaceNames did not find still has its letters here and is refused.
  for (const char c : text) {
    if (!isDigit(c) && !isOperator(c) && c != '.') return CompileCode::BadExpressionCharacter;
  }
  if (isProduct(text.front())) return CompileCode::StartsWithProduct;
  if (isOperator(text.back()) || text.back() == '.') return CompileCode::EndsWithOperator;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const std::string_view pair = text.substr(i, 2);
    if (pair == "*/") return CompileCode::StarSlash;
    if (pair == "**") return CompileCode::StarStar;
    if (pair == "//") return CompileCode::SlashSlash;
    if (pair == "/*") return CompileCode::SlashStar;
  }
  // "+*5" gets past the test of the first character because it begins with a sign, and is caught
  // here.
  for (const char c : text) {
    if (isDigit(c)) break;
    if (isProduct(c)) return CompileCode::ProductBeforeDigit;
  }

  // A replaced name may bring its own sign: "5-a" with a at -3 arrives as "5--3" and becomes
  // "5+3".
  const std::string t = collapseSignRuns(text);
  std::string current;
  std::size_t i = 0;
  if (isSign(t[0])) {
    current += t[0];
    i = 1;
  }
  bool haveOperator = false;
  char pending = '+';
  // q holds the result so far and pending the operator that waits for its right operand. In
  // "2+3*4" q goes 2, then 5 when '*' is met, then 20 at the last character.
  float q = 0.0f;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (i + 1 == t.size()) {
      current += c;
      const auto number = parseFloat(current);
      if (!number) return CompileCode::BadLastNumber;
      if (!haveOperator) {
        q = *number;
      } else {
        const auto result = apply(q, pending, *number);
        if (!result) return CompileCode::BadLastNumber;
        q = *result;
      }
      break;
    }
    if (!isOperator(c)) {
      current += c;
      continue;
    }
    const bool signedOperand = isProduct(c) && isSign(t[i + 1]);
    const auto number = parseFloat(current);
    if (!haveOperator) {
      if (!number) return CompileCode::BadFirstNumber;
      q = *number;
      haveOperator = true;
    } else {
      // A bad operand, a division by zero or an overflow: the code of the operand's place.
      const CompileCode failure = signedOperand ? CompileCode::BadNumberBeforeSignedOperand
                                                : CompileCode::BadNumberBeforeOperator;
      if (!number) return failure;
      const auto result = apply(q, pending, *number);
      if (!result) return failure;
      q = *result;
    }
    pending = c;
    current.clear();
    // In "6*-2" the minus belongs to the next operand. It is taken and skipped here, or the loop
    // would treat it as an operator with an empty number before it.
    if (signedOperand) {
      current += t[i + 1];
      ++i;
    }
  }

  // The type follows the text and not the value: "7/2" has no point and gives the integer 3,
  // "7.0/2" gives the float 3.5.
  if (t.find('.') != std::string::npos) {
    scratch.paramType[1] = 'f';
    scratch.floatParam[0] = q;
  } else {
    const float truncated = std::trunc(q);
    // Casting a float outside int32 is undefined, so the range is tested first. The upper bound is
    // exclusive because 2147483647 has no exact float and 2147483648 has.
    if (!(truncated >= -2147483648.0f && truncated < 2147483648.0f))
      return CompileCode::BadDefinitionInteger;
    scratch.paramType[1] = 'i';
    scratch.intParam[0] = static_cast<std::int32_t>(truncated);
  }
  return CompileCode::ExpressionDefinition;
}

CompileCode parseDefinition(std::string_view stripped, const CompiledProgram& comp,
                            StoredCommand& scratch) {
  const std::string_view line = stripped.substr(0, stripped.find('%'));
  const std::size_t equals = line.find('=');
  const std::string_view namePart = line.substr(0, equals);
  // Without any '=' the value stays empty and the line ends as NoValue.
  std::string_view valuePart =
      equals == std::string_view::npos ? std::string_view{} : line.substr(equals);
  const bool valueHasDot = valuePart.find('.') != std::string_view::npos;

  // checkIdentifier reads the first character, so an empty name has to be turned away before that
  // call.
  if (namePart.size() == 1) return CompileCode::BadName;  // only "#"
  const std::string_view name = namePart.substr(1);
  if (const IdentifierCheck kind = checkIdentifier(name); kind == IdentifierCheck::BadCharacter) {
    return CompileCode::BadDefinitionNameCharacter;
  } else if (kind == IdentifierCheck::StartsWithDigit) {
    return CompileCode::DefinitionNameStartsWithDigit;
  }
  scratch.name = std::string(name);

  // A lone "=" stays as the value and fails as a number.
  if (valuePart.size() > 1) valuePart.remove_prefix(1);

  switch (classifyValue(valuePart)) {
    case ValueKind::Empty:
      return CompileCode::NoValue;
    case ValueKind::NotConvertible:
      return CompileCode::NotANumber;
    case ValueKind::BadName:
      return CompileCode::BadName;
    case ValueKind::Name:
      scratch.paramType[1] = 's';
      scratch.stringParam[0] = std::string(valuePart);
      return CompileCode::LiteralDefinition;
    case ValueKind::Number:
      if (valueHasDot) {
        // parseFloat accepts "5.", so the trailing point needs its own test.
        if (valuePart.back() == '.') return CompileCode::DefinitionEndsWithDot;
        scratch.paramType[1] = 'f';
        // classifyValue returned Number only after parseFloat had converted this same text, so the
        // result holds a value.
        scratch.floatParam[0] = *parseFloat(valuePart);
      } else {
        // Being a Number is not enough here: "2147483648" converts as a float but not as int32.
        const auto value = parseInt32(valuePart);
        if (!value) return CompileCode::BadDefinitionInteger;
        scratch.paramType[1] = 'i';
        scratch.intParam[0] = *value;
      }
      return CompileCode::LiteralDefinition;
    case ValueKind::Expression:
      break;
  }
  return evaluateExpression(replaceNames(valuePart, comp), scratch);
}

}  // namespace qx
