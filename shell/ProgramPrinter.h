#pragma once

// Prints the program text with line numbers, each page headed by the file name and the page
// number.

#include <QString>
#include <QStringList>

class QPrinter;

namespace qx::shell {

struct PrintedProgram {
  int pages = 0;
  int rowsPerPage = 0;  // text rows below the header of one page
};

// Long lines continue on the next row under the same line number. Returns zero pages when the
// printer could not be started.
PrintedProgram printProgram(QPrinter& printer, const QStringList& lines, const QString& title);

}  // namespace qx::shell
