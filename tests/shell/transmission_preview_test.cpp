// The transmission preview as the user meets it: its controls and captions, the colour of each
// listed line, Clear, the TX/RX boxes, and a long traffic list.

#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include "link/Frame.h"
#include "link/PreviewTexts.h"
#include "shell/device/TransmissionPreview.h"

using qx::shell::TransmissionPreview;
using namespace qx;

namespace {

// Drives a TransmissionPreview through its public calls and its named child widgets, and compares
// what the panes then show. Traffic lines are appended as text with a colour and may wait in a
// batch; flush(), the event loop or a read through trafficLines() is expected to bring them into
// the pane. Each test builds its own preview, so no window state passes from one to the next. The
// helpers here supply sample frames and turn the link library's colours into QColor for
// comparison.
QColor colourOf(const link::Rgb& rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

// Built before main() runs, so composeFrame() must work during static initialisation.
const std::vector<std::uint8_t> kScanFrame = link::composeFrame(3, 0, {});

// A program record frame as a download writes it: record `index` to `module`.
std::vector<std::uint8_t> recordFrame(int module, int index) {
  // The index goes low byte first: 300 becomes 44, 1. Two bytes hold up to 65535, which covers the
  // largest index used here, 31999 (255, 124); a larger one would wrap and repeat earlier frames.
  const std::vector<std::uint8_t> payload = {
      std::uint8_t(index), std::uint8_t(index >> 8), 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  return link::composeFrame(static_cast<std::uint8_t>(module), 2, payload);
}

}  // namespace

class TransmissionPreviewTest : public QObject {
  Q_OBJECT

 private slots:
  void windowAndControls();
  void controlPlaces_data();
  void controlPlaces();
  void eachLineCarriesTheColourOfItsKind_data();
  void eachLineCarriesTheColourOfItsKind();
  void clearEmptiesBothPanesAndKeepsTheCounters();
  void boxesTellWhetherFramesAreListed();
  void manyLinesListedWhileHiddenAllArriveAndTheLastIsInView();
  void eachPaneFollowsNewLinesUnlessTheUserReadsHigherUp_data();
  void eachPaneFollowsNewLinesUnlessTheUserReadsHigherUp();
};

// Checks the state straight after construction; the window is never shown here.
void TransmissionPreviewTest::windowAndControls() {
  TransmissionPreview preview;
  QCOMPARE(preview.objectName(), QStringLiteral("TFPodglad"));
  QCOMPARE(preview.windowTitle(), QStringLiteral("Transmission preview"));
  QVERIFY(preview.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // Qt::Tool shares bits with other window types, so the type bits are masked out and compared as
  // a whole instead of testing a single flag.
  QCOMPARE(preview.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  QCOMPARE(preview.size(), QSize(313, 483));
  QVERIFY(preview.isHidden());

  QVERIFY(preview.txBox()->isChecked());
  QVERIFY(preview.rxBox()->isChecked());
  QCOMPARE(preview.txBox()->text(), QStringLiteral("TX"));
  QCOMPARE(preview.rxBox()->text(), QStringLiteral("RX"));
  QCOMPARE(preview.txLabel(), QStringLiteral("TX frames:  0"));
  QCOMPARE(preview.rxLabel(), QStringLiteral("RX frames:  0"));
  QCOMPARE(preview.findChild<QPushButton*>("BitBtn1")->text(), QStringLiteral("Clear"));

  // The panes are found by object name, so renaming one in the window breaks these look-ups.
  for (const char* name : {"RichEditRS", "RichEditKom"}) {
    auto* pane = preview.findChild<QPlainTextEdit*>(name);
    QVERIFY2(pane != nullptr, name);
    QVERIFY(pane->isReadOnly());
    QCOMPARE(pane->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // font() gives back the family that was asked for, even on a system without it; QFontInfo
    // below tells about the face really in use.
    QCOMPARE(pane->font().family(), QStringLiteral("Courier New"));
    // Whatever stands in for Courier New, it must be a fixed-pitch face.
    QVERIFY(QFontInfo(pane->font()).fixedPitch());
  }
}

void TransmissionPreviewTest::controlPlaces_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("place");  // an empty size: only the top left corner is designed
  QTest::newRow("traffic") << "RichEditRS" << QRect(2, 0, 305, 305);
  QTest::newRow("messages") << "RichEditKom" << QRect(2, 312, 305, 105);
  QTest::newRow("TX box") << "TXenable" << QRect(10, 424, 0, 0);
  QTest::newRow("RX box") << "RXenable" << QRect(10, 440, 0, 0);
  QTest::newRow("TX counter") << "TXlen" << QRect(66, 424, 0, 0);
  QTest::newRow("RX counter") << "RXlen" << QRect(66, 440, 0, 0);
  QTest::newRow("clear") << "BitBtn1" << QRect(226, 424, 75, 25);
  // The bar ends at 464 + 19 = 483, the full height of the window.
  QTest::newRow("status bar") << "StatusBar1" << QRect(0, 464, 313, 19);
}

// The preview is not shown, so the places must already be set when the constructor returns.
void TransmissionPreviewTest::controlPlaces() {
  QFETCH(QString, name);
  QFETCH(QRect, place);
  TransmissionPreview preview;
  auto* control = preview.findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  // QSize::isEmpty() is true for the 0 by 0 rows, whose real size depends on font and style; for
  // those only the corner is compared.
  if (place.size().isEmpty()) {
    QCOMPARE(control->pos(), place.topLeft());
  } else {
    QCOMPARE(control->geometry(), place);
  }
}

void TransmissionPreviewTest::eachLineCarriesTheColourOfItsKind_data() {
  QTest::addColumn<link::PreviewLine>("line");
  QTest::addColumn<QColor>("colour");
  // The expected colours are written out as numbers, so a changed colour in the link library fails
  // here instead of changing both sides of the comparison.
  QTest::newRow("written") << link::frameLine(link::FrameDirection::Written, kScanFrame)
                           << QColor(109, 178, 49);
  QTest::newRow("received") << link::frameLine(link::FrameDirection::Received, kScanFrame)
                            << QColor(123, 40, 42);
  QTest::newRow("note") << link::noteLine(link::timeoutNote(1)) << QColor(25, 27, 28);
}

void TransmissionPreviewTest::eachLineCarriesTheColourOfItsKind() {
  QFETCH(link::PreviewLine, line);
  QFETCH(QColor, colour);
  TransmissionPreview preview;
  preview.show();
  // A line of another colour first, and the user's caret left inside it: the new line must take
  // its own colour, not the caret's.
  preview.appendTrafficLine(link::noteLine("first"));
  // The first line must be in the document before the caret is placed, since position 2 does not
  // exist in an empty one.
  preview.flush();
  auto* pane = preview.findChild<QPlainTextEdit*>("RichEditRS");
  QTextCursor caret(pane->document());
  // Position 2 lies between "fi" and "rst".
  caret.setPosition(2);
  pane->setTextCursor(caret);

  preview.appendTrafficLine(line);
  // There is no flush() after the second append, so trafficLines() has to include lines still
  // waiting for their batch.
  QCOMPARE(preview.trafficLines(), QStringList({"first", QString::fromStdString(line.text)}));
  QCOMPARE(preview.trafficLineColour(0), colourOf(link::kNoteColour));
  QCOMPARE(preview.trafficLineColour(1), colour);
  // Every character of the line, not only its first.
  QTextCursor last(pane->document()->lastBlock());
  // charFormat() describes the character before the cursor, so at the end of the block it gives
  // the colour of the last character.
  last.movePosition(QTextCursor::EndOfBlock);
  QCOMPARE(last.charFormat().foreground().color(), colour);
}

void TransmissionPreviewTest::clearEmptiesBothPanesAndKeepsTheCounters() {
  TransmissionPreview preview;
  preview.appendTrafficLine(link::frameLine(link::FrameDirection::Written, kScanFrame));
  preview.appendMessageLine(QStringLiteral("Message: AB  "));
  preview.setTxLabel(QStringLiteral("TX frames:  7"));
  // The single space differs from the two in the initial caption: the label must keep the text
  // exactly as given.
  preview.setRxLabel(QStringLiteral("RX frames: 5"));
  QCOMPARE(preview.messageLines(), QStringList{QStringLiteral("Message: AB  ")});

  // One line still waiting for its batch, one already in the pane: both go.
  preview.appendTrafficLine(link::noteLine("waiting"));
  // click() acts at once, without the event loop, so the waiting line is still queued when Clear
  // runs. If Clear emptied only the pane, the next trafficLines() would bring that line back.
  preview.findChild<QPushButton*>("BitBtn1")->click();
  QVERIFY(preview.trafficLines().isEmpty());
  QVERIFY(preview.messageLines().isEmpty());
  QCOMPARE(preview.txLabel(), QStringLiteral("TX frames:  7"));
  QCOMPARE(preview.rxLabel(), QStringLiteral("RX frames: 5"));

  // Clear must leave the preview ready for more lines, with the new one first and no empty line
  // above it.
  preview.appendTrafficLine(link::noteLine("after"));
  QCOMPARE(preview.trafficLines(), QStringList{QStringLiteral("after")});
}

void TransmissionPreviewTest::boxesTellWhetherFramesAreListed() {
  TransmissionPreview preview;
  // The spies must exist before the clicks, as they record only signals sent after their
  // construction.
  QSignalSpy tx(&preview, &TransmissionPreview::txListedChanged);
  QSignalSpy rx(&preview, &TransmissionPreview::rxListedChanged);
  preview.show();
  QTest::mouseClick(preview.txBox(), Qt::LeftButton);
  QCOMPARE(tx.count(), 1);
  // The signal carries the new state of the box: it starts checked, so the first click reports
  // false.
  QCOMPARE(tx.at(0).at(0).toBool(), false);
  QVERIFY(!preview.isTxListed());
  // The two boxes are independent: switching TX off leaves RX listed.
  QVERIFY(preview.isRxListed());
  QTest::mouseClick(preview.rxBox(), Qt::LeftButton);
  QCOMPARE(rx.count(), 1);
  QVERIFY(!preview.isRxListed());
}

// Fills the hidden window with 32000 lines, handing control to the event loop after every 64, so
// 500 times. The wait that follows counts blocks in the document itself, because trafficLines()
// would fetch waiting lines on its own and hide a batch that never went out. An empty document
// already has one block, so the count matches only if the first line fills that block.
void TransmissionPreviewTest::manyLinesListedWhileHiddenAllArriveAndTheLastIsInView() {
  TransmissionPreview preview;
  constexpr int kLines = 32000;
  for (int i = 0; i < kLines; ++i) {
    const std::vector<std::uint8_t> frame = recordFrame(i % 16, i);
    preview.appendTrafficLine(link::frameLine(
        i % 2 == 0 ? link::FrameDirection::Written : link::FrameDirection::Received, frame));
    // The batches go out on the event loop as they would during a download.
    if (i % 64 == 63) QCoreApplication::processEvents();
  }
  preview.appendMessageLine(QStringLiteral("Message: END "));
  // The waiting lines arrive without anyone asking for them.
  QTRY_COMPARE_WITH_TIMEOUT(
      preview.findChild<QPlainTextEdit*>("RichEditRS")->document()->blockCount(), kLines, 2000);

  preview.show();
  // The scroll range depends on the size of the visible area, so the bar is read only once the
  // window is on screen.
  QVERIFY(QTest::qWaitForWindowExposed(&preview));
  const QStringList lines = preview.trafficLines();
  QCOMPARE(lines.size(), kLines);
  QCOMPARE(lines.first(), QString::fromStdString(link::frameText(recordFrame(0, 0))));
  // The last index is 31999: 31999 % 16 gives module 15, and an odd index means a received frame,
  // hence the colour checked next.
  QCOMPARE(lines.last(), QString::fromStdString(link::frameText(recordFrame(15, kLines - 1))));
  QCOMPARE(preview.trafficLineColour(kLines - 1), colourOf(link::kReceivedColour));
  QCOMPARE(preview.messageLines(), QStringList{QStringLiteral("Message: END ")});
  auto* pane = preview.findChild<QPlainTextEdit*>("RichEditRS");
  QCOMPARE(pane->verticalScrollBar()->value(), pane->verticalScrollBar()->maximum());
  // With wrapping off, the bar counts lines, so its maximum is the line count less those that fit
  // in the pane. This also rules out a bar stuck at 0, where value and maximum would be equal as
  // well.
  QVERIFY(pane->verticalScrollBar()->maximum() > kLines - 100);
}

void TransmissionPreviewTest::eachPaneFollowsNewLinesUnlessTheUserReadsHigherUp_data() {
  QTest::addColumn<QString>("pane");
  QTest::addColumn<int>("linesBeforeShown");  // listed while the window was hidden
  QTest::newRow("frames") << "RichEditRS" << 0;
  QTest::newRow("module messages") << "RichEditKom" << 0;
  QTest::newRow("frames, some listed while hidden") << "RichEditRS" << 30;
  QTest::newRow("module messages, some listed while hidden") << "RichEditKom" << 30;
}

// Takes one pane through three stages: following at the bottom, holding still while the user has
// scrolled up, and following again after a return to the bottom.
void TransmissionPreviewTest::eachPaneFollowsNewLinesUnlessTheUserReadsHigherUp() {
  QFETCH(QString, pane);
  QFETCH(int, linesBeforeShown);
  TransmissionPreview preview;
  const auto append = [&](const std::string& text) {
    if (pane == "RichEditRS") {
      preview.appendTrafficLine(link::noteLine(text));
    } else {
      preview.appendMessageLine(QString::fromStdString("Message: " + text));
    }
  };
  // No flush() here: these lines are left to the preview, which must still open at its end.
  for (int i = 0; i < linesBeforeShown; ++i) append("early");
  preview.show();
  QVERIFY(QTest::qWaitForWindowExposed(&preview));
  QScrollBar* bar = preview.findChild<QPlainTextEdit*>(pane)->verticalScrollBar();
  QCOMPARE(bar->value(), bar->maximum());
  // One line at a time, as the modules send them.
  for (int i = 0; i < 40; ++i) {
    append(std::to_string(i));
    preview.flush();
    // Checked after each line, so the step at which the text first outgrows the pane is covered
    // too.
    QCOMPARE(bar->value(), bar->maximum());
  }
  // Without any overflow, the comparisons above would only have compared 0 with 0.
  QVERIFY(bar->maximum() > 0);

  // Moving the bar off its maximum stands for the user reading higher up; the 50 lines after it
  // must not shift the view.
  bar->setValue(10);
  for (int i = 0; i < 50; ++i) append("more");
  preview.flush();
  QCOMPARE(bar->value(), 10);

  // Being back at the bottom is enough to resume following; no other call is made.
  bar->setValue(bar->maximum());
  append("newest");
  preview.flush();
  QCOMPARE(bar->value(), bar->maximum());
}

QTEST_MAIN(TransmissionPreviewTest)
#include "transmission_preview_test.moc"
