#pragma once

// The text the editor keeps for the next start: `recovery.txt` holds the program's lines as
// UTF-8 (any character kept), and `recovery.ini` beside it names the file the text belongs to
// and the format to save it in, with a checksum of the text so that a pair left half written
// is never taken for one. A recovery.txt without its note (as earlier versions left it) is the
// text of an untitled program.

#include <QString>
#include <QStringList>

#include "result/Result.h"
#include "shell/window/ProgramText.h"

namespace qx::shell {

struct RecoveredProgram {
  QStringList lines;
  FileFormat format;    // the program file's own format
  QString programFile;  // empty for an untitled program
};

// `recovery.ini` beside `textFile`.
QString recoveryNoteOf(const QString& textFile);

// Writes both files, each under a temporary name renamed into place, or fails with the system's
// reason.
Result<> writeRecovery(const QString& textFile, const QStringList& lines, const FileFormat& format,
                       const QString& programFile);
// The kept text, or why it could not be read.
Result<RecoveredProgram> readRecovery(const QString& textFile);
void removeRecovery(const QString& textFile);

}  // namespace qx::shell
