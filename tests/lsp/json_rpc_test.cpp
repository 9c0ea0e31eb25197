// JSON-RPC as the protocol uses it: every request answered (a malformed one with its error), no
// notification answered, the lifecycle kept, and the endpoint up whatever came before.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/JsonRpc.h"

namespace {

using qx::lsp::ErrorCode;
using qx::lsp::Json;
using qx::lsp::JsonRpcEndpoint;
using qx::lsp::Lifecycle;
using qx::lsp::RequestError;

// Drives a JsonRpcEndpoint with message bodies only, without headers or framing. The handlers
// registered in the constructor each end in a different way, and what the endpoint sends is
// collected in m_sent.
class JsonRpc : public ::testing::Test {
 protected:
  JsonRpc() {
    m_endpoint.onRequest("initialize", [](const Json&) { return Json{{"capabilities", {}}}; });
    // at() throws when "value" is missing, which the endpoint turns into InvalidParams. The plain
    // runtime_error thrown by "throw" becomes InternalError instead.
    m_endpoint.onRequest("echo", [](const Json& params) { return params.at("value"); });
    m_endpoint.onRequest("fail", [](const Json&) -> Json {
      throw RequestError(ErrorCode::RequestFailed, "it failed");
    });
    m_endpoint.onRequest("throw", [](const Json&) -> Json { throw std::runtime_error("oops"); });
    // get<int>() throws on a value that is not a number before push_back runs, so a malformed note
    // leaves no trace in m_notes.
    m_endpoint.onNotification(
        "note", [this](const Json& params) { m_notes.push_back(params.at("value").get<int>()); });
  }

  // What the endpoint answers to one body, each answer parsed.
  std::vector<Json> answers(const std::string& body) {
    // Cleared first, so only the answers to this body are returned. The endpoint must send them
    // before handle() returns.
    m_sent.clear();
    m_endpoint.handle(body);
    std::vector<Json> parsed;
    for (const std::string& sent : m_sent) parsed.push_back(Json::parse(sent));
    return parsed;
  }

  // Has to run before a test expects other methods to be served. The assertion leaves only this
  // helper, not the calling test.
  void initialize() {
    ASSERT_EQ(answers(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})").size(), 1u);
  }

  static Json error(const Json& id, ErrorCode code, const std::string& message) {
    return Json{{"jsonrpc", "2.0"},
                {"id", id},
                {"error", {{"code", static_cast<int>(code)}, {"message", message}}}};
  }
  static Json result(const Json& id, const Json& value) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", value}};
  }

  // Declared before the endpoint, whose callback writes here, so this vector is built first and
  // destroyed last.
  std::vector<std::string> m_sent;
  std::vector<int> m_notes;
  // The body arrives as a view that owns nothing, so it is copied into a string to be parsed
  // later.
  JsonRpcEndpoint m_endpoint{[this](std::string_view body) { m_sent.emplace_back(body); }};
};

struct Exchange {
  const char* name;
  std::string body;
  std::vector<Json> answers;
};

TEST_F(JsonRpc, AnswersEveryMessageByTheRules) {
  initialize();
  // A valid id, a string or an integer, comes back even in an error; one of another type is
  // answered with null. Messages without an id expect silence, however wrong they are, unless they
  // are not JSON objects at all. Id 3 and id 12 both lack a method, but the latter has a "result",
  // so it is taken as a response and left unanswered.
  const std::vector<Exchange> table = {
      {"a request",
       R"({"jsonrpc":"2.0","id":1,"method":"echo","params":{"value":[1,"ż"]}})",
       {result(1, Json::array({1, "ż"}))}},
      {"a string id",
       R"({"jsonrpc":"2.0","id":"a","method":"echo","params":{"value":2}})",
       {result("a", 2)}},
      {"a notification", R"({"jsonrpc":"2.0","method":"note","params":{"value":7}})", {}},
      {"no JSON",
       "{\"jsonrpc\":",
       {error(nullptr, ErrorCode::ParseError, "the message is not JSON")}},
      {"JSON but no object",
       "[1,2]",
       {error(nullptr, ErrorCode::InvalidRequest, "a message is a JSON object")}},
      {"a scalar", "17", {error(nullptr, ErrorCode::InvalidRequest, "a message is a JSON object")}},
      {"no method",
       R"({"jsonrpc":"2.0","id":3})",
       {error(3, ErrorCode::InvalidRequest, "a request needs a method")}},
      {"a method that is no string",
       R"({"jsonrpc":"2.0","id":4,"method":5})",
       {error(4, ErrorCode::InvalidRequest, "not a JSON-RPC 2.0 request")}},
      {"an id that is no string or integer",
       R"({"jsonrpc":"2.0","id":[1],"method":"echo"})",
       {error(nullptr, ErrorCode::InvalidRequest, "not a JSON-RPC 2.0 request")}},
      {"an id with a fraction",
       R"({"jsonrpc":"2.0","id":1.5,"method":"echo"})",
       {error(nullptr, ErrorCode::InvalidRequest, "not a JSON-RPC 2.0 request")}},
      {"no version",
       R"({"id":5,"method":"echo","params":{"value":1}})",
       {error(5, ErrorCode::InvalidRequest, "not a JSON-RPC 2.0 request")}},
      {"params that are a string",
       R"({"jsonrpc":"2.0","id":6,"method":"echo","params":"x"})",
       {error(6, ErrorCode::InvalidRequest, "not a JSON-RPC 2.0 request")}},
      {"an unknown method",
       R"({"jsonrpc":"2.0","id":7,"method":"nope"})",
       {error(7, ErrorCode::MethodNotFound, "unknown method nope")}},
      {"a missing parameter",
       R"({"jsonrpc":"2.0","id":8,"method":"echo","params":{}})",
       {error(8, ErrorCode::InvalidParams,
              "invalid params: [json.exception.out_of_range.403] key 'value' not found")}},
      {"a handler's own error",
       R"({"jsonrpc":"2.0","id":9,"method":"fail"})",
       {error(9, ErrorCode::RequestFailed, "it failed")}},
      {"a handler that throws",
       R"({"jsonrpc":"2.0","id":10,"method":"throw"})",
       {error(10, ErrorCode::InternalError, "oops")}},
      {"a second initialize",
       R"({"jsonrpc":"2.0","id":11,"method":"initialize"})",
       {error(11, ErrorCode::InvalidRequest, "the server is already initialized")}},
      {"a malformed notification",
       R"({"jsonrpc":"2.0","method":"note","params":{"value":"x"}})",
       {}},
      {"a notification of wrong version", R"({"jsonrpc":"1.0","method":"note"})", {}},
      {"an unknown notification", R"({"jsonrpc":"2.0","method":"$/cancelRequest"})", {}},
      {"a response from the client", R"({"jsonrpc":"2.0","id":12,"result":null})", {}},
  };
  for (const Exchange& exchange : table) {
    EXPECT_EQ(answers(exchange.body), exchange.answers) << exchange.name;
  }
  // Only the well-formed note was recorded; the one with text as its value and the one of version
  // 1.0 were not.
  EXPECT_EQ(m_notes, std::vector<int>{7});
  // The refused second initialize and the failing handlers have not changed the state.
  EXPECT_EQ(m_endpoint.lifecycle(), Lifecycle::Running);
}

// A lone B3 is not valid UTF-8, so the whole body is read in the other encoding. The answer is
// UTF-8 again and equals the literal in this source.
TEST_F(JsonRpc, BytesThatAreNoUtf8AreReadAsWindows1250) {
  initialize();
  // "ł" in Windows-1250 is B3.
  EXPECT_EQ(
      answers("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"echo\",\"params\":{\"value\":\"\xB3\"}}"),
      std::vector<Json>{result(1, "ł")});
}

TEST_F(JsonRpc, KeepsTheLifecycle) {
  // Before initialize a request is refused with an error of its own, while a notification is
  // dropped without an answer.
  EXPECT_EQ(answers(R"({"jsonrpc":"2.0","id":1,"method":"echo","params":{"value":1}})"),
            std::vector<Json>{
                error(1, ErrorCode::ServerNotInitialized, "the server is not initialized")});
  EXPECT_EQ(answers(R"({"jsonrpc":"2.0","method":"note","params":{"value":1}})"),
            std::vector<Json>{});
  EXPECT_TRUE(m_notes.empty());  // notifications before initialize are dropped
  initialize();
  EXPECT_EQ(answers(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})"),
            std::vector<Json>{result(2, nullptr)});
  // After shutdown requests are still answered, but with InvalidRequest; only exit brings silence.
  EXPECT_EQ(answers(R"({"jsonrpc":"2.0","id":3,"method":"echo","params":{"value":1}})"),
            std::vector<Json>{error(3, ErrorCode::InvalidRequest, "the server is shut down")});
  EXPECT_EQ(answers(R"({"jsonrpc":"2.0","method":"exit"})"), std::vector<Json>{});
  EXPECT_EQ(m_endpoint.lifecycle(), Lifecycle::Exited);
  // Exit after shutdown gives 0; the next test leaves shutdown out and gets 1.
  EXPECT_EQ(m_endpoint.exitCode(), 0);
  // Nothing is answered after exit.
  EXPECT_EQ(answers(R"({"jsonrpc":"2.0","id":4,"method":"echo","params":{"value":1}})"),
            std::vector<Json>{});
}

TEST_F(JsonRpc, ExitWithoutShutdownAsksForExitCodeOne) {
  initialize();
  EXPECT_EQ(answers(R"({"jsonrpc":"2.0","method":"exit"})"), std::vector<Json>{});
  EXPECT_EQ(m_endpoint.lifecycle(), Lifecycle::Exited);
  EXPECT_EQ(m_endpoint.exitCode(), 1);
}

TEST_F(JsonRpc, AnUnreadableHeaderIsAParseError) {
  // Called directly, since a message with an unreadable header has no body to pass to handle(). It
  // is reported even though the endpoint was not initialized, and with a null id because none
  // could be read.
  m_endpoint.malformedHeader("no Content-Length header");
  // Must hold before m_sent[0] is read. The fixture is new, so this is the only message sent.
  ASSERT_EQ(m_sent.size(), 1u);
  EXPECT_EQ(Json::parse(m_sent[0]), error(nullptr, ErrorCode::ParseError,
                                          "unreadable message header: no Content-Length header"));
}

}  // namespace
