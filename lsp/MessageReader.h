#pragma once

// The Language Server Protocol's base layer: messages framed by a "Content-Length" header, as
// they come over a byte stream. The reader takes bytes as they arrive and hands out whole
// message bodies; a header it cannot read is told once and skipped, and reading goes on at the
// next header, so a client's mistake never stops the server.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qx::lsp {

// A body larger than this is refused (and its bytes skipped) rather than held in memory.
inline constexpr std::size_t kMaxBodyBytes = 256u * 1024u * 1024u;
// A header block longer than this without its blank line is refused.
inline constexpr std::size_t kMaxHeaderBytes = 64u * 1024u;

struct ReadMessage {
  enum class Kind { Body, Malformed };
  Kind kind = Kind::Body;
  std::string body;     // Body: the message's bytes, as sent
  std::string problem;  // Malformed: what was wrong with the header, for the error response
};

class MessageReader {
 public:
  void feed(std::string_view bytes);
  // The next message or malformed header, once enough bytes have come.
  std::optional<ReadMessage> next();

 private:
  enum class Step { Header, Body, Skip };

  std::optional<ReadMessage> readHeader();

  std::string m_buffer;
  std::size_t m_start = 0;  // bytes of m_buffer already handed out
  Step m_step = Step::Header;
  std::size_t m_needed = 0;  // Body: bytes of the body; Skip: bytes left to drop
};

// The framed form of a body: "Content-Length: N\r\n\r\n" and the body.
std::string frameMessage(std::string_view body);

}  // namespace qx::lsp
