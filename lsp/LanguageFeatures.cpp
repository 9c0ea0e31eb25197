/*
 * Answers an editor's questions about one indexed program by reading the index, which no method
 * here changes, so they may be called in any order once it is up to date. Hover, definition and
 * references share one path: symbolAt finds and classifies the token under the caret, then
 * sitesNamed or the named parameter's entry leads to the lines involved. Completion and signature
 * help judge the text before the caret instead, so they can serve a line that is still being
 * typed. Lines are 0-based and columns are bytes until range() turns them into the client's units,
 * while texts meant for a reader count lines from 1.
 */
#include "lsp/LanguageFeatures.h"

#include <algorithm>
#include <map>
#include <set>

#include "compiler/Catalogue.h"
#include "compiler/Compile.h"
#include "compiler/Scanner.h"
#include "compiler/TextFormat.h"
#include "help/CommandHelp.h"

namespace qx::lsp {

namespace {

// Protocol enumerations.
constexpr int kSeverityError = 1;
constexpr int kSeverityWarning = 2;
constexpr int kSeverityInformation = 3;
constexpr int kCompletionFunction = 3;
constexpr int kCompletionKeyword = 14;
constexpr int kCompletionReference = 18;
constexpr int kCompletionConstant = 21;
constexpr int kCompletionEvent = 23;
// Symbol kinds are numbered apart from completion kinds: 14 is a constant here but a keyword in
// the group above, so the two groups can't be mixed.
constexpr int kSymbolModule = 2;
constexpr int kSymbolFunction = 12;
constexpr int kSymbolConstant = 14;
constexpr int kPlainText = 1;
constexpr int kSnippet = 2;

// Spelled out as ASCII ranges because std::isalnum depends on the locale and is undefined for
// negative char values. A byte of a non-ASCII letter therefore ends a word.
bool isWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string trimmedRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

// Puts a newline between lines but none after the last, so {"a ", "b"} gives "a\nb".
std::string joinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += trimmedRight(lines[i]);
  }
  return text;
}

Json plainText(std::string value) {
  return Json{{"kind", "plaintext"}, {"value", std::move(value)}};
}

// "3 (module 0), 9 (module 1)"; a long list ends with how many more there are.
std::string lineList(const std::vector<const Site*>& sites) {
  // With ten sites the text lists eight and ends with " and 2 more".
  constexpr std::size_t kShown = 8;
  std::string text;
  for (std::size_t i = 0; i < sites.size() && i < kShown; ++i) {
    if (!text.empty()) text += ", ";
    text += std::to_string(sites[i]->line + 1);
    // A negative module means that the site belongs to none, so the module is left out.
    if (sites[i]->module >= 0) text += " (module " + std::to_string(sites[i]->module) + ")";
  }
  if (sites.size() > kShown) text += " and " + std::to_string(sites.size() - kShown) + " more";
  return text.empty() ? "none" : text;
}

// The result points into `sites`, which must outlive it and stay unchanged; passing a temporary
// would leave dangling pointers. Without `module` the name matches in the whole program, as
// messages need; labels are looked up within one module.
std::vector<const Site*> sitesNamed(const std::vector<Site>& sites, std::string_view name,
                                    std::optional<int> module = std::nullopt) {
  std::vector<const Site*> found;
  for (const Site& site : sites) {
    if (site.token.text == name && (!module || site.module == *module)) found.push_back(&site);
  }
  return found;
}

std::string valueText(const NamedParameter& parameter) {
  switch (parameter.type) {
    case 'i':
      return formatListingInt(parameter.intValue);
    case 'f':
      return formatListingFloat(parameter.floatValue);
    default:
      return parameter.stringValue;
  }
}

// The parameter dialog's label of each parameter of command `id`.
std::vector<std::string> parameterLabels(std::uint8_t id) {
  const CatalogueRow& row = commandCatalogue()[id];
  // The address label comes first and has no entry in dialogLabels, hence k - 1 below. A parameter
  // without a label gets its letter: k = 1 gives 'B', since 'A' is the address.
  std::vector<std::string> labels{std::string(kAddressLabel)};
  for (std::size_t k = 1; k < row.paramCount; ++k) {
    const std::string_view label = commandHelp()[id].dialogLabels[k - 1];
    labels.push_back(label.empty() ? std::string(1, static_cast<char>('A' + k))
                                   : std::string(label));
  }
  return labels;
}

// What the token under the caret stands for.
struct Symbol {
  // The kind decides which fields may be read: `command` for Command, `entry` for NamedParameter,
  // `name` and `module` for Label and Message. Some of them are also filled when the kind stays
  // None, so test the kind first. `token` is set for each kind other than None.
  enum class Kind { None, Command, Label, Message, NamedParameter };
  Kind kind = Kind::None;
  std::uint8_t command = 0;
  std::string name;
  int module = -1;
  std::uint32_t entry = 0;
  const SourceToken* token = nullptr;
};

// The token that holds `byte`, or ends at it.
const SourceToken* tokenAt(const std::vector<const SourceToken*>& tokens, std::size_t byte) {
  // Two passes, so that a token holding the byte wins over one that merely ends there. With tokens
  // [0,5) and [5,9), byte 5 gives the second; byte 9 gives the second too, through the later loop.
  // That loop skips empty tokens.
  for (const SourceToken* token : tokens) {
    if (token->begin <= byte && byte < token->end) return token;
  }
  for (const SourceToken* token : tokens) {
    if (token->begin < token->end && token->end == byte) return token;
  }
  return nullptr;
}

// Classifies the token under the caret in steps: first the kind of line, then whether the token is
// the line's name or a value, and last what the value resolves to. Each early return leaves the
// kind at None unless a step has set it.
Symbol symbolAt(const ProgramIndex& index, const Caret& caret) {
  Symbol symbol;
  const SourceLine& source = index.sourceLine(caret.line);
  std::vector<const SourceToken*> tokens{&source.name};
  const auto& words = source.kind == LineKind::Definition ? source.valueWords : source.parameters;
  for (const SourceToken& token : words) tokens.push_back(&token);
  const SourceToken* token = tokenAt(tokens, caret.byte);
  if (!token) return symbol;
  symbol.token = token;
  if (source.kind == LineKind::Definition) {
    if (token == &source.name) {
      // The + 1 takes in the caret's own line, where this definition stands. If the line produced
      // no entry, nothing matches and the kind stays None.
      for (const std::uint32_t entry : index.namedParametersBefore(caret.line + 1)) {
        if (index.definitionLine(entry) == caret.line) {
          symbol.kind = Symbol::Kind::NamedParameter;
          symbol.entry = entry;
        }
      }
    } else if (const auto value = index.resolve(token->text, caret.line); value.namedBy) {
      // The value of a definition can itself name another parameter; the symbol is then that other
      // one, not the one being defined.
      symbol.kind = Symbol::Kind::NamedParameter;
      symbol.entry = *value.namedBy;
    }
    return symbol;
  }
  if (source.kind != LineKind::Command || !source.command) return symbol;
  symbol.command = *source.command;
  if (token == &source.name) {
    symbol.kind = Symbol::Kind::Command;
    return symbol;
  }
  // The name token has been handled above, so `token` points into source.parameters and the
  // distance from its start is the parameter's index. This would break if `tokens` held copies.
  const int parameter = static_cast<int>(token - source.parameters.data());
  const ResolvedValue value = index.resolve(token->text, caret.line);
  // Tested before the slot: a named parameter used where a label is expected is followed as a
  // named parameter, not as the label it stands for.
  if (value.namedBy) {
    symbol.kind = Symbol::Kind::NamedParameter;
    symbol.entry = *value.namedBy;
    return symbol;
  }
  if (value.type != 's') return symbol;
  const SlotKind slot = slotKind(*source.command, parameter);
  // A string in another kind of slot leaves the kind at None, so hover, definition and references
  // answer null for it.
  if (slot == SlotKind::Label) symbol.kind = Symbol::Kind::Label;
  if (slot == SlotKind::Message) symbol.kind = Symbol::Kind::Message;
  symbol.name = value.text;
  symbol.module = index.moduleOf(caret.line);
  return symbol;
}

// Bytes [begin, end) of the word of name characters around `byte`.
std::pair<std::size_t, std::size_t> wordAround(std::string_view line, std::size_t byte) {
  // Grows from `byte` in both directions. In "ab_1(x", byte 2 gives [0,4); where no name character
  // touches `byte`, both ends equal it, and an edit of that range is a plain insertion.
  std::size_t begin = byte;
  while (begin > 0 && isWordCharacter(line[begin - 1])) --begin;
  std::size_t end = byte;
  while (end < line.size() && isWordCharacter(line[end])) ++end;
  return {begin, end};
}

}  // namespace

std::string commandHelpText(std::uint8_t id) {
  std::vector<std::string> lines = splitHelpText(commandHelp()[id].description);
  // An empty line separates the description from the parameters.
  lines.emplace_back();
  for (std::string& line : parameterHelpLines(id)) lines.push_back(std::move(line));
  return joinedLines(lines);
}

std::optional<Caret> LanguageFeatures::caretOf(const Json& position) const {
  const Json& line = position.at("line");
  const Json& character = position.at("character");
  // is_number_integer also accepts unsigned numbers, so the sign is tested apart. Fractions,
  // strings and negative numbers are refused with InvalidParams instead of being converted.
  if (!line.is_number_integer() || !character.is_number_integer() || line.get<std::int64_t>() < 0 ||
      character.get<std::int64_t>() < 0) {
    throw RequestError(ErrorCode::InvalidParams, "a position is two numbers from 0");
  }
  const auto number = line.get<std::uint64_t>();
  // Compared at 64 bits before the cast to int, so a huge line number can't wrap round to a valid
  // row.
  if (number >= m_index.lines().size()) return std::nullopt;
  const auto row = static_cast<int>(number);
  const std::string& text = m_index.lines()[number];
  return Caret{row, byteOffsetOf(text, character.get<std::uint64_t>(), m_client.encoding)};
}

// `begin` and `end` are byte offsets in the same line, and `line` must exist in the index, because
// it is used as a subscript unchecked.
Json LanguageFeatures::range(int line, std::size_t begin, std::size_t end) const {
  const std::string& text = m_index.lines()[static_cast<std::size_t>(line)];
  const auto point = [&](std::size_t byte) {
    return Json{{"line", line}, {"character", unitsBefore(text, byte, m_client.encoding)}};
  };
  return Json{{"start", point(begin)}, {"end", point(end)}};
}

Json LanguageFeatures::location(int line, const SourceToken& token) const {
  return Json{{"uri", m_uri}, {"range", range(line, token.begin, token.end)}};
}

// The line without its leading and trailing blanks.
Json LanguageFeatures::lineRange(int line) const {
  const std::string& text = m_index.lines()[static_cast<std::size_t>(line)];
  // On a blank line find_first_not_of gives npos, which min turns into the line's length; the
  // range is then empty and stands at the line's end. For "  AB " begin is 2 and last is 3, giving
  // [2,4).
  const std::size_t begin = std::min(text.find_first_not_of(" \t"), text.size());
  const std::size_t last = text.find_last_not_of(" \t");
  return range(line, begin, last == std::string::npos ? begin : last + 1);
}

Json LanguageFeatures::diagnostics() const {
  Json list = Json::array();
  const int lastLine = static_cast<int>(m_index.lines().size()) - 1;
  // Keeps a diagnostic inside the document even if its reported line is 0 or past the end.
  // std::clamp needs lastLine to be at least 0, so the index must hold at least one line.
  const auto clamp = [lastLine](int line) { return std::clamp(line, 0, lastLine); };
  for (const CompileError& error : m_index.errors()) {
    // Reported lines count from 1 and the index from 0, hence the - 1 here and for the findings
    // below.
    const int line = clamp(diagnosticLine(error) - 1);
    Json where = lineRange(line);
    if (error.code == CompileCode::UndefinedJumpTarget) {
      // The target that missed, where the jump names it.
      for (const Site& jump : m_index.labelJumps()) {
        if (jump.line == line && jump.token.text == error.target) {
          where = range(line, jump.token.begin, jump.token.end);
        }
      }
    }
    list.push_back(Json{{"range", where},
                        {"severity", kSeverityError},
                        {"code", codeNumber(error.code)},
                        {"source", "qx"},
                        {"message", diagnosticText(error)}});
  }
  // Findings come after the errors and carry no code. Those that are not warnings are shown as
  // information.
  for (const Finding& finding : m_index.findings()) {
    list.push_back(
        Json{{"range", lineRange(clamp(finding.line - 1))},
             {"severity", finding.severity == FindingSeverity::Warning ? kSeverityWarning
                                                                       : kSeverityInformation},
             {"source", "qx"},
             {"message", finding.text}});
  }
  return list;
}

// Chooses candidates by where the caret stands: after a '%', on a '#' line, inside a command's
// parameters, or at the start of a line. The tests run in that order and each branch returns its
// own list. "isIncomplete" is false throughout, so the client may filter the list itself as typing
// goes on.
Json LanguageFeatures::completion(const Caret& caret) const {
  const std::string& line = m_index.lines()[static_cast<std::size_t>(caret.line)];
  const std::string_view before = std::string_view(line).substr(0, caret.byte);
  const std::string kept = stripLine(before);
  // The word reaches past the caret, so accepting an item in the middle of a word replaces all of
  // it rather than leaving its tail behind.
  const auto [wordBegin, wordEnd] = wordAround(line, caret.byte);
  Json items = Json::array();
  const Json editRange = range(caret.line, wordBegin, wordEnd);
  // The first character of sortText ranks the groups: labels, messages and keywords use "0" and so
  // come before named parameters with "1".
  const auto item = [&](const std::string& label, int kind, const std::string& detail,
                        const std::string& sortText) {
    return Json{{"label", label},
                {"kind", kind},
                {"detail", detail},
                {"sortText", sortText},
                {"textEdit", {{"range", editRange}, {"newText", label}}}};
  };
  // Shared by the named parameters, labels and messages of one request, so the same text appears
  // once and the group added first keeps it. The order of the add calls below therefore decides
  // which detail is shown.
  std::set<std::string> offered;
  const auto addNamed = [&](const std::string& types) {
    // Takes the definitions before the caret's line, so a definition is not offered its own name
    // as its value.
    for (const std::uint32_t entry : m_index.namedParametersBefore(caret.line)) {
      const NamedParameter& parameter = m_index.namedParameters()[entry];
      // `types` is a set of type letters: "if" admits parameters of type 'i' or 'f' and passes
      // over 's'.
      if (types.find(parameter.type) == std::string::npos) continue;
      if (!offered.insert(parameter.name).second) continue;
      items.push_back(item(parameter.name, kCompletionConstant,
                           "# " + parameter.name + " = " + valueText(parameter),
                           "1" + parameter.name));
    }
  };
  const auto addLabels = [&](std::optional<int> module) {
    for (const Site& site : m_index.labelDefinitions()) {
      // A label on the caret's own line is skipped, since it may be the very word being typed.
      // Without `module` the labels of the whole program qualify.
      if ((module && site.module != *module) || site.line == caret.line) continue;
      if (!offered.insert(site.token.text).second) continue;
      items.push_back(item(site.token.text, kCompletionReference,
                           "label of module " + std::to_string(site.module) + ", line " +
                               std::to_string(site.line + 1),
                           "0" + site.token.text));
    }
  };
  const auto addMessages = [&]() {
    // Each text once, in the order first sent, then first waited for, with where it stands.
    std::map<std::string, std::pair<std::vector<const Site*>, std::vector<const Site*>>> uses;
    // The map sorts by text, so the order of first appearance is kept separately here.
    std::vector<std::string> order;
    for (const bool sent : {true, false}) {
      for (const Site& site : sent ? m_index.messageSends() : m_index.messageWaits()) {
        if (site.line == caret.line) continue;  // the word being typed
        auto& [senders, waiters] = uses[site.token.text];
        // Indexing the map has just created the entry if it was new; two empty lists thus mean a
        // first sighting. This must be tested before the site is added below.
        if (senders.empty() && waiters.empty()) order.push_back(site.token.text);
        (sent ? senders : waiters).push_back(&site);
      }
    }
    for (const std::string& name : order) {
      if (!offered.insert(name).second) continue;
      const auto& [senders, waiters] = uses[name];
      items.push_back(item(name, kCompletionEvent,
                           "message; sent on lines " + lineList(senders) +
                               "; waited for on lines " + lineList(waiters),
                           "0" + name));
    }
  };
  const auto addKeywords = [&](std::initializer_list<std::string_view> words) {
    for (const std::string_view word : words) {
      items.push_back(item(std::string(word), kCompletionKeyword, "", "0" + std::string(word)));
    }
  };

  if (kept.find('%') != std::string::npos) return Json{{"isIncomplete", false}, {"items", items}};
  if (!kept.empty() && kept.front() == '#') {
    // Before the '=' a new name is being chosen and nothing is offered. After it the value may be
    // of any type, or the text of a label or message, so these are offered too.
    if (kept.find('=') != std::string::npos) {
      addNamed("ifs");
      addLabels(std::nullopt);
      addMessages();
    }
    return Json{{"isIncomplete", false}, {"items", items}};
  }
  if (const auto call = callAtCaret(kept)) {
    // Parameters count from 0: with a paramCount of 3, indexes 0 to 2 have a slot, and a caret
    // after a third comma has nothing to complete. The test also keeps slotKind from being asked
    // about an index the command lacks.
    if (call->parameter >= commandCatalogue()[call->id].paramCount) {
      return Json{{"isIncomplete", false}, {"items", items}};
    }
    switch (slotKind(call->id, call->parameter)) {
      case SlotKind::Address:
        addNamed("i");
        break;
      case SlotKind::Number:
        addNamed("if");
        break;
      case SlotKind::Label: {
        const int module = m_index.moduleOf(caret.line);
        // If the line belongs to no module yet, the labels of every module are offered instead of
        // none.
        addLabels(module >= 0 ? std::optional<int>(module) : std::nullopt);
        addNamed("s");
        break;
      }
      case SlotKind::Message:
        addMessages();
        addNamed("s");
        break;
      case SlotKind::Variable:
        addKeywords({"mem_0", "mem_1", "mem_2", "mem_3", "mem_4", "mem_5", "mem_6", "mem_7",
                     "mem_8", "mem_9"});
        addNamed("s");
        break;
      case SlotKind::State:
        addKeywords({"on", "off"});
        addNamed("s");
        break;
      case SlotKind::Edge:
        addKeywords({"falling", "rising", "falling_rising"});
        addNamed("s");
        break;
    }
    return Json{{"isIncomplete", false}, {"items", items}};
  }
  // A command begins a line: only blanks may stand before the word.
  if (!stripLine(before.substr(0, wordBegin)).empty()) {
    return Json{{"isIncomplete", false}, {"items", items}};
  }
  // When a parenthesis already follows the word, the name alone is inserted, so the existing
  // parameters are kept and not doubled.
  const bool listFollows = wordEnd < line.size() && line[wordEnd] == '(';
  for (const std::uint8_t id : completionOrder()) {
    const CatalogueRow& row = commandCatalogue()[id];
    const std::string name(row.name);
    std::string newText = name;
    int format = kPlainText;
    if (!listFollows && m_client.snippets) {
      newText += '(';
      for (int k = 0; k < row.paramCount; ++k) {
        if (k > 0) newText += ',';
        // Builds numbered tab stops with letters as placeholders: three parameters give
        // "(${1:A},${2:B},${3:C})" after the name.
        newText += "${" + std::to_string(k + 1) + ":" + static_cast<char>('A' + k) + "}";
      }
      newText += ')';
      format = kSnippet;
    } else if (!listFollows) {
      newText = completionEntry(id);
    }
    const auto position = commandHelp()[id].completionPosition;
    // sortText is compared as text, so positions below 10 get a leading zero: "07" sorts before
    // "12", where "7" would sort after it. This padding holds for positions up to 99.
    items.push_back(Json{{"label", name},
                         {"kind", kCompletionFunction},
                         {"detail", name + callTip(id).text},
                         {"documentation", plainText(commandHelpText(id))},
                         {"sortText", (position < 10 ? "0" : "") + std::to_string(position)},
                         {"filterText", name},
                         {"insertTextFormat", format},
                         {"textEdit", {{"range", editRange}, {"newText", newText}}}});
  }
  return Json{{"isIncomplete", false}, {"items", items}};
}

// Null tells the client that there is nothing to show here. In the other cases symbol.token is
// set, so the range at the end can use it.
Json LanguageFeatures::hover(const Caret& caret) const {
  const Symbol symbol = symbolAt(m_index, caret);
  std::string text;
  switch (symbol.kind) {
    case Symbol::Kind::None:
      return nullptr;
    case Symbol::Kind::Command:
      text = commandHelpText(symbol.command);
      break;
    case Symbol::Kind::NamedParameter: {
      const NamedParameter& parameter = m_index.namedParameters()[symbol.entry];
      const int line = m_index.definitionLine(symbol.entry);
      text = "# " + parameter.name + " = " + valueText(parameter) + "\ndefined on line " +
             std::to_string(line + 1) + ": " +
             trimmedRight(m_index.lines()[static_cast<std::size_t>(line)]);
      break;
    }
    case Symbol::Kind::Label:
      // Labels are looked up within the caret's module, so the same name in another module is not
      // counted. Messages below are matched across modules. lineList writes "none" when there are
      // no sites.
      text = "label " + symbol.name + " of module " + std::to_string(symbol.module) +
             "\ndefined on line " +
             lineList(sitesNamed(m_index.labelDefinitions(), symbol.name, symbol.module)) +
             "\njumped to from lines " +
             lineList(sitesNamed(m_index.labelJumps(), symbol.name, symbol.module));
      break;
    case Symbol::Kind::Message:
      text = "message " + symbol.name + "\nsent on lines " +
             lineList(sitesNamed(m_index.messageSends(), symbol.name)) + "\nwaited for on lines " +
             lineList(sitesNamed(m_index.messageWaits(), symbol.name));
      break;
  }
  return Json{{"contents", plainText(std::move(text))},
              {"range", range(caret.line, symbol.token->begin, symbol.token->end)}};
}

Json LanguageFeatures::signatureHelp(const Caret& caret) const {
  const std::string& line = m_index.lines()[static_cast<std::size_t>(caret.line)];
  // Cut at the caret, so the parameter found is the one being typed, whatever follows on the line.
  const auto call = callAtCaret(stripLine(std::string_view(line).substr(0, caret.byte)));
  if (!call) return nullptr;
  const std::vector<std::string> labels = parameterLabels(call->id);
  std::string label(commandCatalogue()[call->id].name);
  label += '(';
  Json parameters = Json::array();
  for (std::size_t k = 0; k < labels.size(); ++k) {
    if (k > 0) label += ", ";
    label += labels[k];
    // The same string goes into the signature and the parameter, because the client finds the part
    // to highlight by searching for it in the signature's label.
    parameters.push_back(Json{{"label", labels[k]}});
  }
  label += ')';
  const std::vector<std::string> description = splitHelpText(commandHelp()[call->id].description);
  Json signature{{"label", label}, {"parameters", parameters}};
  // Just the first line of the description is sent; hover gives the full text.
  if (!description.empty()) signature["documentation"] = trimmedRight(description.front());
  return Json{{"signatures", Json::array({signature})},
              {"activeSignature", 0},
              {"activeParameter", call->parameter}};
}

Json LanguageFeatures::definition(const Caret& caret) const {
  const Symbol symbol = symbolAt(m_index, caret);
  Json locations = Json::array();
  switch (symbol.kind) {
    case Symbol::Kind::None:
    case Symbol::Kind::Command:
      return nullptr;
    case Symbol::Kind::NamedParameter: {
      const int line = m_index.definitionLine(symbol.entry);
      locations.push_back(location(line, m_index.sourceLine(line).name));
      break;
    }
    case Symbol::Kind::Label:
      // A label defined more than once in the module gives several locations, and the client lets
      // the user choose.
      for (const Site* site : sitesNamed(m_index.labelDefinitions(), symbol.name, symbol.module)) {
        locations.push_back(location(site->line, site->token));
      }
      break;
    case Symbol::Kind::Message:
      // A message has no definition of its own, so the places that send it stand in for one.
      // references() treats them as the declaration in the same way.
      for (const Site* site : sitesNamed(m_index.messageSends(), symbol.name)) {
        locations.push_back(location(site->line, site->token));
      }
      break;
  }
  // With no location found the answer is null rather than an empty array.
  return locations.empty() ? Json(nullptr) : locations;
}

Json LanguageFeatures::references(const Caret& caret, bool includeDeclaration) const {
  const Symbol symbol = symbolAt(m_index, caret);
  // Holds pointers to tokens inside the index, which stays unchanged while the answer is built.
  std::vector<std::pair<int, const SourceToken*>> found;
  const auto add = [&found](const std::vector<const Site*>& sites) {
    for (const Site* site : sites) found.emplace_back(site->line, &site->token);
  };
  switch (symbol.kind) {
    case Symbol::Kind::None:
    case Symbol::Kind::Command:
      return nullptr;
    case Symbol::Kind::NamedParameter: {
      const int line = m_index.definitionLine(symbol.entry);
      if (includeDeclaration) found.emplace_back(line, &m_index.sourceLine(line).name);
      // Bound by reference on purpose: the address of site.token is kept after the loop, and a
      // copy would be gone by then.
      for (const auto& [entry, site] : m_index.namedParameterUses()) {
        if (entry == symbol.entry) found.emplace_back(site.line, &site.token);
      }
      break;
    }
    case Symbol::Kind::Label:
      if (includeDeclaration) {
        add(sitesNamed(m_index.labelDefinitions(), symbol.name, symbol.module));
      }
      add(sitesNamed(m_index.labelJumps(), symbol.name, symbol.module));
      break;
    case Symbol::Kind::Message:
      if (includeDeclaration) add(sitesNamed(m_index.messageSends(), symbol.name));
      add(sitesNamed(m_index.messageWaits(), symbol.name));
      break;
  }
  // Definitions and uses were gathered one list after the other; sorting by line, then by byte,
  // puts them in document order.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->begin < b.second->begin;
  });
  Json locations = Json::array();
  for (const auto& [line, token] : found) locations.push_back(location(line, *token));
  return locations;
}

// Gathers module sections, with their labels as children, and named parameters, then sorts both by
// line. The nested form is built first in either case and flattened at the end for clients that
// can't take it.
Json LanguageFeatures::documentSymbols() const {
  struct Entry {
    int line;
    Json symbol;
    std::string container;
  };
  std::vector<Entry> entries;
  const int lineCount = static_cast<int>(m_index.lines().size());
  const auto symbol = [&](const std::string& name, const std::string& detail, int kind,
                          const Json& whole, const Json& selection) {
    return Json{{"name", name},
                {"detail", detail},
                {"kind", kind},
                {"range", whole},
                {"selectionRange", selection}};
  };
  // A section: the lines from a module's command to its last one before another module's.
  std::size_t nextLabel = 0;
  for (int line = 0; line < lineCount;) {
    const int module = m_index.moduleOf(line);
    if (module < 0) {
      ++line;
      continue;
    }
    int last = line;
    int commands = 0;
    Json labels = Json::array();
    for (int next = line; next < lineCount; ++next) {
      const int other = m_index.moduleOf(next);
      if (other >= 0 && other != module) break;
      if (other != module) continue;
      last = next;
      ++commands;
    }
    // Labels stand in line order: each section takes those on its lines.
    const std::vector<Site>& definitions = m_index.labelDefinitions();
    for (; nextLabel < definitions.size() && definitions[nextLabel].line <= last; ++nextLabel) {
      const Site& site = definitions[nextLabel];
      // Labels before the section or of another module are passed over for good, as nextLabel
      // moves on regardless.
      if (site.line < line || site.module != module) continue;
      const Json where = range(site.line, site.token.begin, site.token.end);
      labels.push_back(symbol(site.token.text, "label of module " + std::to_string(module),
                              kSymbolFunction, lineRange(site.line), where));
    }
    const std::string name = "Module " + std::to_string(module);
    // The range runs from column 0 of the first line to the end of the last. The selection is the
    // first line without its blanks and so lies inside the range, as the protocol requires.
    Json section = symbol(
        name, std::to_string(commands) + (commands == 1 ? " command" : " commands"), kSymbolModule,
        Json{
            {"start", {{"line", line}, {"character", 0}}},
            {"end", range(last, 0, m_index.lines()[static_cast<std::size_t>(last)].size())["end"]}},
        lineRange(line));
    section["children"] = labels;
    entries.push_back({line, std::move(section), {}});
    // Always moves forward, since `last` is at least `line`; without it the loop would not end.
    line = last + 1;
  }
  // Asking for the parameters before lineCount takes in the whole document.
  for (const std::uint32_t entry : m_index.namedParametersBefore(lineCount)) {
    const NamedParameter& parameter = m_index.namedParameters()[entry];
    const int line = m_index.definitionLine(entry);
    const SourceToken& name = m_index.sourceLine(line).name;
    entries.push_back({line,
                       symbol(parameter.name, "= " + valueText(parameter), kSymbolConstant,
                              lineRange(line), range(line, name.begin, name.end)),
                       {}});
  }
  // A named parameter inside a section's lines is listed after that section as its sibling, not as
  // its child. The stable sort keeps entries of equal line in the order they were added.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.line < b.line; });
  Json result = Json::array();
  for (Entry& entry : entries) {
    if (m_client.hierarchicalSymbols) {
      result.push_back(std::move(entry.symbol));
      continue;
    }
    // Without nesting: each symbol with its location, a label named with its section.
    const auto flat = [&](const Json& item, const std::string& container) {
      Json information{{"name", item["name"]},
                       {"kind", item["kind"]},
                       {"location", {{"uri", m_uri}, {"range", item["range"]}}}};
      if (!container.empty()) information["containerName"] = container;
      result.push_back(std::move(information));
    };
    // The section goes first and its labels follow, each carrying the section's name, which is all
    // that remains of the nesting.
    flat(entry.symbol, "");
    if (entry.symbol.contains("children")) {
      for (const Json& child : entry.symbol["children"]) {
        flat(child, entry.symbol["name"].get<std::string>());
      }
    }
  }
  return result;
}

}  // namespace qx::lsp
