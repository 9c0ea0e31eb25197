#pragma once

// What the server tells about one program, as the protocol's JSON: diagnostics, completion,
// hover, signature help, definitions, references and document symbols. Each feature reads the
// program's index; positions come and go in the encoding agreed with the client.

#include <string>

#include "lsp/JsonRpc.h"
#include "lsp/ProgramIndex.h"
#include "lsp/TextPositions.h"

namespace qx::lsp {

// What the client said it can take, at initialization.
struct ClientAbilities {
  PositionEncoding encoding = PositionEncoding::Utf16;
  bool snippets = false;
  bool hierarchicalSymbols = false;
};

// A caret in a document: 0-based line and the byte offset in that line.
struct Caret {
  int line = 0;
  std::size_t byte = 0;
};

class LanguageFeatures {
 public:
  LanguageFeatures(const ProgramIndex& index, std::string uri, const ClientAbilities& client)
      : m_index(index), m_uri(std::move(uri)), m_client(client) {}

  // The caret of a protocol position; none when the line is past the end.
  std::optional<Caret> caretOf(const Json& position) const;

  Json diagnostics() const;
  Json completion(const Caret& caret) const;
  Json hover(const Caret& caret) const;
  Json signatureHelp(const Caret& caret) const;
  Json definition(const Caret& caret) const;
  Json references(const Caret& caret, bool includeDeclaration) const;
  Json documentSymbols() const;

 private:
  Json range(int line, std::size_t begin, std::size_t end) const;
  Json location(int line, const SourceToken& token) const;
  Json lineRange(int line) const;

  const ProgramIndex& m_index;
  std::string m_uri;
  const ClientAbilities& m_client;
};

// The help of command `id` as the hint panel shows it: the description, then the parameters.
std::string commandHelpText(std::uint8_t id);

}  // namespace qx::lsp
