#pragma once

// Prints the program text with line numbers, each page headed by the file name and the page
// number.

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;
class QPaintDevice;
class QPrinter;

namespace qx::shell {

// The program cut into pages for one paint device. Long lines continue on the next row under
// the same line number.
class ProgramPages {
 public:
  // `area` is the printable rectangle in the device's coordinates.
  ProgramPages(const QStringList& lines, const QString& title, QPaintDevice& device,
               const QRectF& area);

  int pageCount() const { return m_pageCount; }
  int rowsPerPage() const { return m_rowsPerPage; }
  void paintPage(QPainter& painter, int page) const;

 private:
  struct Row {
    int lineNumber = 0;  // 0 on a continuation row
    QString text;
  };

  QString m_title;
  QRectF m_area;
  QFont m_textFont;
  QFont m_headerFont;
  qreal m_rowHeight = 0;
  qreal m_headerHeight = 0;
  qreal m_numberWidth = 0;
  QList<Row> m_rows;
  int m_rowsPerPage = 1;
  int m_pageCount = 0;
};

struct PrintedProgram {
  int pages = 0;
  int rowsPerPage = 0;
};

// The print job's name: the program file's name without its folder ("New" while untitled). The
// print dialog makes the print-to-file name from it, so it must hold no folder of its own.
QString printDocumentName(const QString& programFile);

// Zero pages when the printer could not be started.
PrintedProgram printProgram(QPrinter& printer, const QStringList& lines, const QString& title);

}  // namespace qx::shell
