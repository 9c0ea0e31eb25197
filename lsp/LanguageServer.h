#pragma once

// `qx lsp`: the Language Server Protocol server for programs of the command language. It takes
// the client's bytes as they arrive and writes its framed answers through the writer it was
// given, so that it runs the same over standard input and output as in a test. The documents
// are synchronised whole; each one changed by a batch of bytes is compiled once and its
// diagnostics are published after the batch.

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

  explicit LanguageServer(Writer write);

  // Reads the bytes, answers every whole message among them, then publishes the diagnostics
  // of the documents they changed.
  void receive(std::string_view bytes);

  // True once the client sent "exit"; the process ends with exitCode().
  bool exited() const { return m_endpoint.lifecycle() == Lifecycle::Exited; }
  int exitCode() const { return m_endpoint.exitCode(); }

 private:
  struct Document {
    ProgramIndex index;
    Json version;
    bool changed = true;
  };

  void registerMethods();
  Json initialize(const Json& params);
  Document* document(const Json& params);
  void publishDiagnostics();
  template <typename Feature>
  Json atPosition(const Json& params, Feature feature);

  Writer m_write;
  JsonRpcEndpoint m_endpoint;
  MessageReader m_reader;
  ClientAbilities m_client;
  std::map<std::string, std::unique_ptr<Document>, std::less<>> m_documents;
  std::set<std::string> m_closed;  // closed since the last publication
};

}  // namespace qx::lsp
