// `qx lsp` as an editor starts it: messages on stdin, framed answers on stdout, and the exit
// code the protocol asks for.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Processes.h"
#include "lsp/JsonRpc.h"
#include "lsp/MessageReader.h"

namespace {

using namespace qx::test;
using qx::lsp::frameMessage;
using qx::lsp::Json;

std::string message(const Json& body) { return frameMessage(body.dump()); }

// The id makes this a JSON-RPC call that must be answered, and the tests find the answer again by
// that number.
std::string request(int id, const std::string& method, const Json& params) {
  return message(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
}

// Without an id the message is a notification, which gets no answer of its own. A nullptr for
// params is sent as JSON null.
std::string notice(const std::string& method, const Json& params) {
  return message(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

// Reads the output back with the same framing code the requests are built from. It stops when
// next() yields nothing, so callers check the size before they index.
std::vector<Json> answers(const std::string& out) {
  qx::lsp::MessageReader reader;
  reader.feed(out);
  std::vector<Json> read;
  while (const auto framed = reader.next()) read.push_back(Json::parse(framed->body));
  return read;
}

class LspVerb : public ::testing::Test {
 protected:
  Outcome lsp(const std::string& input, const std::string& stdoutPath = {}) {
    writeFile(m_dir.path() / "in", input);
    RunOptions options;
    options.stdinPath = (m_dir.path() / "in").string();
    options.stdoutPath = stdoutPath;
    return runQx({"lsp"}, options);
  }

  // The opening every test shares. SetVmax(0,2000) is there to provoke a diagnostic, so this
  // prefix alone yields two messages: the answer to id 1 and the published diagnostics.
  const std::string m_start =
      request(1, "initialize", {{"capabilities", Json::object()}}) +
      notice("initialized", Json::object()) +
      notice("textDocument/didOpen", {{"textDocument",
                                       {{"uri", "file:///p.qx"},
                                        {"languageId", "qx"},
                                        {"version", 1},
                                        {"text", "Label(0,A)\nSetVmax(0,2000)\nJump(0,A)\n"}}}});
  TempDir m_dir;
};

// The broken Content-Length header must cost one error answer and not the session, as the requests
// behind it are still answered. Of the input, ids 1, 2 and 3, the bad header and the diagnostics
// give five messages; id 4 comes after exit and gives none.
TEST_F(LspVerb, AnswersOnStdoutAndExitsZeroAfterShutdownAndExit) {
  const Outcome run = lsp(m_start + "Content-Length: x\r\n\r\n" +
                          request(2, "textDocument/definition",
                                  {{"textDocument", {{"uri", "file:///p.qx"}}},
                                   {"position", {{"line", 2}, {"character", 7}}}}) +
                          request(3, "shutdown", nullptr) + notice("exit", nullptr) +
                          request(4, "textDocument/hover", Json::object()));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  const std::vector<Json> read = answers(run.out);
  ASSERT_EQ(read.size(), 5u) << run.out;  // nothing after exit
  EXPECT_EQ(read[0]["id"], 1);
  EXPECT_EQ(read[0]["result"]["capabilities"]["positionEncoding"], "utf-16");
  EXPECT_EQ(read[1]["error"]["code"], -32700);
  // The diagnostics of the opened program come before the next answer.
  EXPECT_EQ(read[2]["method"], "textDocument/publishDiagnostics");
  EXPECT_EQ(read[2]["params"]["diagnostics"][0]["message"], "error 57: value out of range");
  EXPECT_EQ(read[3]["result"][0]["range"]["start"], (Json{{"line", 0}, {"character", 8}}));
  EXPECT_EQ(read[4], (Json{{"jsonrpc", "2.0"}, {"id", 3}, {"result", nullptr}}));
}

// Covers both ways to leave early: input that simply ends, and an exit notice with no shutdown
// before it. The first run also shows that both pending messages are still written out.
TEST_F(LspVerb, AClientThatEndsWithoutShutdownIsExitOne) {
  Outcome run = lsp(m_start);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(answers(run.out).size(), 2u);
  run = lsp(m_start + notice("exit", nullptr));
  EXPECT_EQ(run.exitCode, 1);
}

TEST_F(LspVerb, LostOutputAndArgumentsExitTwo) {
  // On Linux each write to /dev/full fails with "no space left", which stands in for an editor's
  // output that can no longer be written.
  Outcome run = lsp(m_start, "/dev/full");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qx lsp: standard output lost\n");
  run = runQx({"lsp", "extra"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("takes no arguments"), std::string::npos);
}

}  // namespace
