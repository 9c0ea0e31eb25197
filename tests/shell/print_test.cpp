// Printing the program to a PDF file: pages, and the window's Print command.

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "ScriptedPrompts.h"
#include "shell/window/MainWindow.h"
#include "shell/window/ProgramDocument.h"
#include "shell/window/ProgramPrinter.h"

using namespace qx::shell;
using qx::shell::test::ScriptedPrompts;

namespace {

// Page objects of a PDF, told apart from the page tree ("/Type /Pages").
int pdfPageCount(const QString& path) {
  QFile file(path);
  // Minus one cannot equal a real page count, so a missing or unreadable file fails the caller's
  // comparison instead of passing as an empty document.
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray bytes = file.readAll();
  if (!bytes.startsWith("%PDF-")) return -1;
  // The lookahead rejects the "s" of "/Pages", so only single page objects match. The count relies
  // on those dictionaries standing uncompressed in the file.
  static const QRegularExpression page(R"(/Type\s*/Page(?!s))");
  int pages = 0;
  for (auto match = page.globalMatch(QString::fromLatin1(bytes)); match.hasNext(); match.next()) {
    ++pages;
  }
  return pages;
}

// Fixing the paper to A4 keeps the rows per page independent of the default printer of the machine
// that runs the test.
void toPdf(QPrinter& printer, const QString& path) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setPageSize(QPageSize(QPageSize::A4));
}

QStringList numberedLines(int count) {
  QStringList lines;
  for (int i = 1; i <= count; ++i) lines.append(QString("SetVmax(%1, %2)").arg(i % 16).arg(i));
  return lines;
}

}  // namespace

class PrintTest : public QObject {
  Q_OBJECT

 private slots:
  void pageCount_data();
  void pageCount();
  void longLinesContinueOnTheNextRow();
  void printCommandWritesThePdfTheDialogChose();
  void cancelledDialogPrintsNothing();
  void printJobIsNamedAfterTheProgramFile();

 private:
  // Shared by the tests and removed with its contents when the test object is destroyed. Both
  // tests that measure a page write probe.pdf here, the later one over the earlier.
  QTemporaryDir m_folder;
};

// Qt Test runs pageCount once per row. The rows sit on both sides of a page boundary, where an
// off-by-one would add or lose a page.
void PrintTest::pageCount_data() {
  QTest::addColumn<int>("pagesFull");  // lines = pagesFull * rows per page + extra
  QTest::addColumn<int>("extra");
  QTest::addColumn<int>("pages");
  QTest::newRow("one line") << 0 << 1 << 1;
  QTest::newRow("one full page") << 1 << 0 << 1;
  QTest::newRow("one line over a page") << 1 << 1 << 2;
  QTest::newRow("five pages and a line") << 5 << 1 << 6;
}

void PrintTest::pageCount() {
  QFETCH(int, pagesFull);
  QFETCH(int, extra);
  QFETCH(int, pages);

  // Rows per page from a one-line print, then the long text.
  QPrinter probe(QPrinter::HighResolution);
  toPdf(probe, m_folder.filePath("probe.pdf"));
  // Measured rather than written down, because the number depends on the font metrics of the
  // machine.
  const int rowsPerPage = printProgram(probe, {"End(0)"}, "probe").rowsPerPage;
  // A4 at 10 pt leaves room for some 60 rows.
  QVERIFY2(rowsPerPage > 40 && rowsPerPage < 90, qPrintable(QString::number(rowsPerPage)));

  // Each data row gets its own file, such as long-5-1.pdf, so a count cannot come from the print
  // of an earlier row.
  const QString pdf = m_folder.filePath(QString("long-%1-%2.pdf").arg(pagesFull).arg(extra));
  QPrinter printer(QPrinter::HighResolution);
  toPdf(printer, pdf);
  const PrintedProgram printed =
      printProgram(printer, numberedLines(pagesFull * rowsPerPage + extra), "/tmp/long.txt");
  // The printer's own tally and the pages found in the file are checked separately, since either
  // could be wrong alone.
  QCOMPARE(printed.pages, pages);
  QCOMPARE(pdfPageCount(pdf), pages);
}

void PrintTest::longLinesContinueOnTheNextRow() {
  QPrinter probe(QPrinter::HighResolution);
  toPdf(probe, m_folder.filePath("probe.pdf"));
  const int rowsPerPage = printProgram(probe, {"End(0)"}, "probe").rowsPerPage;

  // One line of three page widths fills three rows.
  QStringList lines = numberedLines(rowsPerPage - 2);
  // With 60 rows per page, 58 short lines plus three rows make 61, one over the page. Cut off or
  // wrapped into only two rows, the text would still fit on one page.
  lines.append(QString(400, 'x'));
  const QString pdf = m_folder.filePath("wide.pdf");
  QPrinter printer(QPrinter::HighResolution);
  toPdf(printer, pdf);
  QCOMPARE(printProgram(printer, lines, "wide").pages, 2);
  QCOMPARE(pdfPageCount(pdf), 2);
}

void PrintTest::printCommandWritesThePdfTheDialogChose() {
  MainWindow window(StoragePaths{});
  auto prompts = std::make_unique<ScriptedPrompts>();
  // Taken before the move empties the unique_ptr; it is usable only while the window keeps the
  // prompts.
  ScriptedPrompts* script = prompts.get();
  window.setPrompts(std::move(prompts));
  const QString pdf = m_folder.filePath("command.pdf");
  script->printerSetup = [&pdf](QPrinter& printer) {
    toPdf(printer, pdf);
    return true;
  };
  window.programEditor()->setText(numberedLines(200).join('\n'));
  window.document().printProgram();
  QCOMPARE(script->kinds(), QStringList{"print"});
  const int pages = pdfPageCount(pdf);
  // Within the 41 to 89 rows per page that pageCount accepts, 200 one-row lines need 3 to 5 pages;
  // 60 rows give 4. A missing file counts as -1 and fails too.
  QVERIFY2(pages >= 3 && pages <= 5, qPrintable(QString::number(pages)));
}

void PrintTest::cancelledDialogPrintsNothing() {
  MainWindow window(StoragePaths{});
  auto prompts = std::make_unique<ScriptedPrompts>();
  ScriptedPrompts* script = prompts.get();
  window.setPrompts(std::move(prompts));
  const QString pdf = m_folder.filePath("cancelled.pdf");
  script->printerSetup = [&pdf](QPrinter& printer) {
    // The printer is fully set up before the refusal, so a print that ignored the answer would
    // leave a file at this path.
    toPdf(printer, pdf);
    return false;
  };
  window.document().printProgram();
  QCOMPARE(script->kinds(), QStringList{"print"});
  QVERIFY(!QFile::exists(pdf));
}

// The print dialog offers the job's name as the file to print into: it must be a plain file name.
void PrintTest::printJobIsNamedAfterTheProgramFile() {
  MainWindow window(StoragePaths{});
  auto prompts = std::make_unique<ScriptedPrompts>();
  ScriptedPrompts* script = prompts.get();
  window.setPrompts(std::move(prompts));
  QStringList names;
  script->printerSetup = [&names](QPrinter& printer) {
    // Refusing the dialog lets the test read the job name without printing anything.
    names.append(printer.docName());
    return false;
  };
  window.document().printProgram();
  const QString file = m_folder.filePath("prog1.txt");
  QFile program(file);
  QVERIFY(program.open(QIODevice::WriteOnly));
  program.write("End(0)\r\n");
  // Closing flushes the text to disk before the document reads the same file.
  program.close();
  QVERIFY(window.document().openFile(file));
  window.document().printProgram();
  QCOMPARE(names, QStringList({"New", "prog1.txt"}));
}

QTEST_MAIN(PrintTest)
#include "print_test.moc"
