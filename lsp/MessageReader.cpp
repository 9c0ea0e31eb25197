/*
 * Cuts a byte stream into message bodies and reports unreadable headers without losing its place
 * for good. Bytes gather in one buffer behind a start offset, and a small state machine reads from
 * there: a header sets the byte count, then the body is either handed out or dropped. One call
 * yields at most one result while a single feed may complete several messages, so a caller repeats
 * the call until it gets nothing. After a bad header, reading resumes at the last length field
 * found further on.
 */
#include "lsp/MessageReader.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace qx::lsp {

namespace {

constexpr std::string_view kEndOfHeader = "\r\n\r\n";
constexpr std::string_view kLengthField = "content-length";

// The sizes are compared first because std::equal reads as many bytes of `b` as `a` has. The casts
// keep bytes above 127 from reaching tolower as negative values, which is undefined.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A header field's name is a token: letters, digits and a few marks, as in HTTP.
bool isFieldName(std::string_view name) {
  constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  // all_of is true for an empty range, so without this test a line such as ":5" would pass as a
  // field.
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [kMarks](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || kMarks.find(c) != std::string_view::npos;
  });
}

// Where the last "Content-Length" of `text` begins after its first byte, if anywhere: the header
// of the next message, behind the bytes that could not be read.
std::size_t lastLengthField(std::string_view text) {
  if (text.size() < kLengthField.size()) return std::string_view::npos;
  // Offset 0 is left out on purpose: resuming there would leave the start where it is, and the
  // same bad header would be read again without end.
  for (std::size_t at = text.size() - kLengthField.size(); at > 0; --at) {
    if (equalsIgnoringCase(text.substr(at, kLengthField.size()), kLengthField)) return at;
  }
  return std::string_view::npos;
}

// The longest end of `text` that may begin a "Content-Length" still to come.
std::size_t lengthFieldBegun(std::string_view text) {
  // Tries the longest candidate first; text ending in "Conte" gives 5, so those bytes stay for the
  // next feed to complete.
  for (std::size_t kept = std::min(text.size(), kLengthField.size() - 1); kept > 0; --kept) {
    if (equalsIgnoringCase(text.substr(text.size() - kept), kLengthField.substr(0, kept))) {
      return kept;
    }
  }
  return 0;
}

struct HeaderFields {
  std::optional<std::size_t> length;
  std::string problem;
};

HeaderFields readFields(std::string_view block) {
  HeaderFields fields;
  std::size_t lengths = 0;
  while (!block.empty()) {
    // The block was cut before its blank line, so its last line has no "\r\n" and ends with the
    // block.
    const std::size_t end = std::min(block.find("\r\n"), block.size());
    const std::string_view line = block.substr(0, end);
    block.remove_prefix(std::min(end + 2, block.size()));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !isFieldName(line.substr(0, colon))) {
      return HeaderFields{std::nullopt, "header line is not \"Name: value\""};
    }
    if (!equalsIgnoringCase(line.substr(0, colon), kLengthField)) continue;
    ++lengths;
    const std::string_view value = trimmed(line.substr(colon + 1));
    // Twelve digits at most always fit stoull, which therefore cannot throw here; a sign or an
    // inner blank is refused too.
    if (value.empty() || value.size() > 12 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return HeaderFields{std::nullopt, "Content-Length is not a number"};
    }
    fields.length = std::stoull(std::string(value));
  }
  if (lengths == 0) fields.problem = "no Content-Length header";
  if (lengths > 1) fields.problem = "more than one Content-Length header";
  // Callers test `length` alone, so a problem must leave it empty even if a number was read.
  if (!fields.problem.empty()) fields.length.reset();
  return fields;
}

}  // namespace

void MessageReader::feed(std::string_view bytes) {
  // Drop what was handed out before the buffer grows, so it never holds more than one message
  // and what arrived behind it.
  if (m_start > 0 && m_start >= m_buffer.size() / 2) {
    // Erasing only once half the buffer is used up means no more bytes are moved than are dropped,
    // apart from rounding.
    m_buffer.erase(0, m_start);
    m_start = 0;
  }
  m_buffer.append(bytes);
}

std::optional<ReadMessage> MessageReader::next() {
  while (true) {
    const std::size_t available = m_buffer.size() - m_start;
    switch (m_step) {
      case Step::Header: {
        if (available == 0) return std::nullopt;
        return readHeader();
      }
      case Step::Body: {
        // A length of 0 passes at once and gives an empty body.
        if (available < m_needed) return std::nullopt;
        ReadMessage message{ReadMessage::Kind::Body, m_buffer.substr(m_start, m_needed), {}};
        m_start += m_needed;
        m_step = Step::Header;
        return message;
      }
      case Step::Skip: {
        // With 300 bytes to drop and 100 at hand, 100 go now and 200 stay owed to later feeds.
        // Once nothing is owed, the loop goes on to the header behind.
        const std::size_t dropped = std::min(available, m_needed);
        m_start += dropped;
        m_needed -= dropped;
        if (m_needed > 0) return std::nullopt;
        m_step = Step::Header;
        break;
      }
    }
  }
}

std::optional<ReadMessage> MessageReader::readHeader() {
  const std::string_view pending = std::string_view(m_buffer).substr(m_start);
  const std::size_t end = pending.find(kEndOfHeader);
  if (end == std::string_view::npos) {
    if (pending.size() <= kMaxHeaderBytes) return std::nullopt;
    // No header ends here: keep only what may begin the next one.
    const std::size_t resume = lastLengthField(pending);
    m_start +=
        resume != std::string_view::npos ? resume : pending.size() - lengthFieldBegun(pending);
    return ReadMessage{ReadMessage::Kind::Malformed, {}, "header without an end"};
  }
  const HeaderFields fields = readFields(pending.substr(0, end));
  if (!fields.length) {
    // For "junkContent-Length: 5" the field name does not match, so the header is malformed;
    // reading resumes at offset 4, where a good header starts. With no later field the whole block
    // and its blank line are passed over.
    const std::size_t resume = lastLengthField(pending.substr(0, end));
    m_start += resume != std::string_view::npos ? resume : end + kEndOfHeader.size();
    return ReadMessage{ReadMessage::Kind::Malformed, {}, fields.problem};
  }
  // The start moves past the header before the size is judged, because both the body and the skip
  // step count from the body's first byte.
  m_start += end + kEndOfHeader.size();
  m_needed = *fields.length;
  if (m_needed > kMaxBodyBytes) {
    m_step = Step::Skip;
    return ReadMessage{ReadMessage::Kind::Malformed, {}, "message larger than 256 MB"};
  }
  m_step = Step::Body;
  // Goes one level deep at most, since the body step returns either way.
  return next();
}

std::string frameMessage(std::string_view body) {
  // The length counts bytes, not characters: "{}" gives 2, and a two-byte UTF-8 letter counts as
  // 2.
  std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  framed.append(body);
  return framed;
}

}  // namespace qx::lsp
