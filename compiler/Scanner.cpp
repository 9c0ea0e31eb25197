/*
 * Takes a line of program text from raw characters to a checked command. parseLine expects the
 * output of stripLine, hands '#' lines to parseDefinition and lets splitCommand cut a command into
 * raw parameters, which it converts into scratch. checkCommand goes on with that same scratch: it
 * puts in named parameters, compares the types with the catalogue row and calls the row's check.
 * It therefore needs a scratch for which parseLine returned CommandLine, and the definitions a
 * command uses must already be in the table.
 */
#include "compiler/Scanner.h"

#include "compiler/Catalogue.h"
#include "compiler/NamedParams.h"
#include "compiler/Numbers.h"

namespace qx {

namespace {

// '(' counts as numeric because the parameter loop starts on the opening bracket, which must not
// turn the first parameter into text. With '*' and '/' counted too, "2*3" fails as BadInteger and
// not as a bad string.
bool isNumericCharacter(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '(' || c == '.' || c == '*' ||
         c == '/';
}

bool isIdentifierCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Splits the text of a command line into its name and raw parameters (steps 1 to 5).
CompileCode splitCommand(std::string_view s, std::array<RawParameter, kMaxParams>& raws,
                         std::string& name, int& stored) {
  // The text must not be empty, or n - 1 would wrap; parseLine returns before this for an empty
  // line.
  const std::size_t n = s.size();
  std::size_t pos = 0;  // 0-based here; the last character is at n - 1
  while (s[pos] != '(' && pos != n - 1) {
    if (s[pos] == '%') return CompileCode::PercentInName;
    name += s[pos];
    ++pos;
  }
  // "AB" and "AB(" both end here, since the '(' must have something after it.
  if (pos == n - 1) return CompileCode::NoParameterList;
  if (name.empty()) return CompileCode::NoName;

  stored = 0;
  RawParameter current;
  auto store = [&]() -> bool {
    if (stored == kMaxParams) return false;
    current.position = static_cast<std::uint8_t>(stored + 1);
    raws[stored] = current;
    ++stored;
    current = RawParameter{};
    return true;
  };
  for (; s[pos] != ')' && pos != n - 1; ++pos) {
    const char c = s[pos];
    if (c == '%') return CompileCode::PercentInParameters;
    if (c == ',') {
      if (!store()) return CompileCode::TooManyParameters;
      continue;
    }
    if (!isNumericCharacter(c)) current.isNumeric = false;
    if (c == '.') current.hasDot = true;
    if (c != '(') current.text += c;
  }
  if (s[pos] != ')') return CompileCode::ListNotClosed;
  // The last parameter has no comma after it and is stored here. "A()" stores none, while "A(1,)"
  // stores an empty second one that later fails as BadInteger.
  if (s[pos - 1] != '(' && !store()) return CompileCode::TooManyParameters;
  // Only a comment may follow the list. The first test keeps s[pos + 1] inside the text.
  if (pos != n - 1 && s[pos + 1] != '%') return CompileCode::TextAfterList;
  return CompileCode::CommandLine;
}

}  // namespace

std::string stripLine(std::string_view line) {
  std::string stripped;
  stripped.reserve(line.size());
  for (const char c : line) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 33 && code <= 127) stripped += c;
  }
  return stripped;
}

IdentifierCheck checkIdentifier(std::string_view text) {
  for (const char c : text) {
    if (!isIdentifierCharacter(c)) return IdentifierCheck::BadCharacter;
  }
  return (text.front() >= '0' && text.front() <= '9') ? IdentifierCheck::StartsWithDigit
                                                      : IdentifierCheck::Valid;
}

CompileCode parseLine(std::string_view stripped, CompiledProgram& comp, StoredCommand& scratch) {
  if (stripped.empty()) return CompileCode::EmptyLine;
  if (stripped.front() == '#') return parseDefinition(stripped, comp, scratch);
  if (stripped.front() == '%') return CompileCode::CommentLine;

  std::string name;
  std::array<RawParameter, kMaxParams> raws;
  int stored = 0;
  if (const auto code = splitCommand(stripped, raws, name, stored);
      code != CompileCode::CommandLine) {
    return code;
  }

  // The value arrays are not cleared, so a slot has meaning only in the array that paramType
  // names.
  scratch.paramType.fill('*');
  scratch.paramCount = scratch.intCount = scratch.floatCount = scratch.stringCount = 0;
  if (const IdentifierCheck kind = checkIdentifier(name); kind == IdentifierCheck::BadCharacter) {
    return CompileCode::BadNameCharacter;
  } else if (kind == IdentifierCheck::StartsWithDigit) {
    return CompileCode::NameStartsWithDigit;
  }
  scratch.name = std::move(name);

  // A parameter keeps its position as the slot in each array: "A(5,x,1.5)" fills intParam[0],
  // stringParam[1] and floatParam[2].
  for (int k = 0; k < stored; ++k) {
    const RawParameter& raw = raws[k];
    if (raw.isNumeric && raw.hasDot) {
      const auto value = parseFloat(raw.text);
      if (!value) return CompileCode::BadFloat;
      scratch.floatParam[k] = *value;
      scratch.paramType[k] = 'f';
      ++scratch.floatCount;
    } else if (raw.isNumeric) {
      const auto value = parseInt32(raw.text);
      if (!value) return CompileCode::BadInteger;
      scratch.intParam[k] = *value;
      scratch.paramType[k] = 'i';
      ++scratch.intCount;
    } else {
      if (const IdentifierCheck kind = checkIdentifier(raw.text);
          kind == IdentifierCheck::BadCharacter) {
        return CompileCode::BadStringCharacter;
      } else if (kind == IdentifierCheck::StartsWithDigit) {
        return CompileCode::StringStartsWithDigit;
      }
      scratch.stringParam[k] = raw.text;
      scratch.paramType[k] = 's';
      ++scratch.stringCount;
    }
    ++scratch.paramCount;
  }
  return CompileCode::CommandLine;
}

CompileCode checkCommand(CompiledProgram& comp, StoredCommand& scratch) {
  for (int k = 0; k < scratch.paramCount; ++k) {
    if (scratch.paramType[k] != 's') continue;
    // Later entries compare against the replaced text, so a chain of text values follows
    // definitions forwards only.
    for (auto entry = findNamedParameter(comp, scratch.stringParam[k]); entry;
         entry = findNamedParameter(comp, scratch.stringParam[k], *entry + 1)) {
      // If a = b is stored before b = 5, the parameter a becomes b and then 5. Stored the other
      // way round, it stays the text b.
      const NamedParameter& param = comp.paramTable[*entry];
      --scratch.stringCount;
      switch (param.type) {
        case 'i':
          scratch.paramType[k] = 'i';
          scratch.intParam[k] = param.intValue;
          ++scratch.intCount;
          break;
        case 'f':
          scratch.paramType[k] = 'f';
          scratch.floatParam[k] = param.floatValue;
          ++scratch.floatCount;
          break;
        case 's':
          scratch.paramType[k] = 's';
          scratch.stringParam[k] = param.stringValue;
          ++scratch.stringCount;
          break;
        default:
          break;
      }
    }
  }

  // Matching comes after the replacement because the signature is compared with the final types.
  const auto id = findCommand(scratch.name);
  if (!id) return CompileCode::NoMatchingCommand;
  const CatalogueRow& row = commandCatalogue()[*id];
  if (scratch.paramCount != row.paramCount) return CompileCode::NoMatchingCommand;
  for (std::size_t k = 0; k < row.signature.size(); ++k) {
    const char type = scratch.paramType[k];
    const char wanted = row.signature[k];
    // An integer is accepted where a float is wanted but is not converted: the type stays 'i' and
    // the value stays in intParam when row.check gets it.
    const bool fits = wanted == 'f' ? (type == 'i' || type == 'f') : type == wanted;
    if (!fits) return CompileCode::NoMatchingCommand;
  }
  return row.check(comp, scratch, *id);
}

}  // namespace qx
