/*
 * Turns a program's text into tables that tell where its labels, messages and named parameters
 * stand. An update compiles the text, copies the results out of the shared compiler tables, and
 * then builds the index from the lines. Each line is first reduced to the characters the compiler
 * reads, with their original offsets kept, and then cut into tokens. Names are resolved against
 * the parameters defined on earlier lines, so the entry lines and the parameter table must be
 * filled before indexing starts, and must match entry for entry.
 */
#include "lsp/ProgramIndex.h"

#include <algorithm>

#include "compiler/Catalogue.h"
#include "compiler/Compile.h"
#include "compiler/Numbers.h"
#include "compiler/Scanner.h"

namespace qx::lsp {

namespace {

// Text made wholly of these characters is taken as a number by resolve() and is never looked up as
// a name.
bool isNumericCharacter(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '(' || c == '.' || c == '*' ||
         c == '/';
}

bool isWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The characters the compiler reads and where each stands in the line as written.
struct KeptCharacters {
  // `text` and `at` grow together: at[k] is the byte offset in the written line of text[k]. For
  // "Set Val(1)" the text is "SetVal(1)" and at[3] is 4.
  std::string text;
  std::vector<std::size_t> at;

  // Bytes [from, to) of `text` as a token; an empty one stands just after the character before.
  SourceToken token(std::size_t from, std::size_t to, bool dropParentheses = false) const {
    SourceToken result;
    if (from < to) {
      result.begin = at[from];
      // The range spans whatever was dropped in between: "Set Val" gives bytes 0 to 7 but the text
      // "SetVal". Parentheses left out of the text still count in the range.
      result.end = at[to - 1] + 1;
      for (std::size_t k = from; k < to; ++k) {
        if (!dropParentheses || text[k] != '(') result.text += text[k];
      }
    } else {
      result.begin = result.end = from > 0 ? at[from - 1] + 1 : 0;
    }
    return result;
  }
};

void readDefinition(const KeptCharacters& kept, SourceLine& result) {
  const std::string& s = kept.text;
  // A '%' starts a comment, so an '=' behind it does not make a value; when '=' is missing, npos
  // fails the same comparison.
  const std::size_t end = std::min(s.find('%'), s.size());
  const std::size_t equals = s.find('=');
  const bool hasValue = equals < end;
  result.name = kept.token(1, hasValue ? equals : end);
  if (!hasValue) return;
  // The value is kept whole here, and the names inside it are collected separately below. "#a="
  // gives one empty token just after the '='.
  result.parameters.push_back(kept.token(equals + 1, end));
  for (std::size_t k = equals + 1; k < end;) {
    if (!isWordCharacter(s[k])) {
      ++k;
      continue;
    }
    std::size_t wordEnd = k;
    while (wordEnd < end && isWordCharacter(s[wordEnd])) ++wordEnd;
    // A word that starts with a digit is passed over as a whole: in "speed*2+10ms" only "speed" is
    // kept, and the "ms" is not mistaken for a name.
    if (!(s[k] >= '0' && s[k] <= '9')) result.valueWords.push_back(kept.token(k, wordEnd));
    k = wordEnd;
  }
}

void readCommand(const KeptCharacters& kept, SourceLine& result) {
  const std::string& s = kept.text;
  const std::size_t open = s.find('(');
  const std::size_t percent = s.find('%');
  // npos is the largest value, so a missing '(' or '%' drops out of the minimum.
  const std::size_t nameEnd = std::min({open, percent, s.size()});
  result.name = kept.token(0, nameEnd);
  if (!result.name.text.empty() && checkIdentifier(result.name.text) == IdentifierCheck::Valid) {
    result.command = findCommand(result.name.text);
  }
  // A '%' before the '(' puts the list inside a comment, so the command has no list at all.
  if (open == std::string::npos || percent < open) return;
  result.listOpen = kept.at[open];
  if (open + 1 < s.size() && s[open + 1] == ')') return;  // "()": no parameters
  std::size_t from = open + 1;
  // The loop has no bound of its own; the test for the line's end comes first and keeps s[k] in
  // range. An unclosed list still gives its last parameter, so "Jump(3," yields "3" and an empty
  // one, which matters while a line is being typed.
  for (std::size_t k = open + 1;; ++k) {
    if (k == s.size() || s[k] == ')' || s[k] == '%') {
      result.parameters.push_back(kept.token(from, k, true));
      return;
    }
    if (s[k] == ',') {
      result.parameters.push_back(kept.token(from, k, true));
      from = k + 1;
    }
  }
}

}  // namespace

SourceLine readSourceLine(std::string_view line) {
  KeptCharacters kept;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    // Offsets are taken from the written line, so the dropped blanks and non-ASCII bytes still
    // count in `at`. As the first kept character decides the kind, leading blanks do not matter.
    if (c < 33 || c > 127) continue;
    kept.text += line[i];
    kept.at.push_back(i);
  }
  SourceLine result;
  if (kept.text.empty()) return result;
  if (kept.text.front() == '%') {
    result.kind = LineKind::Comment;
  } else if (kept.text.front() == '#') {
    result.kind = LineKind::Definition;
    readDefinition(kept, result);
  } else {
    result.kind = LineKind::Command;
    readCommand(kept, result);
  }
  return result;
}

// index() relies on the Label and Message answers to decide what it records, so a command missing
// here falls to Number and its labels or messages go unlisted.
SlotKind slotKind(std::uint8_t id, int parameter) {
  if (parameter == 0) return SlotKind::Address;
  switch (id) {
    case 11:  // SetOut
    case 21:  // WaitInput
      return parameter == 2 ? SlotKind::State : SlotKind::Number;
    case 12:  // SetVal
      return parameter == 1 ? SlotKind::Variable : SlotKind::Number;
    case 13:  // IncVal
    case 14:  // DecVal
      return SlotKind::Variable;
    case 15:  // Label
    case 16:  // Jump
      return SlotKind::Label;
    case 17:  // JumpInput
      return parameter == 1 ? SlotKind::Label : parameter == 3 ? SlotKind::State : SlotKind::Number;
    case 18:  // JumpVal
    case 23:  // JumpNotVal
      return parameter == 1   ? SlotKind::Label
             : parameter == 2 ? SlotKind::Variable
                              : SlotKind::Number;
    case 20:  // WaitMsg
    case 22:  // SendMsg
      return SlotKind::Message;
    case 24:  // Interrupt
      return parameter == 1 ? SlotKind::Label : parameter == 3 ? SlotKind::Edge : SlotKind::Number;
    case 27:  // JumpMsg
      return parameter == 1 ? SlotKind::Label : SlotKind::Message;
    default:
      return SlotKind::Number;
  }
}

ProgramIndex::ProgramIndex() : m_lines(1), m_sourceLines(1), m_modules(1, -1) {}

void ProgramIndex::update(std::string text, CompiledProgram& compiler) {
  m_text = std::move(text);
  std::vector<std::string> lines = splitProgramText(m_text);
  m_entryLines.clear();
  int currentLine = 0;
  CompileOptions options;
  // The compile reports its position through `progress`, and each stored parameter takes the
  // latest one as its line. This needs the position to be reported before the line's parameters
  // are stored.
  options.progress = [&currentLine](int position, int) { currentLine = position; };
  options.appendParameterRecord = [this, &currentLine](const NamedParameter&, std::uint32_t) {
    m_entryLines.push_back(currentLine);
  };
  compile(compiler, lines, options);
  // The tables are lent and the next document's compile reuses them, so the used part, up to the
  // count, is copied.
  m_errors.assign(compiler.errorList.begin(), compiler.errorList.begin() + compiler.errorCount);
  m_namedParameters.assign(compiler.paramTable.begin(),
                           compiler.paramTable.begin() + compiler.namedParamCount);
  // Cleared first, so a text with compile errors does not keep the findings of its previous state.
  m_findings.clear();
  if (compiler.errorCount == 0) m_findings = checkProgram(compiler);
  // Added after the compile, so the compiler sees the real split while the index has at least one
  // line.
  if (lines.empty()) lines.emplace_back();
  m_lines = std::move(lines);
  index();
}

std::vector<std::uint32_t> ProgramIndex::namedParametersBefore(int line) const {
  std::vector<std::uint32_t> entries;
  for (std::uint32_t entry = 0; entry < m_entryLines.size(); ++entry) {
    // The comparison is strict: a parameter is not yet visible on the line that defines it.
    if (m_entryLines[entry] < line) entries.push_back(entry);
  }
  return entries;
}

ResolvedValue ProgramIndex::resolve(std::string_view written, int line) const {
  ResolvedValue value;
  value.text = std::string(written);
  if (written.empty()) {
    // '*' marks a value that is neither number nor text: an empty parameter, or numeric characters
    // that do not parse.
    value.type = '*';
    return value;
  }
  if (std::all_of(written.begin(), written.end(), isNumericCharacter)) {
    if (written.find('.') != std::string_view::npos) {
      const auto number = parseFloat(written);
      value.type = number ? 'f' : '*';
      value.floatValue = number.value_or(0.0f);
    } else {
      const auto number = parseInt32(written);
      value.type = number ? 'i' : '*';
      value.intValue = number.value_or(0);
    }
    return value;
  }
  // As the compiler replaces a name: walking the table in order, a text value may be replaced
  // again by a later entry.
  for (std::uint32_t entry = 0; entry < m_entryLines.size() && m_entryLines[entry] < line;
       ++entry) {
    const NamedParameter& parameter = m_namedParameters[entry];
    if (parameter.name != value.text) continue;
    // Keeps the first match, the name the user wrote. If entry 0 maps a to the text "b" and entry
    // 1 maps b to 5, then "a" resolves to 5 but is named by entry 0. With the entries the other
    // way round it stays "b", since the walk does not go back.
    if (!value.namedBy) value.namedBy = entry;
    value.type = parameter.type;
    if (parameter.type == 's') {
      value.text = parameter.stringValue;
      continue;
    }
    value.intValue = parameter.intValue;
    value.floatValue = parameter.floatValue;
    // A number ends the chain; `text` keeps the last name that was replaced.
    break;
  }
  return value;
}

int ProgramIndex::moduleOf(int line) const {
  if (line < 0 || line >= static_cast<int>(m_modules.size())) return -1;
  return m_modules[static_cast<std::size_t>(line)];
}

void ProgramIndex::index() {
  m_sourceLines.clear();
  m_modules.assign(m_lines.size(), -1);
  m_labelDefinitions.clear();
  m_labelJumps.clear();
  m_messageSends.clear();
  m_messageWaits.clear();
  m_namedUses.clear();
  m_sourceLines.reserve(m_lines.size());
  for (const std::string& line : m_lines) m_sourceLines.push_back(readSourceLine(line));

  for (int n = 0; n < static_cast<int>(m_lines.size()); ++n) {
    const SourceLine& source = m_sourceLines[static_cast<std::size_t>(n)];
    // A definition's value can hold several names, so its words are looked up one by one rather
    // than as a whole.
    const std::vector<SourceToken>& written =
        source.kind == LineKind::Definition ? source.valueWords : source.parameters;
    for (const SourceToken& token : written) {
      const ResolvedValue value = resolve(token.text, n);
      if (value.namedBy) m_namedUses.push_back({*value.namedBy, Site{n, token, -1, 0}});
    }
    // Named uses are recorded before this test, so they are found in definitions and in commands
    // with an unknown name too.
    if (source.kind != LineKind::Command || !source.command) continue;
    const std::uint8_t id = *source.command;
    int module = -1;
    if (!source.parameters.empty()) {
      const ResolvedValue address = resolve(source.parameters[0].text, n);
      // An address that is a float, text or out of range leaves the module at -1; the line's
      // labels and messages are still recorded.
      if (address.type == 'i' && address.intValue >= 0 && address.intValue < kModuleCount) {
        module = address.intValue;
      }
    }
    m_modules[static_cast<std::size_t>(n)] = module;
    for (std::size_t k = 1; k < source.parameters.size(); ++k) {
      const SlotKind kind = slotKind(id, static_cast<int>(k));
      if (kind != SlotKind::Label && kind != SlotKind::Message) continue;
      const ResolvedValue value = resolve(source.parameters[k].text, n);
      if (value.type != 's' || value.text.empty()) continue;
      Site site{n, source.parameters[k], module, id};
      // The text becomes the resolved one while the range stays on the written token: if go stands
      // for "start", "Jump(3,go)" is listed under "start" at the bytes of "go".
      site.token.text = value.text;
      if (kind == SlotKind::Label) {
        (id == 15 ? m_labelDefinitions : m_labelJumps).push_back(std::move(site));
      } else {
        (id == 22 ? m_messageSends : m_messageWaits).push_back(std::move(site));
      }
    }
  }
}

}  // namespace qx::lsp
