/*
 * Keeps a program's text between runs as two files side by side, the text itself and a note about
 * it. writeRecovery encodes the lines as UTF-8 and writes them, then writes a note with the
 * SHA-256 of exactly those bytes. readRecovery decodes the text and takes the note's file name and
 * format only if that checksum fits the bytes it has just read.
 */
#include "shell/window/RecoveryFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace qx::shell {
namespace {

const QByteArray kFileKey = "File=";
const QByteArray kEncodingKey = "Encoding=";
const QByteArray kLineBreakKey = "LineBreak=";
const QByteArray kByteOrderMarkKey = "ByteOrderMark=";
const QByteArray kChecksumKey = "Checksum=";

QByteArray checksumOf(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray lineBreakName(LineBreak lineBreak) {
  switch (lineBreak) {
    case LineBreak::Lf:
      return "LF";
    case LineBreak::Cr:
      return "CR";
    case LineBreak::CrLf:
      break;
  }
  return "CRLF";
}

// The reverse of lineBreakName; a name it does not know gives CrLf.
LineBreak lineBreakOf(const QByteArray& name) {
  if (name == "LF") return LineBreak::Lf;
  if (name == "CR") return LineBreak::Cr;
  return LineBreak::CrLf;
}

// QSaveFile writes to a temporary file that commit() renames over the old one, so a failed write
// leaves the old file whole. The fallback lets it write straight into the target where no
// temporary file can be created; that protection is then lost.
Result<> writeWhole(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return Result<>::failure(QStringLiteral("cannot write %1. %2").arg(path, reason).toStdString());
  }
  return {};
}

}  // namespace

QString recoveryNoteOf(const QString& textFile) {
  return QFileInfo(textFile).dir().absoluteFilePath(QStringLiteral("recovery.ini"));
}

Result<> writeRecovery(const QString& textFile, const QStringList& lines, const FileFormat& format,
                       const QString& programFile) {
  // The text is UTF-8 whatever the program's own encoding is; that one goes into the note.
  FileFormat utf8;
  utf8.encoding = TextEncoding::Utf8;
  utf8.lineBreak = format.lineBreak;
  const QByteArray text = encodeProgram(lines, utf8).bytes;
  QByteArray note;
  // Escaping keeps the name on one ASCII line: a line feed in it would otherwise end the entry,
  // and toLatin1-like loss is avoided, as "ż" becomes "%C5%BC". The characters listed stay
  // readable.
  note += kFileKey + QUrl::toPercentEncoding(programFile, "/\\:. ") + '\n';
  note += kEncodingKey + encodingName(format).toLatin1() + '\n';
  note += kLineBreakKey + lineBreakName(format.lineBreak) + '\n';
  note += kByteOrderMarkKey + (format.byteOrderMark ? "1" : "0") + '\n';
  note += kChecksumKey + checksumOf(text) + '\n';
  QDir().mkpath(QFileInfo(textFile).absolutePath());
  // Text first: if the note then fails, the old note's checksum does not fit a changed text, and
  // readRecovery ignores it.
  if (Result<> written = writeWhole(textFile, text); !written.ok()) return written;
  return writeWhole(recoveryNoteOf(textFile), note);
}

Result<RecoveredProgram> readRecovery(const QString& textFile) {
  RecoveredProgram result;
  QFile file(textFile);
  if (!file.open(QIODevice::ReadOnly)) {
    return Result<RecoveredProgram>::failure(
        QStringLiteral("Cannot open file \"%1\". %2")
            .arg(textFile, file.errorString())
            .toStdString());
  }
  const QByteArray text = file.readAll();
  const DecodedProgram decoded = decodeProgram(text);
  result.lines = decoded.lines;
  result.format = decoded.format;

  QFile noteFile(recoveryNoteOf(textFile));
  if (!noteFile.open(QIODevice::ReadOnly)) return result;
  QString programFile;
  FileFormat format;
  // Stays false when the note has no checksum line, so such a note is ignored too.
  bool matches = false;
  for (const QByteArray& line : noteFile.readAll().split('\n')) {
    if (line.startsWith(kFileKey)) {
      programFile = QUrl::fromPercentEncoding(line.mid(kFileKey.size()));
    } else if (line.startsWith(kEncodingKey)) {
      format.encoding =
          line.mid(kEncodingKey.size()) == "UTF-8" ? TextEncoding::Utf8 : TextEncoding::Windows1250;
    } else if (line.startsWith(kLineBreakKey)) {
      format.lineBreak = lineBreakOf(line.mid(kLineBreakKey.size()));
    } else if (line.startsWith(kByteOrderMarkKey)) {
      format.byteOrderMark = line.mid(kByteOrderMarkKey.size()) == "1";
    } else if (line.startsWith(kChecksumKey)) {
      matches = line.mid(kChecksumKey.size()) == checksumOf(text);
    }
  }
  // A note of another text (the text was rewritten and the note was not): untitled text.
  if (!matches) return result;
  result.programFile = programFile;
  result.format = format;
  return result;
}

// A note left behind alone does no harm: readRecovery fails on the missing text before it looks
// for the note.
void removeRecovery(const QString& textFile) {
  QFile::remove(textFile);
  QFile::remove(recoveryNoteOf(textFile));
}

}  // namespace qx::shell
