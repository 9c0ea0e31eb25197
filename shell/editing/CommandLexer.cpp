/*
 * Colours command-language text for QScintilla. styleText() widens the requested range back to a
 * line start, lets styleBytes() classify each byte into a buffer and hands that buffer to
 * Scintilla in one message. styleBytes() keeps no state between calls and touches no editor, so it
 * can run on text from anywhere. The colour and font methods then give each style number its look,
 * the palette choosing between white and black paper.
 */
#include "shell/editing/CommandLexer.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QFont>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "help/CommandHelp.h"

namespace qx::shell {

namespace {

// Also the size of the buffer in isKeyword(): a keyword longer than this would never match, so the
// number must grow with the longest word.
constexpr std::size_t kLongestKeyword = 14;  // FALLING_RISING

const std::vector<std::string>& keywords() {
  static const std::vector<std::string> words = qx::highlightKeywords();
  return words;
}

// Folds ASCII letters to upper case and searches by bisection, so the keyword list must be in
// upper case and sorted by byte value. Longer words are turned away first because they would
// overrun the buffer.
bool isKeyword(const char* word, int length) {
  if (length > static_cast<int>(kLongestKeyword)) return false;
  char upper[kLongestKeyword];
  for (int i = 0; i < length; ++i) {
    const char c = word[i];
    upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const std::string_view key(upper, static_cast<std::size_t>(length));
  const auto& words = keywords();
  const auto it = std::lower_bound(words.begin(), words.end(), key,
                                   [](const std::string& a, std::string_view b) { return a < b; });
  return it != words.end() && *it == key;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

QFont editorFont() {
  // 13-pixel Courier New; QScintilla takes sizes in points (96 dpi).
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  // 13 pixels * 72 / 96 = 9.75 points; the fractional setter is needed to keep the quarter steps.
  font.setPointSizeF(9.75);
  return font;
}

}  // namespace

CommandLexer::CommandLexer(Palette palette, QObject* parent)
    : QsciLexerCustom(parent), m_palette(palette) {
  setObjectName(palette == Palette::ProgramEditor ? QStringLiteral("SynGeneralSyn1")
                                                  : QStringLiteral("SynGeneralSyn2"));
  // The editor-wide defaults, used where no style applies (the area past the text).
  setDefaultFont(editorFont());
  // m_palette is already set by the initializer list, which these two calls depend on.
  setDefaultColor(defaultColor(Default));
  setDefaultPaper(defaultPaper(Default));
}

const char* CommandLexer::language() const { return "QX"; }

QString CommandLexer::description(int style) const {
  switch (style) {
    case Default:
      return QStringLiteral("Space");
    case Comment:
      return QStringLiteral("Comment");
    case Number:
      return QStringLiteral("Number");
    case Definition:
      return QStringLiteral("Preprocessor");
    case String:
      return QStringLiteral("String");
    case Keyword:
      return QStringLiteral("Reserved word");
    case Identifier:
      return QStringLiteral("Identifier");
    case Symbol:
      return QStringLiteral("Symbol");
  }
  // An empty description tells QScintilla that the style number is not in use.
  return {};
}

QColor CommandLexer::defaultColor(int style) const {
  const bool program = m_palette == Palette::ProgramEditor;
  switch (style) {
    case Comment:
      return QColor(64, 128, 128);
    case Number:
      return program ? QColor(128, 0, 128) : QColor(255, 128, 0);
    case Definition:
      return program ? QColor(0, 0, 255) : QColor(128, 255, 255);
    case String:
      return program ? QColor(128, 0, 64) : QColor(255, 128, 0);
    // Keywords share this colour with identifiers and symbols; only the bold font sets them apart.
    default:
      return program ? QColor(Qt::black) : QColor(Qt::white);
  }
}

QColor CommandLexer::defaultPaper(int) const {
  return m_palette == Palette::ProgramEditor ? QColor(Qt::white) : QColor(Qt::black);
}

QFont CommandLexer::defaultFont(int style) const {
  QFont font = editorFont();
  // The highlighter's own defaults: reserved words bold, comments italic.
  if (style == Keyword) font.setBold(true);
  if (style == Comment) font.setItalic(true);
  return font;
}

// Each pass takes one token starting at i, and fill() both writes its style and moves i to its
// end. Every branch passes an end beyond i, so the loop finishes and no byte is left without a
// style.
void CommandLexer::styleBytes(const char* text, int length, char* styles) {
  int i = 0;
  auto fill = [&](int end, Style style) {
    std::fill(styles + i, styles + end, static_cast<char>(style));
    i = end;
  };
  auto lineEnd = [&](int from) {
    while (from < length && !isLineEnd(text[from])) ++from;
    return from;
  };
  auto hexRun = [&](int from) {
    while (from < length && isHexDigit(text[from])) ++from;
    return from;
  };
  while (i < length) {
    const char c = text[i];
    int end = i + 1;
    if (c == '%') {
      fill(lineEnd(i), Comment);
    } else if (c == '#') {
      fill(lineEnd(i), Definition);
    } else if (c == '"') {
      while (end < length && !isLineEnd(text[end]) && text[end] != '"') ++end;
      // The closing quote belongs to the string; an unclosed string stops before the line end, so
      // it cannot colour the next line.
      if (end < length && text[end] == '"') ++end;
      fill(end, String);
    } else if (isLetter(c)) {
      while (end < length && (isLetter(text[end]) || isDigit(text[end]))) ++end;
      fill(end, isKeyword(text + i, end - i) ? Keyword : Identifier);
    } else if (c == '$') {
      // A "$" with no hex digit after it is still a one-byte number.
      fill(hexRun(end), Number);
    } else if (isDigit(c) && end < length && text[end] == 'x') {
      // The "x" counts only right after the first digit: "0x1F" is one number, but "10x1F" gives
      // the number "10" and the identifier "x1F".
      fill(hexRun(end + 1), Number);
    } else if (isDigit(c)) {
      while (end < length) {
        const char n = text[end];
        // A dot followed by another dot is not part of the number: "1..5" gives "1", two symbols
        // and "5", while "1.5" stays whole. A sign ends the number too, so "1e-5" becomes "1e",
        // "-" and "5".
        const bool dot = n == '.' && !(end + 1 < length && text[end + 1] == '.');
        if (!isDigit(n) && n != 'e' && n != 'E' && !dot) break;
        ++end;
      }
      fill(end, Number);
    } else if (static_cast<unsigned char>(c) > ' ' && c != 0x7f) {
      // The unsigned comparison in the condition sends bytes from 0x80 up here, one symbol per
      // byte; as signed chars they could be negative and fall through to Default.
      fill(end, Symbol);
    } else {
      fill(end, Default);
    }
  }
}

void CommandLexer::styleText(int start, int end) {
  QsciScintilla* target = editor();
  if (target == nullptr) return;
  // Every rule ends with its line, so styling may restart at any line's beginning.
  const long line = target->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start);
  // Starting at the "b" of "% b" would colour it as an identifier; from the line's start the "%"
  // is seen and the whole line becomes a comment.
  start = static_cast<int>(target->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
  const int length = end - start;
  if (length <= 0) return;
  const long address =
      target->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER,
                            static_cast<unsigned long>(start), static_cast<long>(length));
  const auto* text = reinterpret_cast<const char*>(static_cast<std::intptr_t>(address));
  // One style byte per document byte, filled before the next message to the editor because the
  // range pointer is into Scintilla's own memory.
  std::string styles(static_cast<std::size_t>(length), '\0');
  styleBytes(text, length, styles.data());
  // Sets the position from which SCI_SETSTYLINGEX applies the buffer, so it must come first and
  // use the widened start.
  startStyling(start);
  target->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, static_cast<uintptr_t>(length),
                        styles.data());
}

}  // namespace qx::shell
