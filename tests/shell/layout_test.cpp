// The resize arithmetic, by itself and as the main window applies it.

#include "shell/window/Layout.h"

#include <Qsci/qsciscintilla.h>

#include <QTabWidget>
#include <QTest>

#include "shell/window/MainWindow.h"
#include "shell/window/ReportPane.h"

using namespace qx::shell;

// Lets a Box travel through QVariant, which the test's data columns and QFETCH need.
Q_DECLARE_METATYPE(qx::shell::Box)

namespace qx::shell {

// Lives in Box's own namespace so that QCOMPARE finds it by argument-dependent lookup. A failed
// comparison then prints, for example, "0,32 734x457". QCOMPARE frees the returned string.
char* toString(const Box& box) {
  return QTest::toString(
      QStringLiteral("%1,%2 %3x%4").arg(box.left).arg(box.top).arg(box.width).arg(box.height));
}

}  // namespace qx::shell

namespace {

QRect rectOf(const Box& box) { return QRect(box.left, box.top, box.width, box.height); }

// The outer size the window stands for, from its client area and status bar.
QSize outerSizeOf(const MainWindow& window) {
  // Adds the layout's own frame constants instead of asking the platform for its frame, so the
  // figures don't depend on the window manager.
  const QWidget* client = window.centralWidget();
  return {client->width() + kFrameWidth, client->height() + StatusPanels::kHeight + kFrameHeight};
}

}  // namespace

// The first two cases test the pure arithmetic. The window cases then show a real MainWindow and
// check that its controls have the same figures.
class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void resizeFigures_data();
  void resizeFigures();
  void oneRunLagsBehindTheEditor();
  void windowStartsAtTheDesignedSize();
  void windowRefusesLessThanTheMinimum();
  void windowFollowsALargerSize();
};

void LayoutTest::resizeFigures_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<Box>("tabs");
  QTest::addColumn<Box>("editor");
  QTest::addColumn<Box>("program");
  QTest::addColumn<Box>("preview");
  QTest::addColumn<Box>("report");

  // The figures hang together: tabs 750 - 16 = 734 wide and 700 - 243 = 457 high, editor 734 - 15
  // = 719 by 457 - 40 = 417, program height 417 - 10 = 407, preview 719 - 8 = 711 by 407 - 30 =
  // 377, report top 32 + 457 + 5 = 494.
  QTest::newRow("minimum 750 x 700")
      << 750 << 700 << Box{0, 32, 734, 457} << Box{0, 0, 719, 417} << Box{0, 1, 719, 407}
      << Box{0, 0, 711, 377} << Box{4, 494, 719, 129};
  // The editor comes out 498 high, not the 497 of the designed controls, so even the designed size
  // moves something.
  QTest::newRow("designed 816 x 781")
      << 816 << 781 << Box{0, 32, 800, 538} << Box{0, 0, 785, 498} << Box{0, 1, 785, 488}
      << Box{0, 0, 777, 458} << Box{4, 575, 785, 129};
  // All of the extra height goes to the tabs: 1080 - 781 = 299 = 837 - 538. The report stays 129
  // high.
  QTest::newRow("full HD 1920 x 1080")
      << 1920 << 1080 << Box{0, 32, 1904, 837} << Box{0, 0, 1889, 797} << Box{0, 1, 1889, 787}
      << Box{0, 0, 1881, 757} << Box{4, 874, 1889, 129};
}

void LayoutTest::resizeFigures() {
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(Box, tabs);
  QFETCH(Box, editor);
  QFETCH(Box, program);
  QFETCH(Box, preview);
  QFETCH(Box, report);
  const MainLayout layout = resizeLayout(width, height, designedLayout());
  QCOMPARE(layout.programTabs, tabs);
  QCOMPARE(layout.programEdit, editor);
  QCOMPARE(layout.program, program);
  QCOMPARE(layout.previewEdit, preview);
  QCOMPARE(layout.errorEdit, report);
}

// `Program` takes the editor height of the run before, so a single run from the designed
// controls still sees the designed editor height.
void LayoutTest::oneRunLagsBehindTheEditor() {
  // The new editor is 417 high, but program still derives from the designed 497: 487, and the
  // preview 487 - 30 = 457. The second run sees 417 and gives 407, and a third run changes
  // nothing.
  const MainLayout once = arrangeLayout(750, 700, designedLayout());
  QCOMPARE(once.programEdit.height, 417);
  QCOMPARE(once.program.height, 497 - 10);
  QCOMPARE(once.previewEdit.height, 497 - 10 - 30);
  const MainLayout twice = arrangeLayout(750, 700, once);
  QCOMPARE(twice.program.height, 417 - 10);
  QCOMPARE(arrangeLayout(750, 700, twice), twice);
}

void LayoutTest::windowStartsAtTheDesignedSize() {
  MainWindow window(StoragePaths{});
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QCOMPARE(outerSizeOf(window), QSize(kDesignedWidth, kDesignedHeight));
  const MainLayout expected = resizeLayout(kDesignedWidth, kDesignedHeight, designedLayout());
  QCOMPARE(window.layout(), expected);
  // layout() holds the computed boxes. The geometry checks show that they also reached the
  // widgets.
  QCOMPARE(window.findChild<QTabWidget*>("ProgramTabs")->geometry(), rectOf(expected.programTabs));
  QCOMPARE(window.report()->geometry(), rectOf(expected.errorEdit));
}

void LayoutTest::windowRefusesLessThanTheMinimum() {
  MainWindow window(StoragePaths{});
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.resize(300, 200);
  // Lets the resize and the rearranging it causes finish before anything is measured.
  QCoreApplication::processEvents();
  QCOMPARE(outerSizeOf(window), QSize(kMinimumWidth, kMinimumHeight));

  QCOMPARE(window.findChild<QTabWidget*>("ProgramTabs")->geometry(), QRect(0, 32, 734, 457));
  QCOMPARE(window.programEditor()->size(), QSize(719, 417));
  QCOMPARE(window.findChild<QTabWidget*>("Program")->size(), QSize(719, 407));
  // The first and last module pages and the variables page stand for all the previews.
  for (const char* name : {"qx0edit", "qx15edit", "const_val"}) {
    QCOMPARE(window.findChild<QsciScintilla*>(name)->size(), QSize(711, 377));
  }
  QCOMPARE(window.report()->geometry(), QRect(4, 494, 719, 129));
  // The report pane ends above the status bar.
  QVERIFY(window.report()->geometry().bottom() < window.centralWidget()->height());
}

void LayoutTest::windowFollowsALargerSize() {
  MainWindow window(StoragePaths{});
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // The difference between the size that resize() takes and the size the layout counts. It may be
  // negative, since size() leaves out the frame that outerSizeOf() adds. Adding it to the wanted
  // outer size gives the argument for resize().
  const QSize chrome = window.size() - outerSizeOf(window);
  window.resize(QSize(1920, 1080) + chrome);
  QCoreApplication::processEvents();
  QCOMPARE(outerSizeOf(window), QSize(1920, 1080));
  QCOMPARE(window.programEditor()->size(), QSize(1889, 797));
  QCOMPARE(window.report()->geometry(), QRect(4, 874, 1889, 129));
}

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
