#include "shell/window/ProgramText.h"

#include <QHash>
#include <algorithm>
#include <optional>
#include <string_view>

#include "compiler/ProgramEncoding.h"

namespace qx::shell {
namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF");

LineBreak lineBreakOf(const QByteArray& bytes) {
  const bool hasCr = bytes.contains('\r');
  const bool hasLf = bytes.contains('\n');
  if (hasCr && !hasLf) return LineBreak::Cr;
  if (hasLf && !hasCr) return LineBreak::Lf;
  return LineBreak::CrLf;
}

QString lineBreakText(LineBreak lineBreak) {
  switch (lineBreak) {
    case LineBreak::Lf:
      return QStringLiteral("\n");
    case LineBreak::Cr:
      return QStringLiteral("\r");
    case LineBreak::CrLf:
      break;
  }
  return QStringLiteral("\r\n");
}

// Windows-1250 by the core's table both ways: Qt's own codec of it needs ICU, which the Windows
// build of Qt lacks (it would read every such file as empty). The table maps all 256 bytes, as
// Qt's codec does.
QString decodeWindows1250(const QByteArray& bytes) {
  return QString::fromStdString(windows1250ToUtf8(
      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

// Nothing when a character has no byte in the code page.
std::optional<QByteArray> encodeWindows1250(QStringView text) {
  static const QHash<char16_t, char> byteOf = [] {
    QHash<char16_t, char> table;
    for (int byte = 0; byte <= 0xFF; ++byte) {
      const QString character = decodeWindows1250(QByteArray(1, static_cast<char>(byte)));
      if (character.size() == 1) table.insert(character.at(0).unicode(), static_cast<char>(byte));
    }
    return table;
  }();
  QByteArray bytes;
  bytes.reserve(text.size());
  for (const QChar character : text) {
    const auto found = byteOf.constFind(character.unicode());
    if (found == byteOf.constEnd()) return std::nullopt;
    bytes.append(*found);
  }
  return bytes;
}

// One character, a surrogate pair counting as one, has a byte in Windows-1250.
bool windows1250Has(QStringView character) { return encodeWindows1250(character).has_value(); }

}  // namespace

bool fitsWindows1250(const QStringList& lines) {
  for (const QString& line : lines) {
    // ASCII is in the code page: only a line with more takes the way there and back, which the
    // save before each compile would otherwise take for every line of a large program.
    const bool ascii = std::all_of(line.cbegin(), line.cend(),
                                   [](QChar character) { return character.unicode() < 0x80; });
    if (!ascii && replaceOutsideWindows1250({line}).constFirst() != line) return false;
  }
  return true;
}

QStringList replaceOutsideWindows1250(const QStringList& lines) {
  QStringList result;
  result.reserve(lines.size());
  for (const QString& line : lines) {
    QString kept;
    kept.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
      const qsizetype length = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
      const QStringView character = QStringView(line).mid(i, length);
      i += length - 1;
      if (character.size() == 1 && character.at(0).unicode() < 0x80) {
        kept += character;
      } else {
        kept += windows1250Has(character) ? character.toString() : QStringLiteral("?");
      }
    }
    result.append(kept);
  }
  return result;
}

QString encodingName(const FileFormat& format) {
  return format.encoding == TextEncoding::Windows1250 ? QStringLiteral("CP1250")
                                                      : QStringLiteral("UTF-8");
}

QStringList splitLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c != u'\r' && c != u'\n') continue;
    lines.append(text.mid(start, i - start));
    if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
    start = i + 1;
  }
  lines.append(text.mid(start));
  return lines;
}

DecodedProgram decodeProgram(const QByteArray& bytes) {
  DecodedProgram result;
  result.format.lineBreak = lineBreakOf(bytes);
  QString text;
  const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  if (programEncoding(view) == ProgramEncoding::Utf8) {
    text = QString::fromUtf8(bytes);
    result.format.encoding = TextEncoding::Utf8;
    result.format.byteOrderMark = bytes.startsWith(kUtf8Mark);
    if (result.format.byteOrderMark && text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  } else {
    text = decodeWindows1250(bytes);
  }
  result.lines = splitLines(text);
  return result;
}

EncodedProgram encodeProgram(const QStringList& lines, const FileFormat& format) {
  const QString text = lines.join(lineBreakText(format.lineBreak));
  EncodedProgram result{{}, format};
  if (format.encoding == TextEncoding::Windows1250) {
    // A character the code page lacks makes the text UTF-8 rather than lose the character.
    if (std::optional<QByteArray> bytes = encodeWindows1250(text)) {
      result.bytes = *bytes;
      return result;
    }
    result.format.encoding = TextEncoding::Utf8;
    result.format.byteOrderMark = false;
  }
  if (result.format.byteOrderMark) result.bytes = kUtf8Mark;
  result.bytes += text.toUtf8();
  return result;
}

}  // namespace qx::shell
