/*
 * Lays program lines out as rows of fixed width and paints them page by page through QPainter.
 * rowsOf first cuts the lines to the column count taken from the font metrics, so the page total
 * is known before the first header is drawn. The painting loop then takes one slice of rows per
 * page.
 */
#include "shell/ProgramPrinter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include "shell/Editors.h"

namespace qx::shell {
namespace {

struct Row {
  int lineNumber = 0;  // 0 on a continuation row
  QString text;
};

// `columns` must be at least 1, or the inner loop would not end. With 80 columns a line of 170
// characters gives rows of 80, 80 and 10, the first one numbered; an empty line still gets its one
// row, as the loop tests at its end.
QList<Row> rowsOf(const QStringList& lines, int columns) {
  QList<Row> rows;
  for (int i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    line.replace(u'\t', QStringLiteral("    "));
    int start = 0;
    do {
      rows.append({start == 0 ? i + 1 : 0, line.mid(start, columns)});
      start += columns;
    } while (start < line.size());
  }
  return rows;
}

}  // namespace

PrintedProgram printProgram(QPrinter& printer, const QStringList& lines, const QString& title) {
  QPainter painter;
  if (!painter.begin(&printer)) return {};

  QFont textFont = editorFont();
  textFont.setPointSizeF(10);
  QFont headerFont = textFont;
  headerFont.setBold(true);
  painter.setFont(textFont);
  // Measured for the printer, so that text sizes are in the same device pixels as the page
  // rectangle.
  const QFontMetricsF text(textFont, &printer);
  const QFontMetricsF header(headerFont, &printer);

  const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  const QRectF area(0, 0, page.width(), page.height());
  const qreal rowHeight = text.lineSpacing();
  const qreal headerHeight = header.lineSpacing() * 2;
  // 1200 lines need 4 digits, so the number column is six zeros wide; numberBox ends one zero
  // short of it, which leaves the gap before the text.
  const int numberDigits = qMax(3, int(QString::number(lines.size()).size()));
  const qreal numberWidth = text.horizontalAdvance(QString(numberDigits + 2, u'0'));
  const int columns =
      qMax(1, int((area.width() - numberWidth) / text.horizontalAdvance(QChar(u'M'))));

  PrintedProgram result;
  result.rowsPerPage = qMax(1, int((area.height() - headerHeight) / rowHeight));
  const QList<Row> rows = rowsOf(lines, columns);
  // Rounds up: 101 rows at 50 a page give 3 pages, and no rows give none.
  result.pages = int((rows.size() + result.rowsPerPage - 1) / result.rowsPerPage);

  for (int pageIndex = 0; pageIndex < result.pages; ++pageIndex) {
    // The painter starts on the first page, so a new one is asked for only between pages.
    if (pageIndex > 0) printer.newPage();
    painter.setFont(headerFont);
    const QRectF headerLine(area.left(), area.top(), area.width(), header.lineSpacing());
    painter.drawText(headerLine, Qt::AlignLeft | Qt::AlignVCenter,
                     header.elidedText(title, Qt::ElideMiddle, area.width() * 0.75));
    painter.drawText(headerLine, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Page %1 of %2").arg(pageIndex + 1).arg(result.pages));
    const qreal ruleY = area.top() + header.lineSpacing() * 1.4;
    painter.drawLine(QPointF(area.left(), ruleY), QPointF(area.right(), ruleY));

    painter.setFont(textFont);
    qreal y = area.top() + headerHeight;
    const int first = pageIndex * result.rowsPerPage;
    const int last = qMin(int(rows.size()), first + result.rowsPerPage);
    for (int r = first; r < last; ++r) {
      const QRectF numberBox(area.left(), y, numberWidth - text.horizontalAdvance(u'0'), rowHeight);
      if (rows[r].lineNumber > 0) {
        painter.setPen(Qt::darkGray);
        painter.drawText(numberBox, Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(rows[r].lineNumber));
      }
      painter.setPen(Qt::black);
      painter.drawText(QRectF(area.left() + numberWidth, y, area.width() - numberWidth, rowHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, rows[r].text);
      y += rowHeight;
    }
  }
  painter.end();
  return result;
}

}  // namespace qx::shell
