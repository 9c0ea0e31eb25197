// Where a stored window place is put back, for screens as a user may have them.

#include <QTest>

#include "shell/window/WindowPlacement.h"

using namespace qx::shell;

// Checks placeOnScreens with a table of stored places, which Qt Test feeds row by row to the slot
// of the same name, and with one window larger than its screen. The rows show two outcomes: a
// place with enough title bar in reach is kept untouched, any other is moved onto a screen.
class WindowPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void placeOnScreens_data() {
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QPoint>("placed");

    const QRect laptop(0, 0, 1366, 768);
    const QRect rightMonitor(1366, 0, 1920, 1080);
    // A panel along the top takes 28 px of the laptop screen.
    const QRect laptopBelowPanel(0, 28, 1366, 740);
    const QList<QRect> one = {laptop};
    const QList<QRect> two = {laptop, rightMonitor};

    QTest::newRow("on the screen") << QPoint(10, 10) << one << QPoint(10, 10);
    // 200 of 800 px still show, so nothing moves, though the bottom edge (100 + 760) is past 768.
    QTest::newRow("title bar partly off the left edge")
        << QPoint(-600, 100) << one << QPoint(-600, 100);
    QTest::newRow("far up and right") << QPoint(99999, -5000) << one << QPoint(566, 0);
    QTest::newRow("title bar above the screen") << QPoint(10, -10) << one << QPoint(10, 0);
    // The 760 px window is taller than the 740 px left, so the top edge wins over the bottom.
    QTest::newRow("title bar under a panel")
        << QPoint(10, 10) << QList<QRect>{laptopBelowPanel} << QPoint(10, 28);
    // 66 px are too few; the move then fits the whole window: x 1366 - 800 = 566, y 768 - 760 = 8.
    QTest::newRow("only a sliver of the title bar") << QPoint(1300, 10) << one << QPoint(566, 8);
    QTest::newRow("below the screen") << QPoint(100, 2000) << one << QPoint(100, 8);
    QTest::newRow("on the second monitor") << QPoint(2000, 300) << two << QPoint(2000, 300);
    QTest::newRow("second monitor unplugged") << QPoint(2000, 300) << one << QPoint(566, 8);
    // Right edge 3286 - 800 = 2486; y 50 already fits.
    QTest::newRow("beyond the second monitor, nearest is it")
        << QPoint(5000, 50) << two << QPoint(2486, 50);
    QTest::newRow("no screens") << QPoint(-5000, 99999) << QList<QRect>{} << QPoint(-5000, 99999);
  }

  void placeOnScreens() {
    QFETCH(QPoint, stored);
    QFETCH(QList<QRect>, screens);
    QFETCH(QPoint, placed);
    // Qualified because the slot's own name hides the function.
    QCOMPARE(qx::shell::placeOnScreens(stored, QSize(800, 760), screens), placed);
  }

  void aWindowLargerThanTheScreenKeepsItsTitleBarOnIt() {
    const QPoint placed =
        qx::shell::placeOnScreens(QPoint(-300, -300), QSize(2000, 1500), {QRect(0, 0, 1024, 768)});
    QCOMPARE(placed, QPoint(0, 0));
  }
};

QTEST_MAIN(WindowPlacementTest)
#include "window_placement_test.moc"
