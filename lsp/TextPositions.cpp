/*
 * Converts between byte offsets in a UTF-8 line and character offsets in the agreed units, in both
 * directions. Apart from a shortcut for UTF-8 counts, each direction walks from the line's start
 * with the same length and unit rules, so a character's start maps to a count and back to itself.
 * Malformed bytes count one each, which keeps the walk advancing.
 */
#include "lsp/TextPositions.h"

#include <algorithm>

namespace qx::lsp {

namespace {

// Bytes of the character that begins at `at`; a byte that begins none counts as one.
std::size_t characterLength(std::string_view line, std::size_t at) {
  const auto lead = static_cast<unsigned char>(line[at]);
  std::size_t length = 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
  }
  // Checked before the bytes are read, since a character cut off by the line's end would be read
  // past it.
  if (at + length > line.size()) return 1;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(line[at + k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

std::size_t unitsOf(std::size_t bytes, PositionEncoding encoding) {
  switch (encoding) {
    case PositionEncoding::Utf8:
      return bytes;
    case PositionEncoding::Utf16:
      return bytes == 4 ? 2 : 1;  // beyond the 16-bit range: a surrogate pair
    case PositionEncoding::Utf32:
      break;
  }
  return 1;
}

}  // namespace

std::size_t unitsBefore(std::string_view line, std::size_t byteOffset, PositionEncoding encoding) {
  byteOffset = std::min(byteOffset, line.size());
  if (encoding == PositionEncoding::Utf8) return byteOffset;
  std::size_t units = 0;
  for (std::size_t at = 0; at < byteOffset;) {
    const std::size_t length = characterLength(line, at);
    units += unitsOf(length, encoding);
    at += length;
  }
  return units;
}

std::size_t byteOffsetOf(std::string_view line, std::size_t units, PositionEncoding encoding) {
  std::size_t at = 0;
  std::size_t counted = 0;
  while (at < line.size()) {
    const std::size_t length = characterLength(line, at);
    const std::size_t next = counted + unitsOf(length, encoding);
    // A character that would overshoot is not entered: one of four bytes is two UTF-16 units, so
    // one unit into it still gives its first byte.
    if (next > units) break;
    counted = next;
    at += length;
  }
  return at;
}

}  // namespace qx::lsp
