// The base layer: bodies cut out of the byte stream by their Content-Length, whatever pieces
// the bytes come in, and headers that cannot be read told once and skipped.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/MessageReader.h"

namespace {

using qx::lsp::frameMessage;
using qx::lsp::MessageReader;
using qx::lsp::ReadMessage;

// "B:body" for a body, "M:problem" for a malformed header, in the order read.
std::vector<std::string> readAll(MessageReader& reader) {
  // The loop ends when next() has nothing complete to give. Bytes of an unfinished message stay in
  // the reader, so a later feed and another readAll go on from there.
  std::vector<std::string> read;
  while (const auto message = reader.next()) {
    read.push_back(message->kind == ReadMessage::Kind::Body ? "B:" + message->body
                                                            : "M:" + message->problem);
  }
  return read;
}

// All bytes arrive in one piece, so several messages must be cut from a single feed.
std::vector<std::string> readWhole(const std::string& bytes) {
  MessageReader reader;
  reader.feed(bytes);
  return readAll(reader);
}

// Drains the reader after each byte, so headers, blank lines and bodies are split at every
// possible place and the reader's state has to last across feeds.
std::vector<std::string> readByteByByte(const std::string& bytes) {
  MessageReader reader;
  std::vector<std::string> read;
  for (const char byte : bytes) {
    reader.feed(std::string(1, byte));
    for (std::string& one : readAll(reader)) read.push_back(std::move(one));
  }
  return read;
}

struct Case {
  const char* name;
  std::string bytes;
  // What is expected, in the notation of readAll.
  std::vector<std::string> read;
};

const std::string kPing = R"({"jsonrpc":"2.0","method":"ping"})";

TEST(MessageReader, CutsBodiesAndSkipsWhatItCannotRead) {
  // Lengths are taken literally: a length of 12 over {} takes those 2 bytes and the 10 of
  // "Content-Le" from the next header. The rest, "ngth: 2", is a readable header without a length,
  // and the final [] waits for a header end that does not come. After the bogus line, by contrast,
  // the length given beside it is dropped, or "Co" would be read as a body.
  const std::vector<Case> cases = {
      {"one message", frameMessage(kPing), {"B:" + kPing}},
      {"two in one piece", frameMessage("{}") + frameMessage("[1]"), {"B:{}", "B:[1]"}},
      {"an empty body", "Content-Length: 0\r\n\r\n" + frameMessage("{}"), {"B:", "B:{}"}},
      {"field names in any case, other fields, blanks around the value",
       "content-type: application/vscode-jsonrpc; charset=utf-8\r\nCONTENT-LENGTH:  2 \r\n\r\n{}",
       {"B:{}"}},
      {"a body holding a blank line is read by its length",
       frameMessage("a\r\n\r\nb") + frameMessage("{}"),
       {"B:a\r\n\r\nb", "B:{}"}},
      {"no Content-Length",
       "Content-Type: x\r\n\r\n" + frameMessage("{}"),
       {"M:no Content-Length header", "B:{}"}},
      {"a length that is no number",
       "Content-Length: -2\r\n\r\n" + frameMessage("{}"),
       {"M:Content-Length is not a number", "B:{}"}},
      {"a length in hex",
       "Content-Length: 0x10\r\n\r\n" + frameMessage("{}"),
       {"M:Content-Length is not a number", "B:{}"}},
      // Reading goes on at the last length given.
      {"two lengths",
       "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}" + frameMessage("[]"),
       {"M:more than one Content-Length header", "B:{}", "B:[]"}},
      {"a line without a colon",
       "Content-Length: 2\r\nbogus\r\n\r\n" + frameMessage("[]"),
       {"M:header line is not \"Name: value\"", "B:[]"}},
      {"an empty header", "\r\n\r\n" + frameMessage("{}"), {"M:no Content-Length header", "B:{}"}},
      // A body sent without its header runs into the next header: reading goes on there.
      {"a body without header before a message",
       "{\"id\":1}" + frameMessage("{}"),
       {"M:header line is not \"Name: value\"", "B:{}"}},
      {"a larger length than the body sent, then a message",
       "Content-Length: 12\r\n\r\n{}" + frameMessage("[]"),
       {"B:{}Content-Le", "M:no Content-Length header"}},
      {"a body too large is skipped",
       "Content-Length: 268435457\r\n\r\n",
       {"M:message larger than 256 MB"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readWhole(c.bytes), c.read) << c.name;
    // The pieces must make no difference, so both ways share one expectation.
    EXPECT_EQ(readByteByByte(c.bytes), c.read) << c.name << " (byte by byte)";
  }
}

TEST(MessageReader, ReadingGoesOnAfterASkippedBody) {
  MessageReader reader;
  // 268435457 is 256 * 1048576 + 1, the smallest length above the limit. The problem is told at
  // the header, before any byte of the body.
  reader.feed("Content-Length: 268435457\r\n\r\n");
  EXPECT_EQ(readAll(reader), std::vector<std::string>{"M:message larger than 256 MB"});
  // The skipped body's bytes come in pieces; none of them is read as a message.
  const std::string piece(1 << 20, 'x');
  // These pieces add up to 268435456 bytes, one short of the length, so the reader is still
  // skipping when the loop ends.
  for (int i = 0; i < 256; ++i) {
    reader.feed(piece);
    ASSERT_EQ(readAll(reader), std::vector<std::string>{}) << i;
  }
  // The x is the last byte to skip; the message right behind it in the same piece must be kept.
  reader.feed("x" + frameMessage("{}"));
  EXPECT_EQ(readAll(reader), std::vector<std::string>{"B:{}"});
}

TEST(MessageReader, AHeaderWithoutEndIsDroppedButTheNextHeaderKept) {
  MessageReader reader;
  // No blank line ever comes, so only the size limit can end this header.
  reader.feed(std::string(qx::lsp::kMaxHeaderBytes + 10, 'g'));
  EXPECT_EQ(readAll(reader), std::vector<std::string>{"M:header without an end"});
  reader.feed(frameMessage("{}"));
  EXPECT_EQ(readAll(reader), std::vector<std::string>{"B:{}"});

  MessageReader another;
  // The limit is passed while the next header has begun but lacks its blank line. Its start must
  // be kept, as the next feed brings only the rest.
  another.feed(std::string(qx::lsp::kMaxHeaderBytes, 'g') + "Content-Length: 2\r\n");
  EXPECT_EQ(readAll(another), std::vector<std::string>{"M:header without an end"});
  another.feed("\r\n{}");
  EXPECT_EQ(readAll(another), std::vector<std::string>{"B:{}"});
}

TEST(MessageReader, FramesABodyByItsBytes) {
  // The body has 9 characters but 10 bytes, as ż takes two in UTF-8; a length of 9 would cut off
  // the closing brace.
  EXPECT_EQ(frameMessage("{\"a\":\"ż\"}"), "Content-Length: 10\r\n\r\n{\"a\":\"ż\"}");
}

}  // namespace
