// The change-address window: its captions, places and lists, and what OK and Cancel do.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "shell/device/AddressWindow.h"

using qx::shell::AddressWindow;

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. Each run builds its own window, so no selection or visibility
// carries over. Because the class with Q_OBJECT sits in a .cpp file, the generated .moc file has
// to be included at the end.
class AddressWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void captionsAndPlaces_data();
  void captionsAndPlaces();
  void listsHoldTheSixteenAddresses();
  void okAsksForTheChosenAddresses_data();
  void okAsksForTheChosenAddresses();
  void cancelHides();
  void escapeHidesAsCancelDoes();
};

// The first column is the object name used to find the control, so its spelling must match the
// window's exactly. Lists leave the caption empty because it is compared only for labels and
// buttons.
void AddressWindowTest::captionsAndPlaces_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QRect>("place");
  QTest::newRow("old label") << "Label1"
                             << "Old address" << QRect(8, 16, 145, 14);
  QTest::newRow("new label") << "Label2"
                             << "New address" << QRect(8, 72, 145, 14);
  QTest::newRow("old list") << "old_adr" << QString() << QRect(8, 32, 145, 21);
  QTest::newRow("new list") << "new_adr" << QString() << QRect(8, 88, 145, 21);
  QTest::newRow("cancel") << "CanelButton"
                          << "&Anuluj" << QRect(2, 126, 75, 25);
  QTest::newRow("ok") << "OkButton"
                      << "&Ok" << QRect(82, 126, 75, 25);
}

// Runs once per row, so the checks on the window itself repeat for each control.
void AddressWindowTest::captionsAndPlaces() {
  QFETCH(QString, name);
  QFETCH(QString, caption);
  QFETCH(QRect, place);
  AddressWindow window;
  QCOMPARE(window.objectName(), QStringLiteral("TFAdres"));
  QCOMPARE(window.windowTitle(), QStringLiteral("Change address"));
  // Wider than the 160 px form it holds, so that a title bar keeps the whole caption.
  QCOMPARE(window.size(), QSize(220, 154));
  QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // The mask strips the hint bits such as stay-on-top. Without it the comparison with Qt::Tool
  // would fail, because the flags hold more than the window type.
  QCOMPARE(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);

  // The null check must come before the geometry is read: a renamed control then fails its row
  // instead of crashing the test. The place is relative to the control's parent, not to the
  // screen.
  auto* control = window.findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  QCOMPARE(control->geometry(), place);
  if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), caption);
  // The casts choose the checks by the control's real type, so a list gets neither a caption nor
  // an icon check.
  if (auto* button = qobject_cast<QPushButton*>(control)) {
    QCOMPARE(button->text(), caption);
    QVERIFY(!button->icon().isNull());
  }
}

// Item text and index must agree, because the test of OK selects by index and expects the same
// number as the address.
void AddressWindowTest::listsHoldTheSixteenAddresses() {
  AddressWindow window;
  for (QComboBox* list : {window.oldAddressList(), window.newAddressList()}) {
    QVERIFY(!list->isEditable());
    QCOMPARE(list->count(), 16);
    QCOMPARE(list->currentIndex(), 0);
    for (int i = 0; i < 16; ++i) QCOMPARE(list->itemText(i), QString::number(i));
  }
}

// Rows with two different addresses would fail if the signal passed them in the wrong order; the
// equal row could not show that.
void AddressWindowTest::okAsksForTheChosenAddresses_data() {
  QTest::addColumn<int>("oldAddress");
  QTest::addColumn<int>("newAddress");
  QTest::newRow("2 to 7") << 2 << 7;
  QTest::newRow("15 to 0") << 15 << 0;
  // Equal addresses are asked for too; the receiver refuses them.
  QTest::newRow("equal") << 7 << 7;
}

void AddressWindowTest::okAsksForTheChosenAddresses() {
  QFETCH(int, oldAddress);
  QFETCH(int, newAddress);
  AddressWindow window;
  window.show();
  // The spy has to exist before the click, as it records only signals sent after it was made.
  QSignalSpy requests(&window, &AddressWindow::changeRequested);
  window.oldAddressList()->setCurrentIndex(oldAddress);
  window.newAddressList()->setCurrentIndex(newAddress);
  QTest::mouseClick(window.okButton(), Qt::LeftButton);
  QCOMPARE(requests.count(), 1);
  QCOMPARE(requests.at(0).at(0).toInt(), oldAddress);
  QCOMPARE(requests.at(0).at(1).toInt(), newAddress);
  // Hiding is the sender's decision, once the command is out.
  QVERIFY(window.isVisible());
}

void AddressWindowTest::cancelHides() {
  AddressWindow window;
  window.show();
  QSignalSpy requests(&window, &AddressWindow::changeRequested);
  // Cancel must hide the window without asking for a change, hence the count of zero below.
  QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
  QVERIFY(window.isHidden());
  QCOMPARE(requests.count(), 0);
}

void AddressWindowTest::escapeHidesAsCancelDoes() {
  AddressWindow window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QSignalSpy requests(&window, &AddressWindow::changeRequested);
  // From either list, closed, as from the window itself.
  for (QWidget* from :
       {static_cast<QWidget*>(window.newAddressList()),
        static_cast<QWidget*>(window.oldAddressList()), static_cast<QWidget*>(&window)}) {
    // The Escape of the previous round hid the window, so it is shown again before the next key.
    // The spy lives through all three rounds, and its single check at the end covers them
    // together.
    window.show();
    QTest::keyClick(from, Qt::Key_Escape);
    QVERIFY(window.isHidden());
  }
  QCOMPARE(requests.count(), 0);
}

QTEST_MAIN(AddressWindowTest)
#include "address_window_test.moc"
