#pragma once

// A language server driven as a client drives it: messages framed and fed as bytes, the
// server's framed output read back as JSON.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/LanguageServer.h"
#include "lsp/MessageReader.h"

namespace qx::lsp::test {

class LspSession {
 public:
  explicit LspSession(const Json& capabilities = Json::object()) {
    const Json answer = request("initialize", Json{{"capabilities", capabilities}});
    m_capabilities = answer.at("capabilities");
    notify("initialized", Json::object());
  }

  // Feeds raw bytes; returns every message the server wrote in answer.
  std::vector<Json> feed(const std::string& bytes) {
    m_server.receive(bytes);
    std::vector<Json> messages;
    while (const auto message = m_output.next()) {
      EXPECT_EQ(message->kind, ReadMessage::Kind::Body) << "the server frames what it writes";
      messages.push_back(Json::parse(message->body));
    }
    return messages;
  }

  std::vector<Json> send(const Json& message) { return feed(frameMessage(message.dump())); }

  // The result of a request (the whole response when it is an error).
  Json request(const std::string& method, const Json& params) {
    const int id = ++m_lastId;
    const auto answers =
        send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    for (const Json& answer : answers) {
      if (answer.contains("id") && answer["id"] == id) {
        return answer.contains("result") ? answer["result"] : answer;
      }
    }
    ADD_FAILURE() << "no answer to " << method;
    return nullptr;
  }

  std::vector<Json> notify(const std::string& method, const Json& params) {
    return send(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }

  // Opens a document; returns the diagnostics published for it.
  Json open(const std::string& uri, const std::string& text) {
    return diagnosticsOf(
        notify("textDocument/didOpen",
               Json{{"textDocument",
                     {{"uri", uri}, {"languageId", "qx"}, {"version", 1}, {"text", text}}}}));
  }

  static Json diagnosticsOf(const std::vector<Json>& messages) {
    for (const Json& message : messages) {
      if (message.value("method", "") == "textDocument/publishDiagnostics") {
        return message["params"]["diagnostics"];
      }
    }
    ADD_FAILURE() << "no diagnostics published";
    return nullptr;
  }

  // Params of a request at a position of `uri`.
  static Json at(const std::string& uri, int line, int character) {
    return Json{{"textDocument", {{"uri", uri}}},
                {"position", {{"line", line}, {"character", character}}}};
  }

  const Json& capabilities() const { return m_capabilities; }
  LanguageServer& server() { return m_server; }

 private:
  MessageReader m_output;
  LanguageServer m_server{[this](std::string_view framed) { m_output.feed(framed); }};
  Json m_capabilities;
  int m_lastId = 0;
};

inline Json range(int line, int begin, int end) {
  return Json{{"start", {{"line", line}, {"character", begin}}},
              {"end", {{"line", line}, {"character", end}}}};
}

inline Json location(const std::string& uri, int line, int begin, int end) {
  return Json{{"uri", uri}, {"range", range(line, begin, end)}};
}

}  // namespace qx::lsp::test
