#include "shell/window/ProgramText.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace qx::shell {
namespace {

constexpr char kWindows1250[] = "windows-1250";
const QByteArray kUtf8Mark("\xEF\xBB\xBF");

bool isAscii(const QByteArray& bytes) {
  for (char byte : bytes) {
    if (static_cast<unsigned char>(byte) >= 0x80) return false;
  }
  return true;
}

QString decodeUtf8(const QByteArray& bytes, bool* valid) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  *valid = !decoder.hasError();
  return text;
}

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

}  // namespace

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
  bool validUtf8 = false;
  // Pure ASCII reads the same either way; it keeps the Windows encoding so that letters typed
  // later are written as the Windows machines expect.
  if (!isAscii(bytes)) text = decodeUtf8(bytes, &validUtf8);
  if (validUtf8) {
    result.format.encoding = TextEncoding::Utf8;
    result.format.byteOrderMark = bytes.startsWith(kUtf8Mark);
    if (result.format.byteOrderMark && text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  } else {
    QStringDecoder decoder(kWindows1250);
    text = decoder.decode(bytes);
  }
  result.lines = splitLines(text);
  return result;
}

EncodedProgram encodeProgram(const QStringList& lines, const FileFormat& format) {
  const QString text = lines.join(lineBreakText(format.lineBreak));
  EncodedProgram result{{}, format};
  if (format.encoding == TextEncoding::Windows1250) {
    QStringEncoder encoder(kWindows1250);
    QByteArray bytes = encoder.encode(text);
    // The encoder puts a substitute in place of a character the code page lacks; such a text
    // is written as UTF-8 rather than lose the character.
    QStringDecoder decoder(kWindows1250);
    if (QString(decoder.decode(bytes)) == text) {
      result.bytes = bytes;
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
