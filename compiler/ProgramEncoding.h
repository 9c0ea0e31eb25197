#pragma once

// Program files come from Windows machines in Windows-1250 or are UTF-8. One rule tells which,
// shared by the editor and every other reader of program files.

#include <string>
#include <string_view>

namespace qx {

enum class ProgramEncoding { Windows1250, Utf8 };

// Valid UTF-8 with at least one non-ASCII byte reads as UTF-8, anything else as Windows-1250
// (pure ASCII reads the same either way, and keeps the Windows encoding for letters typed later).
ProgramEncoding programEncoding(std::string_view bytes);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// Windows-1250 bytes as UTF-8; the five bytes the code page leaves free stand for the C1
// controls of the same number, so that every byte comes back.
std::string windows1250ToUtf8(std::string_view bytes);

// Appends a code point as UTF-8.
void appendUtf8(std::string& text, char32_t codePoint);

}  // namespace qx
