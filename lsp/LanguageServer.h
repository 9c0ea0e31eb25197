#pragma once

// `qx lsp`: the Language Server Protocol server for programs of the command language. It takes
// the client's bytes as they arrive and writes its framed answers through the writer it was
// given, so that it runs the same over standard input and output as in a test. The documents
// are synchronised whole. A run of changes is compiled once, and its diagnostics published,
// before the next request is answered or when the bytes at hand have been read.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "lsp/JsonRpc.h"
#include "lsp/LanguageFeatures.h"
#include "lsp/MessageReader.h"
#include "lsp/ProgramIndex.h"

namespace qx::lsp {

class LanguageServer {
 public:
  using Writer = std::function<void(std::string_view framed)>;

  // `compiler`, when given, lends the compiler's tables (they are large, and a caller that
  // starts many servers in turn keeps one); otherwise the server makes its own when needed.
  explicit LanguageServer(Writer write, CompiledProgram* compiler = nullptr);

  // Reads the bytes and answers every whole message among them; the diagnostics of documents
  // changed are published before a request's answer and at the end.
  void receive(std::string_view bytes);

  // True once the client sent "exit"; the process ends with exitCode().
  bool exited() const { return m_endpoint.lifecycle() == Lifecycle::Exited; }
  int exitCode() const { return m_endpoint.exitCode(); }

 private:
  struct Document {
    std::string text;  // as the client has it; compiled into `index` once it is needed
    ProgramIndex index;
    Json version;
    bool compiled = false;
    bool published = false;
  };

  void registerMethods();
  Json initialize(const Json& params);
  // The open document the params name, compiled; nullptr when it is not open.
  Document* document(const Json& params);
  void compile(Document& document);
  void publishDiagnostics();
  template <typename Feature>
  Json atPosition(const Json& params, Feature feature);

  Writer m_write;
  JsonRpcEndpoint m_endpoint;
  MessageReader m_reader;
  ClientAbilities m_client;
  std::map<std::string, std::unique_ptr<Document>, std::less<>> m_documents;
  // The compiler's tables, shared by every document: lent, or made at the first compile.
  CompiledProgram* m_compiler = nullptr;
  std::unique_ptr<CompiledProgram> m_ownCompiler;
  std::set<std::string> m_closed;  // closed since the last publication
};

}  // namespace qx::lsp
