// Documents as they open, change and close: the diagnostics published for them, positions in
// the units agreed with the client, and a server that answers whatever it is sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LspSession.h"

namespace {

using namespace qx::lsp;
using namespace qx::lsp::test;

const std::string kUri = "file:///work/program.txt";

// A compile error as published: severity 1 is Error in the protocol, and the code repeats the
// number in the message. Checker findings carry no code and are built separately below.
Json diagnostic(const Json& where, int code, const std::string& message) {
  return Json{
      {"range", where}, {"severity", 1}, {"code", code}, {"source", "qx"}, {"message", message}};
}

// Returns the notification without sending it, so that a test can also frame two of them into one
// run of bytes.
Json changeNotice(int version, const Json& changes) {
  return Json{
      {"jsonrpc", "2.0"},
      {"method", "textDocument/didChange"},
      {"params",
       {{"textDocument", {{"uri", kUri}, {"version", version}}}, {"contentChanges", changes}}}};
}

// The publications among `messages`: their params.
std::vector<Json> publications(const std::vector<Json>& messages) {
  // Keeps the order in which the server wrote them. A response has no "method", so value() yields
  // the empty default and it is passed over.
  std::vector<Json> found;
  for (const Json& message : messages) {
    if (message.value("method", "") == "textDocument/publishDiagnostics") {
      found.push_back(message["params"]);
    }
  }
  return found;
}

TEST(Documents, CompileErrorsArePublishedWithTheirCodesAndWords) {
  LspSession session;
  // The order is part of the expectation: the unresolved jump comes last although its line
  // precedes the one with Stop(16). Errors 57 and 56 mark the whole command, 15 and 8 characters,
  // while error 54 marks only the name NOPE at 7 to 11.
  const Json expected = Json::array({
      diagnostic(range(0, 0, 15), 57, "error 57: value out of range"),
      diagnostic(range(3, 0, 8), 56, "error 56: the module address is not an integer from 0 to 15"),
      // The unresolved jump (line 0 in the report) marks its target in the jump's line.
      diagnostic(range(1, 7, 11), 54, "error 54: jump target \"NOPE\" not defined in the module"),
  });
  EXPECT_EQ(session.open(kUri, "SetVmax(0,2000)\nJump(0,NOPE) % żółw\n\nStop(16)"), expected);

  // A whole new text, then a range replaced (the 2000 by 200): each publication has its version.
  auto published = publications(session.send(changeNotice(
      2, Json::array({{{"text", "SetVmax(0,2000)\n Jump(0,NOPE) % żółw\n\nStop(16)"}}}))));
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0]["version"], 2);
  // The new text has one blank before Jump, so the marked name moves from 7..11 to 8..12.
  EXPECT_EQ(published[0]["diagnostics"][2]["range"], range(1, 8, 12));
  published = publications(
      session.send(changeNotice(3, Json::array({{{"range",
                                                  {{"start", {{"line", 0}, {"character", 10}}},
                                                   {"end", {{"line", 0}, {"character", 14}}}}},
                                                 {"text", "200"}}}))));
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0]["diagnostics"].size(), 2u);
  EXPECT_EQ(published[0]["diagnostics"][0]["code"], 56);

  // Two changes in one batch of bytes: compiled and published once, for the last.
  const std::string both =
      frameMessage(changeNotice(4, Json::array({{{"text", "Stop(99)"}}})).dump()) +
      frameMessage(changeNotice(5, Json::array({{{"text", "Stop(0)"}}})).dump());
  // Both frames reach the server in a single receive() call. The error that version 4 would give
  // for Stop(99) must not be published in between.
  published = publications(session.feed(both));
  ASSERT_EQ(published.size(), 1u);
  // A program without errors still publishes an empty list, since that is what removes the earlier
  // marks in the editor.
  EXPECT_EQ(published[0], (Json{{"uri", kUri}, {"version", 5}, {"diagnostics", Json::array()}}));

  // Closing clears what the editor shows.
  published = publications(
      session.notify("textDocument/didClose", Json{{"textDocument", {{"uri", kUri}}}}));
  // The publication for a closed document carries no version, unlike those sent for a change.
  EXPECT_EQ(published, std::vector<Json>{(Json{{"uri", kUri}, {"diagnostics", Json::array()}})});
}

TEST(Documents, TheCheckersFindingsArePublishedForAProgramThatCompiles) {
  LspSession session;
  // The waiting name is G and the digit zero, the sent name G and the letter O. That mismatch
  // yields both findings, one for each side.
  const std::string program =
      "Label(0,W)\n"
      "  WaitMsg(0,G0)\n"
      "Jump(0,W)\n"
      "SendMsg(1,GO)\n"
      "End(1)";
  // In the protocol severity 2 is a warning and 3 is information. The ranges span the command
  // without its indentation: WaitMsg begins at 2 after two blanks and ends at 15.
  const auto finding = [](const Json& where, int severity, const std::string& message) {
    return Json{{"range", where}, {"severity", severity}, {"source", "qx"}, {"message", message}};
  };
  EXPECT_EQ(session.open(kUri, program),
            Json::array({
                finding(range(1, 2, 15), 2,
                        "module 0 waits for message \"G0\" that no module sends (did you mean "
                        "\"GO\"?)"),
                finding(range(3, 0, 13), 3,
                        "message \"GO\" is sent but no other module waits for it or tests it"),
            }));
  // A program that does not compile is not checked: its errors come alone.
  const auto published = publications(
      session.send(changeNotice(2, Json::array({{{"text", program + "\nStop(16)"}}}))));
  // Only the error for Stop(16) is left; the two findings of the previous text are gone although
  // their lines are unchanged.
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0]["diagnostics"].size(), 1u);
  EXPECT_EQ(published[0]["diagnostics"][0]["code"], 56);
}

// "😀" is two UTF-16 units and four UTF-8 bytes, "ż" one unit and two bytes; the compiler reads
// neither, so line 1 is a jump to A.
const std::string kWide = "Label(0,A)\n😀ż Jump(0,A) % ż\nJump(0,B)";

TEST(Documents, PositionsAreUtf16UnitsUnlessTheClientOffersUtf8) {
  struct Client {
    const char* name;
    Json capabilities;
    std::string encoding;
    int jumpTarget;  // where the A of line 1 begins
  };
  // The target follows "😀ż Jump(0,". In UTF-16 that is 2 + 1 + 1 + 7 = 11 units, in UTF-8 bytes 4
  // + 2 + 1 + 7 = 14. UTF-16 is the protocol's default when the client offers nothing usable, and
  // UTF-8 is taken even when it is listed second.
  const std::vector<Client> clients = {
      {"no encodings offered", Json::object(), "utf-16", 11},
      {"UTF-32 only", Json{{"general", {{"positionEncodings", {"utf-32"}}}}}, "utf-16", 11},
      {"UTF-8 offered", Json{{"general", {{"positionEncodings", {"utf-16", "utf-8"}}}}}, "utf-8",
       14},
  };
  for (const Client& client : clients) {
    LspSession session(client.capabilities);
    EXPECT_EQ(session.capabilities()["positionEncoding"], client.encoding) << client.name;
    EXPECT_EQ(session.open(kUri, kWide),
              Json::array({diagnostic(range(2, 7, 8), 54,
                                      "error 54: jump target \"B\" not defined in the module")}))
        << client.name;
    Json params = LspSession::at(kUri, 0, 8);
    params["context"] = {{"includeDeclaration", true}};
    EXPECT_EQ(session.request("textDocument/references", params),
              Json::array({location(kUri, 0, 8, 9),
                           location(kUri, 1, client.jumpTarget, client.jumpTarget + 1)}))
        << client.name;
    EXPECT_EQ(
        session.request("textDocument/definition", LspSession::at(kUri, 1, client.jumpTarget)),
        Json::array({location(kUri, 0, 8, 9)}))
        << client.name;
    // Inside the emoji: its start, no label there.
    EXPECT_EQ(session.request("textDocument/hover", LspSession::at(kUri, 1, 1)), nullptr)
        << client.name;
    // Past the line's end: its end.
    EXPECT_EQ(session.request("textDocument/definition", LspSession::at(kUri, 2, 400)), nullptr)
        << client.name;
  }
}

TEST(Documents, AMessageInWindows1250IsReadAsTheEditorReadsAFile) {
  LspSession session;
  // "ł" is B3 in Windows-1250; the body is no UTF-8.
  const std::string body =
      "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":"
      "{\"uri\":\"" +
      kUri +
      "\",\"languageId\":\"qx\",\"version\":1,"
      "\"text\":\"Label(0,A)\\nWaitTime(0,5)\\n\xB3 Jump(0,A)\"}}}";
  // The body is spelled out by hand because dump() of the JSON library throws on a string that is
  // not valid UTF-8.
  EXPECT_EQ(LspSession::diagnosticsOf(session.feed(frameMessage(body))), Json::array());
  // Byte B3 counts as one character, so the A of the jump is at 9: one for the letter, one for the
  // blank and seven for "Jump(0,".
  EXPECT_EQ(session.request("textDocument/definition", LspSession::at(kUri, 2, 9)),
            Json::array({location(kUri, 0, 8, 9)}));
}

TEST(Documents, EveryMalformedMessageIsAnsweredAndTheServerStaysUp) {
  LspSession session;
  // This text must survive all the cases below; the request after the loop depends on its label
  // and jump.
  session.open(kUri, "Label(0,A)\nJump(0,A)");
  // The id is null where the server could not read one from the message, as with a broken header
  // or a body that is not JSON.
  const auto error = [](const Json& id, int code, const std::string& message) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
  };
  // Each hover request has id 1, which the expected answers repeat.
  const auto hover = [](const Json& params) {
    return frameMessage(Json{
        {"jsonrpc", "2.0"},
        {"id", 1},
        {"method", "textDocument/hover"},
        {"params", params}}.dump());
  };
  // A notification has no id and so gets no answer, even when its params are malformed; those
  // cases expect an empty list.
  const auto notice = [](const std::string& method, const Json& params) {
    return frameMessage(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump());
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Json> answers;
  };
  // The cases share one session and run in this order, so each also shows that the server
  // recovered from the one before, including a header whose length is unknown. Two messages
  // contain the JSON library's own wording. A hover in a document that was never opened is no
  // error: its result is null.
  const std::vector<Case> table = {
      {"a header without length",
       "Content-Type: x\r\n\r\n",
       {error(nullptr, -32700, "unreadable message header: no Content-Length header")}},
      {"a body that is no JSON",
       frameMessage("{\"id\":1,"),
       {error(nullptr, -32700, "the message is not JSON")}},
      {"a uri that is no string",
       hover({{"textDocument", {{"uri", 5}}}, {"position", {{"line", 0}, {"character", 0}}}}),
       {error(1, -32602, "uri must be a string")}},
      {"a negative line",
       hover({{"textDocument", {{"uri", kUri}}}, {"position", {{"line", -1}, {"character", 0}}}}),
       {error(1, -32602, "a position is two numbers from 0")}},
      {"a character that is text",
       hover({{"textDocument", {{"uri", kUri}}}, {"position", {{"line", 0}, {"character", "0"}}}}),
       {error(1, -32602, "a position is two numbers from 0")}},
      {"no position",
       hover({{"textDocument", {{"uri", kUri}}}}),
       {error(1, -32602,
              "invalid params: [json.exception.out_of_range.403] key 'position' not found")}},
      {"a document that is a number",
       hover({{"textDocument", 3}}),
       {error(1, -32602,
              "invalid params: [json.exception.type_error.304] cannot use at() with number")}},
      {"a document never opened",
       hover({{"textDocument", {{"uri", "file:///other"}}},
              {"position", {{"line", 0}, {"character", 0}}}}),
       {Json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", nullptr}}}},
      {"an open without text",
       notice("textDocument/didOpen", {{"textDocument", {{"uri", kUri}}}}),
       {}},
      {"a change of a document never opened",
       notice("textDocument/didChange", {{"textDocument", {{"uri", "file:///other"}}},
                                         {"contentChanges", Json::array({{{"text", "x"}}})}}),
       {}},
      {"a change whose text is a number",
       notice("textDocument/didChange", {{"textDocument", {{"uri", kUri}}},
                                         {"contentChanges", Json::array({{{"text", 1}}})}}),
       {}},
  };
  for (const Case& c : table) EXPECT_EQ(session.feed(c.bytes), c.answers) << c.name;
  // The document is as it was opened, and the server answers.
  EXPECT_EQ(session.request("textDocument/definition", LspSession::at(kUri, 1, 7)),
            Json::array({location(kUri, 0, 8, 9)}));
  EXPECT_EQ(session.request("shutdown", nullptr), nullptr);
  session.notify("exit", nullptr);
  EXPECT_TRUE(session.server().exited());
  // The code is 0 because shutdown was requested before exit.
  EXPECT_EQ(session.server().exitCode(), 0);
}

}  // namespace
