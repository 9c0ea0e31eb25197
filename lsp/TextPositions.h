#pragma once

// Positions as the protocol counts them: a line and a character offset in the units of the
// encoding agreed at initialization (UTF-16 code units unless the client offers UTF-8), over
// document text held as UTF-8.

#include <cstddef>
#include <string_view>

namespace qx::lsp {

enum class PositionEncoding { Utf8, Utf16, Utf32 };

// The units from the start of `line` to `byteOffset` (clamped to the line).
std::size_t unitsBefore(std::string_view line, std::size_t byteOffset, PositionEncoding encoding);

// The byte offset of a position given in units: past the line's end it is the end; inside a
// character it is that character's start.
std::size_t byteOffsetOf(std::string_view line, std::size_t units, PositionEncoding encoding);

}  // namespace qx::lsp
