/*
 * Holds the text as a list of lines, each with its own break, so that joining them in order gives
 * back the bytes that were split. Reading and writing a value find their line the same way: the
 * first matching header opens a range that ends at the next header, and the first entry in it with
 * the key wins. A change touches that one line or adds new ones; the small parsers above the class
 * only look at views of a line and never alter it.
 */
#include "settings/IniText.h"

#include <algorithm>

namespace qx::settings {

namespace {

constexpr std::string_view kBlanks = " \t";
// An editor may put a UTF-8 byte order mark in front of the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Folds only A to Z, so the result does not depend on the locale, and bytes of non-ASCII letters
// must match exactly.
bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// With the mark in front, a first line "[Options]" would not begin with "[" and its section would
// not be found. Only the view is shortened; the stored line keeps the mark, so text() writes it
// back.
std::string_view withoutByteOrderMark(std::string_view content, std::size_t lineIndex) {
  if (lineIndex == 0 && content.starts_with(kByteOrderMark)) content.remove_prefix(3);
  return content;
}

// "[name]" with optional blanks around: the name, else nothing.
std::optional<std::string_view> headerName(std::string_view content) {
  content = trim(content);
  if (!content.starts_with('[')) return std::nullopt;
  const auto close = content.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // Whatever follows the first "]" is ignored, so "[Options] x" still names Options.
  return trim(content.substr(1, close - 1));
}

// Both views point into the line they were taken from and hold only while its content is
// unchanged.
struct Entry {
  std::string_view key;
  std::string_view value;
};

// "key=value": blanks around both removed. Comments, headers and lines without "=" are none.
std::optional<Entry> entryOf(std::string_view content) {
  const std::string_view trimmed = trim(content);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
  // The first "=" divides the line, so "a=b=c" is key "a" with value "b=c".
  const auto equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view key = trim(trimmed.substr(0, equals));
  if (key.empty()) return std::nullopt;
  return Entry{key, trim(trimmed.substr(equals + 1))};
}

std::string_view withoutQuotes(std::string_view value) {
  // The length test keeps a lone quote character from counting as both ends of a pair.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

IniText IniText::parse(std::string_view text) {
  IniText ini;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      ini.m_lines.push_back({std::string(text.substr(start)), {}});
      break;
    }
    // A CR LF pair has to be taken as one break, or it would add an empty line between the two.
    // "a\r\n\nb" becomes "a" with CR LF, an empty line with LF, and "b" with no break.
    const std::size_t breakLength = text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    ini.m_lines.push_back(
        {std::string(text.substr(start, end - start)), std::string(text.substr(end, breakLength))});
    start = end + breakLength;
  }
  return ini;
}

std::size_t IniText::findSection(std::string_view section) const {
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    const auto name = headerName(withoutByteOrderMark(m_lines[i].content, i));
    if (name && equalNoCase(*name, section)) return i;
  }
  return m_lines.size();
}

// Needs the index of a real header. A later section of the same name is outside the range, so its
// keys are neither read nor changed.
std::size_t IniText::sectionEnd(std::size_t header) const {
  std::size_t i = header + 1;
  while (i < m_lines.size() && !headerName(m_lines[i].content)) ++i;
  return i;
}

std::optional<std::string> IniText::value(std::string_view section, std::string_view key) const {
  const std::size_t header = findSection(section);
  if (header == m_lines.size()) return std::nullopt;
  const std::size_t end = sectionEnd(header);
  for (std::size_t i = header + 1; i < end; ++i) {
    const auto entry = entryOf(m_lines[i].content);
    if (entry && equalNoCase(entry->key, key)) return std::string(withoutQuotes(entry->value));
  }
  return std::nullopt;
}

std::string_view IniText::newLineBreak() const {
  for (const Line& line : m_lines) {
    if (!line.lineBreak.empty()) return line.lineBreak;
  }
  return "\r\n";
}

void IniText::setValue(std::string_view section, std::string_view key, std::string_view value) {
  // Copied because newLineBreak() returns a view into m_lines, which the insertions below may
  // move.
  const std::string lineBreak(newLineBreak());
  const std::size_t header = findSection(section);
  if (header == m_lines.size()) {
    // Without a break on the last line, the new header would run on from it, as in "a=1[Options]".
    if (!m_lines.empty() && m_lines.back().lineBreak.empty()) m_lines.back().lineBreak = lineBreak;
    m_lines.push_back({"[" + std::string(section) + "]", lineBreak});
    m_lines.push_back({std::string(key) + "=" + std::string(value), lineBreak});
    return;
  }
  const std::size_t end = sectionEnd(header);
  // Starting at the header puts the key directly below it when the section has no filled lines.
  std::size_t lastFilled = header;
  for (std::size_t i = header + 1; i < end; ++i) {
    const auto entry = entryOf(m_lines[i].content);
    // The new line is built in full before it replaces the content that entry->key still points
    // into. Blanks around the key and value are dropped, and the line's break stays.
    if (entry && equalNoCase(entry->key, key)) {
      // The key keeps the spelling the file gave it.
      m_lines[i].content = std::string(entry->key) + "=" + std::string(value);
      return;
    }
    if (!trim(m_lines[i].content).empty()) lastFilled = i;
  }
  if (m_lines[lastFilled].lineBreak.empty()) m_lines[lastFilled].lineBreak = lineBreak;
  // With "[Options]", "A=1", an empty line and "[X]", lastFilled is 1 and the key goes in at index
  // 2, so the empty line still parts the two sections.
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(lastFilled + 1),
                 Line{std::string(key) + "=" + std::string(value), lineBreak});
}

std::string IniText::text() const {
  std::string text;
  for (const Line& line : m_lines) {
    text += line.content;
    text += line.lineBreak;
  }
  return text;
}

}  // namespace qx::settings
