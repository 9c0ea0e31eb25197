// The plot writer's picture files: every format the build offers is written as that format, a
// PDF in any build, and a name of no offered format is refused with the offered ones.

#include <QApplication>
#include <QTest>
#include <sstream>

#include "plot/AxisPlot.h"
#include "tests/support/TempFolder.h"

using namespace qx;

namespace {

// Module 3 falls below zero, so the value axis has to cover both signs. The marker GO lies exactly
// on module 0's second point, at 1.0 and 40.0.
plot::AxisPlotData twoModules() {
  plot::AxisPlotData data;
  data.title = "two modules";
  data.curves.push_back({"module 0", {{0.0, 0.0}, {1.0, 40.0}, {2.0, 40.0}}});
  data.curves.push_back({"module 3", {{0.0, 10.0}, {1.0, 5.0}, {2.0, -3.0}}});
  data.markers.push_back({"GO", {1.0, 40.0}});
  return data;
}

// What a file of the extension begins with.
std::string magic(const QString& extension) {
  if (extension == ".png") return "\x89PNG\r\n";
  if (extension == ".pdf") return "%PDF-";
  if (extension == ".svg") return "<?xml";
  // No offered format begins with a question mark, so a new extension without its own line here
  // fails the prefix check until its first bytes are added.
  return "?";
}

}  // namespace

class AxisPlotTest : public QObject {
  Q_OBJECT

 private slots:
  void offeredFormatsAreWrittenAsThemselves() {
    const plot::PictureFormats& formats = plot::pictureFormats();
    // Both builds offer two formats: SVG and PNG with Qt SVG, PNG and PDF without it.
    QCOMPARE(formats.extensions.size(), 2);
    test::TempFolder folder;
    plot::AxisPlot picture(twoModules(), QSize(640, 400));
    QStringList names;
    for (const QString& extension : formats.extensions) {
      const QString path = QString::fromStdString((folder.path() / "axes").string()) + extension;
      QVERIFY(plot::isPlotFileName(path));
      // Only the name is judged here, so the folder in capitals need not exist.
      QVERIFY(plot::isPlotFileName(path.toUpper()));
      QCOMPARE(picture.write(path).error, std::string());
      const std::string bytes = test::readBytes(path.toStdString());
      // Searching backwards from position 0 can only match at the very start, which makes this a
      // prefix test.
      QVERIFY2(bytes.rfind(magic(extension), 0) == 0, qPrintable(path));
      QVERIFY(bytes.size() > 1000);
      QVERIFY(formats.filter.contains("*" + extension));
      QVERIFY(formats.help.contains("FILE" + extension));
      names << extension;
    }
    QCOMPARE(formats.names, names.join(" or "));
#ifdef QX_PLOT_SVG
    QCOMPARE(formats.extensions, QStringList({".svg", ".png"}));
#else
    // Without Qt SVG: PNG and PDF, and an SVG is neither offered nor written.
    QCOMPARE(formats.extensions, QStringList({".png", ".pdf"}));
    const QString svg = QString::fromStdString((folder.path() / "axes.svg").string());
    QVERIFY(!plot::isPlotFileName(svg));
    // The wording is spelled out once here; the refusal test below builds it from the offered
    // names.
    QCOMPARE(picture.write(svg).error, "the file name must end in .png or .pdf");
    QVERIFY(!std::filesystem::exists(svg.toStdString()));
#endif
  }

  // The page is the picture's size, a pixel to a point, whether or not the build offers PDF.
  void aPdfIsOnePageOfThePicturesSize() {
    test::TempFolder folder;
    const auto path = folder.path() / "axes.pdf";
    QCOMPARE(plot::AxisPlot(twoModules(), QSize(640, 400))
                 .write(QString::fromStdString(path.string()))
                 .error,
             std::string());
    const std::string bytes = test::readBytes(path);
    QVERIFY(bytes.rfind("%PDF-", 0) == 0);
    const std::size_t box = bytes.find("/MediaBox [");
    // QVERIFY leaves the test on failure, so the offset below is never added to npos.
    QVERIFY(box != std::string::npos);
    // The text searched for is 11 characters long, so the numbers start at box + 11.
    std::istringstream corners(bytes.substr(box + 11, 80));
    // A failed read stores 0 in that corner and leaves the later ones at -1, so a damaged box
    // cannot pass as 0 0 640 400.
    double left = -1, bottom = -1, right = -1, top = -1;
    corners >> left >> bottom >> right >> top;
    QCOMPARE(left, 0.0);
    QCOMPARE(bottom, 0.0);
    QCOMPARE(right, 640.0);
    QCOMPARE(top, 400.0);
    // The character after "Page" matters: without it, "/Type /Pages", the page tree's node, would
    // match too.
    QVERIFY(bytes.find("/Type /Page\n") != std::string::npos ||
            bytes.find("/Type /Page ") != std::string::npos);
  }

  void otherNamesAreRefusedAndNothingIsWritten() {
    test::TempFolder folder;
    plot::AxisPlot picture(twoModules(), QSize(320, 200));
    // A foreign extension, none at all, and an offered one that is not at the end.
    for (const char* name : {"axes.jpg", "axes", "axes.png.txt"}) {
      const QString path = QString::fromStdString((folder.path() / name).string());
      QVERIFY(!plot::isPlotFileName(path));
      QCOMPARE(picture.write(path).error,
               "the file name must end in " + plot::pictureFormats().names.toStdString());
      QVERIFY(!std::filesystem::exists(path.toStdString()));
    }
  }

  void aFileThatCannotBeWrittenSaysWhy() {
    test::TempFolder folder;
    // The folder "no" is never created. The extension must be an offered one, or the name would be
    // refused before the write is tried.
    const QString path = QString::fromStdString((folder.path() / "no" / "axes").string()) +
                         plot::pictureFormats().extensions.first();
    const std::string error = plot::AxisPlot(twoModules(), QSize(320, 200)).write(path).error;
    QVERIFY2(error.rfind("cannot be written: ", 0) == 0, error.c_str());
  }
};

QTEST_MAIN(AxisPlotTest)
#include "axis_plot_test.moc"
