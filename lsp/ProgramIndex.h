#pragma once

// One open program as the language features see it: its lines as written, the compile of its
// text, the checker's findings, and where each label, message and named parameter stands, with
// byte ranges in the lines as written (the compiler reads only the characters 33..127, so a
// name written with blanks or non-ASCII letters inside still stands where the user wrote it).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checker/ProgramChecker.h"
#include "compiler/Model.h"

namespace qx::lsp {

// A piece of a line: bytes [begin, end) of the line as written, and the text the compiler reads.
struct SourceToken {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;
};

enum class LineKind { Blank, Comment, Command, Definition };

struct SourceLine {
  LineKind kind = LineKind::Blank;
  SourceToken name;                     // a command's name, or a definition's name after '#'
  std::vector<SourceToken> parameters;  // a command's parameters; a definition's value
  std::vector<SourceToken> valueWords;  // a definition: the names inside its value
  std::optional<std::uint8_t> command;  // the catalogue row the name matches
  std::optional<std::size_t> listOpen;  // a command: the byte of its "("
};

// Splits one line as the scanner does, keeping where each piece stands.
SourceLine readSourceLine(std::string_view line);

// What a command's parameter is, by command id and position (0 is the module address).
enum class SlotKind { Address, Label, Message, Variable, State, Edge, Number };
SlotKind slotKind(std::uint8_t id, int parameter);

// A parameter after the named parameters of earlier lines have replaced it.
struct ResolvedValue {
  char type = 's';  // 'i', 'f' or 's', as the compiler types it
  std::string text;
  std::int32_t intValue = 0;
  float floatValue = 0.0f;
  std::optional<std::uint32_t> namedBy;  // the named parameter the written text named
};

// A label, message or named parameter where it stands: 0-based line, the token.
struct Site {
  int line = 0;
  SourceToken token;
  int module = -1;  // the command's module, -1 when it has none
  std::uint8_t command = 0;
};

class ProgramIndex {
 public:
  // An index of no text.
  ProgramIndex();

  // Compiles the text with `compiler` (whose large tables any number of documents share, one
  // at a time), runs the checker on a program without compile errors, and indexes; what the
  // features read of the compile is kept here.
  void update(std::string text, CompiledProgram& compiler);

  const std::string& text() const { return m_text; }
  // The lines as the protocol counts them: an empty text has one empty line.
  const std::vector<std::string>& lines() const { return m_lines; }
  const SourceLine& sourceLine(int line) const {
    return m_sourceLines[static_cast<std::size_t>(line)];
  }
  // The errors the compile recorded, the named parameters it stored, the checker's findings.
  const std::vector<CompileError>& errors() const { return m_errors; }
  const std::vector<NamedParameter>& namedParameters() const { return m_namedParameters; }
  const std::vector<Finding>& findings() const { return m_findings; }

  // A command's module (0-based line), -1 when its address is no module.
  int moduleOf(int line) const;
  // A written parameter (or value word) of `line` as the compiler reads it there.
  ResolvedValue resolve(std::string_view written, int line) const;
  // The 0-based line that defines named parameter `entry`.
  int definitionLine(std::uint32_t entry) const { return m_entryLines[entry]; }
  // The named parameters defined before `line`, in definition order.
  std::vector<std::uint32_t> namedParametersBefore(int line) const;

  const std::vector<Site>& labelDefinitions() const { return m_labelDefinitions; }
  const std::vector<Site>& labelJumps() const { return m_labelJumps; }
  const std::vector<Site>& messageSends() const { return m_messageSends; }
  const std::vector<Site>& messageWaits() const { return m_messageWaits; }
  // Each written use of a named parameter (its definition's name token not included).
  const std::vector<std::pair<std::uint32_t, Site>>& namedParameterUses() const {
    return m_namedUses;
  }

 private:
  void index();

  std::string m_text;
  std::vector<std::string> m_lines;
  std::vector<SourceLine> m_sourceLines;
  std::vector<CompileError> m_errors;
  std::vector<NamedParameter> m_namedParameters;
  std::vector<Finding> m_findings;
  std::vector<int> m_entryLines;  // per named parameter entry
  std::vector<int> m_modules;     // per line
  std::vector<Site> m_labelDefinitions;
  std::vector<Site> m_labelJumps;
  std::vector<Site> m_messageSends;
  std::vector<Site> m_messageWaits;
  std::vector<std::pair<std::uint32_t, Site>> m_namedUses;
};

}  // namespace qx::lsp
