/*
 * Lays the program out once as rows of text, then draws those rows page by page. The ProgramPages
 * constructor measures the fonts on the target device, derives the row height, number column and
 * rows per page from them, and cuts the lines into rows. paintPage only reads that layout, while
 * printProgram starts the painter, builds the layout for the printable area and feeds the printer
 * one page after another.
 */
#include "shell/window/ProgramPrinter.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include "shell/window/EditorSetup.h"

namespace qx::shell {
namespace {

// Tab stops every four columns, as in the editor.
QString expandTabs(const QString& line) {
  QString expanded;
  for (const QChar c : line) {
    if (c == u'\t') {
      // The column is counted in the expanded text, so earlier tabs are included: after "a" a tab
      // adds 3 spaces, and at column 4 it adds a full 4.
      expanded.append(QString(4 - expanded.size() % 4, u' '));
    } else {
      expanded.append(c);
    }
  }
  return expanded;
}

}  // namespace

ProgramPages::ProgramPages(const QStringList& lines, const QString& title, QPaintDevice& device,
                           const QRectF& area)
    : m_title(title), m_area(area), m_textFont(editorFont()) {
  m_textFont.setPointSizeF(10);
  m_headerFont = m_textFont;
  m_headerFont.setBold(true);
  const QFontMetricsF text(m_textFont, &device);
  const QFontMetricsF header(m_headerFont, &device);

  m_rowHeight = text.lineSpacing();
  m_headerHeight = header.lineSpacing() * 2;
  const int digits = qMax(3, int(QString::number(lines.size()).size()));
  m_numberWidth = text.horizontalAdvance(QString(digits + 2, u'0'));
  // At least one column even in a very narrow area; with zero the loop below would never advance.
  const int columns =
      qMax(1, int((area.width() - m_numberWidth) / text.horizontalAdvance(QChar(u'M'))));
  m_rowsPerPage = qMax(1, int((area.height() - m_headerHeight) / m_rowHeight));

  for (int i = 0; i < lines.size(); ++i) {
    const QString line = expandTabs(lines[i]);
    int start = 0;
    // The body runs before the test so that an empty line still takes a numbered row. With 90
    // columns, a line of 200 characters gives rows starting at 0, 90 and 180, and only the first
    // carries the number.
    do {
      m_rows.append({start == 0 ? i + 1 : 0, line.mid(start, columns)});
      start += columns;
    } while (start < line.size());
  }
  // Rounds up: 121 rows at 60 per page give (121 + 59) / 60 = 3 pages.
  m_pageCount = int((m_rows.size() + m_rowsPerPage - 1) / m_rowsPerPage);
}

void ProgramPages::paintPage(QPainter& painter, int page) const {
  const QFontMetricsF header(m_headerFont, painter.device());
  const QFontMetricsF text(m_textFont, painter.device());
  painter.save();
  painter.setPen(Qt::black);
  painter.setFont(m_headerFont);
  const QRectF headerLine(m_area.left(), m_area.top(), m_area.width(), header.lineSpacing());
  painter.drawText(headerLine, Qt::AlignLeft | Qt::AlignVCenter,
                   header.elidedText(m_title, Qt::ElideMiddle, m_area.width() * 0.75));
  painter.drawText(headerLine, Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("Page %1 of %2").arg(page + 1).arg(m_pageCount));
  const qreal ruleY = m_area.top() + header.lineSpacing() * 1.4;
  painter.drawLine(QPointF(m_area.left(), ruleY), QPointF(m_area.right(), ruleY));

  painter.setFont(m_textFont);
  qreal y = m_area.top() + m_headerHeight;
  // Pages count from zero here, though the header prints them from one.
  const int first = page * m_rowsPerPage;
  const int last = qMin(int(m_rows.size()), first + m_rowsPerPage);
  const qreal gap = text.horizontalAdvance(u'0');
  for (int r = first; r < last; ++r) {
    if (m_rows[r].lineNumber > 0) {
      painter.setPen(Qt::darkGray);
      painter.drawText(QRectF(m_area.left(), y, m_numberWidth - gap, m_rowHeight),
                       Qt::AlignRight | Qt::AlignVCenter, QString::number(m_rows[r].lineNumber));
    }
    painter.setPen(Qt::black);
    painter.drawText(
        QRectF(m_area.left() + m_numberWidth, y, m_area.width() - m_numberWidth, m_rowHeight),
        Qt::AlignLeft | Qt::AlignVCenter, m_rows[r].text);
    y += m_rowHeight;
  }
  painter.restore();
}

PrintedProgram printProgram(QPrinter& printer, const QStringList& lines, const QString& title) {
  QPainter painter;
  if (!painter.begin(&printer)) return {};
  // The painter's origin is the corner of the printable area.
  const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  const ProgramPages pages(lines, title, printer, QRectF(QPointF(0, 0), page.size()));
  for (int index = 0; index < pages.pageCount(); ++index) {
    // The painter already starts on a first page, so a break before it would leave a blank sheet.
    if (index > 0) printer.newPage();
    pages.paintPage(painter, index);
  }
  painter.end();
  return {pages.pageCount(), pages.rowsPerPage()};
}

QString printDocumentName(const QString& programFile) {
  return programFile.isEmpty() ? QStringLiteral("New") : QFileInfo(programFile).fileName();
}

}  // namespace qx::shell
