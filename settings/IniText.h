#pragma once

// The text of a Windows-style INI file, kept line by line with each line's own line break, so
// that changing one key leaves every other byte as it was: other sections, comments, unknown
// keys, their order, CR LF or LF.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::settings {

class IniText {
 public:
  // Splits `text` at CR LF, LF or a lone CR. Never fails, whatever the bytes.
  static IniText parse(std::string_view text);

  // The value of the first `key` in the first `section` (names compared without regard to ASCII
  // case), with surrounding blanks and one pair of matching quotes removed; nothing when absent.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;

  // Replaces the value of the first `key` in `section` as written; adds the key after the
  // section's last non-blank line when absent, and the section at the end when that is absent.
  // Added lines take the file's first line break, CR LF when it has none.
  void setValue(std::string_view section, std::string_view key, std::string_view value);

  // The bytes of the file: parse(bytes).text() == bytes.
  std::string text() const;

 private:
  struct Line {
    std::string content;  // without its line break
    std::string lineBreak;
  };

  // Index of the first header of `section`, or m_lines.size().
  std::size_t findSection(std::string_view section) const;
  // One past the last line that belongs to the section whose header is at `header`.
  std::size_t sectionEnd(std::size_t header) const;
  std::string_view newLineBreak() const;

  std::vector<Line> m_lines;
};

}  // namespace qx::settings
