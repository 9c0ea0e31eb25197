/*
 * Connects a byte stream to the language features: receive() cuts the bytes into messages, the
 * endpoint calls the handler registered for each method, and answers leave through the writer with
 * a frame around them. Open documents are kept by URI together with their index, and two flags say
 * whether the current text has been compiled and its diagnostics published. A change just clears
 * these flags; compiling waits until a request or publishDiagnostics needs the index. The
 * abilities read in initialize() steer the encoding and the form of the later answers.
 */
#include "lsp/LanguageServer.h"

#include "lsp/TextPositions.h"

namespace qx::lsp {

namespace {

// The member at `path` under `root`, or nullptr when a step is missing or no object.
const Json* member(const Json& root, std::initializer_list<const char*> path) {
  // The result points into `root`, so it is valid only as long as `root` is.
  const Json* at = &root;
  for (const char* name : path) {
    if (!at->is_object()) return nullptr;
    const auto found = at->find(name);
    if (found == at->end()) return nullptr;
    at = &*found;
  }
  return at;
}

// A missing member or one that is not a boolean counts as false, so an ability the client doesn't
// mention is not used.
bool flag(const Json& root, std::initializer_list<const char*> path) {
  const Json* value = member(root, path);
  return value && value->is_boolean() && value->get<bool>();
}

bool offers(const Json& root, std::initializer_list<const char*> path, std::string_view name) {
  const Json* list = member(root, path);
  if (!list || !list->is_array()) return false;
  for (const Json& entry : *list) {
    if (entry.is_string() && entry.get_ref<const std::string&>() == name) return true;
  }
  return false;
}

const char* encodingName(PositionEncoding encoding) {
  switch (encoding) {
    case PositionEncoding::Utf8:
      return "utf-8";
    case PositionEncoding::Utf32:
      return "utf-32";
    case PositionEncoding::Utf16:
      break;
  }
  return "utf-16";
}

// Returns a reference into `object`, not a copy, so the caller must keep the object alive. A
// missing member makes at() throw before the type is tested.
const std::string& requiredString(const Json& object, const char* name) {
  const Json& value = object.at(name);
  if (!value.is_string()) {
    throw RequestError(ErrorCode::InvalidParams, std::string(name) + " must be a string");
  }
  return value.get_ref<const std::string&>();
}

// Applies one content change: a whole text, or a range replaced.
void applyChange(std::string& text, const Json& change, PositionEncoding encoding) {
  const std::string& replacement = requiredString(change, "text");
  const auto range = change.find("range");
  if (range == change.end()) {
    text = replacement;
    return;
  }
  // The byte offset of a position, walking the lines as the protocol splits them.
  const auto offset = [&](const Json& position) {
    const Json& line = position.at("line");
    const Json& character = position.at("character");
    if (!line.is_number_unsigned() || !character.is_number_unsigned()) {
      throw RequestError(ErrorCode::InvalidParams, "a position is two numbers from 0");
    }
    std::size_t start = 0;
    for (auto row = line.get<std::uint64_t>(); row > 0; --row) {
      const std::size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) return text.size();
      start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    // The line is cut before its break, so the character offset is counted within this line's text
    // alone.
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    return start + byteOffsetOf(std::string_view(text).substr(start, end - start),
                                character.get<std::uint64_t>(), encoding);
  };
  const std::size_t begin = offset(range->at("start"));
  // An end before the start is raised to it, which makes the change an insertion; otherwise end -
  // begin would wrap round to a huge length.
  const std::size_t end = std::max(begin, offset(range->at("end")));
  text.replace(begin, end - begin, replacement);
}

}  // namespace

// The endpoint's writer and the handlers capture `this`, so the server must stay at one address
// while they can be called. A null `compiler` is allowed: compile() then makes one of its own.
LanguageServer::LanguageServer(Writer write, CompiledProgram* compiler)
    : m_write(std::move(write)),
      m_endpoint([this](std::string_view body) { m_write(frameMessage(body)); }),
      m_compiler(compiler) {
  registerMethods();
  // The endpoint calls this before it answers, so the client gets the diagnostics of a change
  // before the answer that rests on it.
  m_endpoint.beforeAnswer([this] { publishDiagnostics(); });
}

void LanguageServer::receive(std::string_view bytes) {
  m_reader.feed(bytes);
  // One call may bring part of a message or several, so the loop takes what is complete.
  // Publishing after it means that a run of changes received together is compiled once, unless a
  // request stands between them.
  while (const auto message = m_reader.next()) {
    if (message->kind == ReadMessage::Kind::Malformed) {
      m_endpoint.malformedHeader(message->problem);
    } else {
      m_endpoint.handle(message->body);
    }
  }
  publishDiagnostics();
}

Json LanguageServer::initialize(const Json& params) {
  // The conditional yields a temporary copy, which the const reference keeps alive to the end of
  // the function. Params without capabilities act as an empty object, so each ability falls back
  // to its default.
  const Json& capabilities = params.is_object() && params.contains("capabilities")
                                 ? params["capabilities"]
                                 : Json::object();
  // UTF-8 is used if the client offers it, otherwise UTF-16, the encoding the protocol takes as
  // its default. The answer names the choice, and both sides must count by it from then on.
  m_client.encoding = offers(capabilities, {"general", "positionEncodings"}, "utf-8")
                          ? PositionEncoding::Utf8
                          : PositionEncoding::Utf16;
  m_client.snippets =
      flag(capabilities, {"textDocument", "completion", "completionItem", "snippetSupport"});
  m_client.hierarchicalSymbols =
      flag(capabilities, {"textDocument", "documentSymbol", "hierarchicalDocumentSymbolSupport"});
  const Json triggers = Json::array({"(", ","});
  return Json{{"capabilities",
               {{"positionEncoding", encodingName(m_client.encoding)},
                {"textDocumentSync", {{"openClose", true}, {"change", 1}}},
                {"completionProvider", {{"triggerCharacters", triggers}}},
                {"hoverProvider", true},
                {"signatureHelpProvider",
                 {{"triggerCharacters", triggers}, {"retriggerCharacters", Json::array({","})}}},
                {"definitionProvider", true},
                {"referencesProvider", true},
                {"documentSymbolProvider", true}}},
              {"serverInfo", {{"name", "qx lsp"}}}};
}

// Brings the index up to the current text and does nothing if it already is. The flag is set last,
// so an update that throws is tried again at the next need. One compiler serves all documents in
// turn and is created at first use if none was given.
void LanguageServer::compile(Document& document) {
  if (document.compiled) return;
  if (!m_compiler) {
    m_ownCompiler = std::make_unique<CompiledProgram>();
    m_compiler = m_ownCompiler.get();
  }
  document.index.update(document.text, *m_compiler);
  document.compiled = true;
}

// Returns null for a document that is not open; otherwise its index is current on return. The map
// owns the document, so the pointer ends with a close or a new open of the same URI.
LanguageServer::Document* LanguageServer::document(const Json& params) {
  const std::string& uri = requiredString(params.at("textDocument"), "uri");
  const auto found = m_documents.find(uri);
  if (found == m_documents.end()) return nullptr;
  compile(*found->second);
  return found->second.get();
}

// The common path of the requests that carry a position: null for an unopened document or a line
// past the end, otherwise the feature's own answer. `features` refers to the index and the
// client's abilities, so `feature` must not keep it beyond the call.
template <typename Feature>
Json LanguageServer::atPosition(const Json& params, Feature feature) {
  Document* open = document(params);
  if (!open) return nullptr;
  const std::string& uri = requiredString(params.at("textDocument"), "uri");
  const LanguageFeatures features(open->index, uri, m_client);
  const auto caret = features.caretOf(params.at("position"));
  if (!caret) return nullptr;
  return feature(features, *caret);
}

void LanguageServer::registerMethods() {
  m_endpoint.onRequest("initialize", [this](const Json& params) { return initialize(params); });
  m_endpoint.onNotification("textDocument/didOpen", [this](const Json& params) {
    const Json& item = params.at("textDocument");
    const std::string& uri = requiredString(item, "uri");
    auto opened = std::make_unique<Document>();
    opened->text = requiredString(item, "text");
    opened->version = item.value("version", Json(nullptr));
    m_documents[uri] = std::move(opened);
    // Opened again before its closing was published: the document no longer needs the empty list
    // that clears its diagnostics.
    m_closed.erase(uri);
  });
  m_endpoint.onNotification("textDocument/didChange", [this](const Json& params) {
    const auto found = m_documents.find(requiredString(params.at("textDocument"), "uri"));
    if (found == m_documents.end()) return;
    Document& open = *found->second;
    const Json& changes = params.at("contentChanges");
    if (!changes.is_array()) return;
    // The changes apply in order, each to the result of the one before. They work on a copy, so if
    // one of them throws, the document keeps its old text whole.
    std::string text = open.text;
    for (const Json& change : changes) applyChange(text, change, m_client.encoding);
    open.text = std::move(text);
    open.version = params["textDocument"].value("version", Json(nullptr));
    open.compiled = open.published = false;
  });
  m_endpoint.onNotification("textDocument/didClose", [this](const Json& params) {
    const std::string& uri = requiredString(params.at("textDocument"), "uri");
    // `uri` refers to the message and not to the erased entry, so it can still be used here. A
    // close of a document that was not open is ignored.
    if (m_documents.erase(uri) > 0) m_closed.insert(uri);
  });
  m_endpoint.onRequest("textDocument/completion", [this](const Json& params) {
    return atPosition(params, [](const LanguageFeatures& features, const Caret& caret) {
      return features.completion(caret);
    });
  });
  m_endpoint.onRequest("textDocument/hover", [this](const Json& params) {
    return atPosition(params, [](const LanguageFeatures& features, const Caret& caret) {
      return features.hover(caret);
    });
  });
  m_endpoint.onRequest("textDocument/signatureHelp", [this](const Json& params) {
    return atPosition(params, [](const LanguageFeatures& features, const Caret& caret) {
      return features.signatureHelp(caret);
    });
  });
  m_endpoint.onRequest("textDocument/definition", [this](const Json& params) {
    return atPosition(params, [](const LanguageFeatures& features, const Caret& caret) {
      return features.definition(caret);
    });
  });
  m_endpoint.onRequest("textDocument/references", [this](const Json& params) {
    const Json* include = member(params, {"context", "includeDeclaration"});
    const bool declaration = include && include->is_boolean() && include->get<bool>();
    return atPosition(params, [declaration](const LanguageFeatures& features, const Caret& caret) {
      return features.references(caret, declaration);
    });
  });
  m_endpoint.onRequest("textDocument/documentSymbol", [this](const Json& params) {
    Document* open = document(params);
    // Written as Json(nullptr) because the lambda's return type is deduced and both returns must
    // agree.
    if (!open) return Json(nullptr);
    const std::string& uri = requiredString(params.at("textDocument"), "uri");
    return LanguageFeatures(open->index, uri, m_client).documentSymbols();
  });
}

void LanguageServer::publishDiagnostics() {
  if (exited()) return;
  // The client keeps showing the last list it was sent, so a closed document gets an empty one to
  // clear it.
  for (const std::string& uri : m_closed) {
    m_endpoint.notify("textDocument/publishDiagnostics",
                      Json{{"uri", uri}, {"diagnostics", Json::array()}});
  }
  m_closed.clear();
  for (auto& [uri, open] : m_documents) {
    // Makes repeated calls cheap: a document is sent again only after a change has cleared the
    // flag. A request may have compiled it already, in which case compile() returns at once.
    if (open->published) continue;
    compile(*open);
    open->published = true;
    Json params{{"uri", uri},
                {"diagnostics", LanguageFeatures(open->index, uri, m_client).diagnostics()}};
    // The version tells the client which text the diagnostics belong to; it is left out when the
    // client sent none.
    if (open->version.is_number_integer()) params["version"] = open->version;
    m_endpoint.notify("textDocument/publishDiagnostics", std::move(params));
  }
}

}  // namespace qx::lsp
