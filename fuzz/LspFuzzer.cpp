// The language server on any bytes: after a fixed start (initialize, a program opened), the
// input goes to the server either as a raw byte stream (first byte even: the message reader's
// framing) or, split at each zero byte, as framed bodies (first byte odd: the JSON-RPC layer and
// the language features). Whatever comes, the server stays up and all it writes is framed JSON:
// objects of JSON-RPC 2.0.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lsp/LanguageServer.h"
#include "lsp/MessageReader.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

const std::string kStart =
    qx::lsp::frameMessage(
        R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{)"
        R"("general":{"positionEncodings":["utf-16"]},"textDocument":{"completion":)"
        R"({"completionItem":{"snippetSupport":true}}}}}})") +
    qx::lsp::frameMessage(R"({"jsonrpc":"2.0","method":"initialized","params":{}})") +
    qx::lsp::frameMessage(
        R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
        R"({"uri":"file:///p.qx","languageId":"qx","version":1,"text":)"
        R"("#feed=120.5\n#go=GO\nCfgDriver(0,16)\nSetVmax(0,feed)\nMotorEnable(0)\n)"
        R"(Label(0,LOOP)\nSendMsg(0,go)\nWaitMsg(0,BACK)\nJump(0,LOOP)\n\nLabel(1,W)\n)"
        R"(WaitMsg(1,GO)\nSendMsg(1,BACK)\nJump(1,W)\n"}}})");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The compiler's tables are lent: a compile starts them afresh, and making them for every
  // input would be most of the time spent.
  static auto* compiler = new qx::CompiledProgram();
  std::string written;
  qx::lsp::LanguageServer server([&written](std::string_view framed) { written += framed; },
                                 compiler);
  server.receive(kStart);

  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    // In two pieces, so that a message may be cut anywhere.
    const std::size_t cut = input.empty() ? 0 : data[0] % input.size();
    server.receive(input.substr(0, cut));
    server.receive(input.substr(cut));
  } else {
    std::string framed;
    for (std::size_t begin = 0; begin <= input.size();) {
      const std::size_t end = std::min(input.find('\0', begin), input.size());
      framed += qx::lsp::frameMessage(input.substr(begin, end - begin));
      begin = end + 1;
    }
    server.receive(framed);
  }

  qx::lsp::MessageReader reader;
  reader.feed(written);
  std::size_t messages = 0;
  while (const auto message = reader.next()) {
    require(message->kind == qx::lsp::ReadMessage::Kind::Body, "what the server writes is framed");
    const auto json = qx::lsp::Json::parse(message->body, nullptr, false);
    require(!json.is_discarded(), "what the server writes is JSON");
    require(json.is_object() && json.value("jsonrpc", "") == "2.0",
            "what the server writes is a JSON-RPC 2.0 message");
    ++messages;
  }
  require(messages >= 2, "the start is answered and its diagnostics published");
  return 0;
}
