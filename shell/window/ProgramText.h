#pragma once

// Program files as bytes and as editor lines. Files come from Windows machines in
// Windows-1250 or are UTF-8; each is written back in the encoding and with the line break
// it was read with, so that an unchanged file comes back byte for byte.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qx::shell {

enum class LineBreak { CrLf, Lf, Cr };
enum class TextEncoding { Windows1250, Utf8 };

// How a file was written. A new program is written as Windows-1250 with CR LF, as the
// Windows machines write it.
struct FileFormat {
  TextEncoding encoding = TextEncoding::Windows1250;
  LineBreak lineBreak = LineBreak::CrLf;
  bool byteOrderMark = false;  // UTF-8 only

  friend bool operator==(const FileFormat&, const FileFormat&) = default;
};

struct DecodedProgram {
  QStringList lines;
  FileFormat format;
};

// Valid UTF-8 with at least one non-ASCII character reads as UTF-8, anything else as
// Windows-1250. A line ends at CR LF, LF or CR; a break at the very end gives one more, empty,
// line. The line break remembered is CR when the file has CR but no LF, LF when it has LF but
// no CR, CR LF otherwise.
DecodedProgram decodeProgram(const QByteArray& bytes);

struct EncodedProgram {
  QByteArray bytes;
  FileFormat format;  // UTF-8 when the text holds a character Windows-1250 lacks
};

// The lines joined by the format's line break, none after the last line.
EncodedProgram encodeProgram(const QStringList& lines, const FileFormat& format);

// Splits at CR LF, LF and CR, as a file is read.
QStringList splitLines(const QString& text);

// True when Windows-1250 has every character of the lines.
bool fitsWindows1250(const QStringList& lines);

// The lines with each character Windows-1250 lacks replaced by '?', one '?' per character
// (a character beyond the 16-bit range included).
QStringList replaceOutsideWindows1250(const QStringList& lines);

// The encoding as the status bar's last panel shows it: "CP1250" or "UTF-8". The panel is
// 50 px wide in a window of the designed size, too narrow for "Windows-1250".
QString encodingName(const FileFormat& format);

}  // namespace qx::shell
