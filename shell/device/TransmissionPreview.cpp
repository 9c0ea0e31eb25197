/*
 * Displays traffic and message lines in two read-only panes, with frame counters and TX/RX boxes
 * beside them. An appended line first waits in a list; a single-shot timer then writes all waiting
 * lines in one batch. The functions that read the panes and the show event flush first, so they
 * see the lines still waiting. Clearing drops the waiting lines together with the shown ones.
 */
#include "shell/device/TransmissionPreview.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include "shell/window/EditorSetup.h"

namespace qx::shell {

namespace {

constexpr int kClientWidth = 313;
// The children sit at fixed pixel positions inside this size: the status bar starts at 464 and is
// 19 high, which ends exactly at 483. Moving one child means checking the others and these two
// values.
constexpr int kClientHeight = 483;

// The length is passed explicitly because a string_view need not end in a null character.
QString fromCore(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QColor toColour(const link::Rgb& colour) { return QColor(colour.red, colour.green, colour.blue); }

QPlainTextEdit* makePane(QWidget* parent, const char* name, const QRect& place) {
  auto* pane = new QPlainTextEdit(parent);
  pane->setObjectName(QString::fromLatin1(name));
  pane->setReadOnly(true);
  pane->setLineWrapMode(QPlainTextEdit::NoWrap);
  pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setFont(gutterFont());
  pane->setGeometry(place);
  // Undo would keep a copy of every line ever listed.
  pane->setUndoRedoEnabled(false);
  return pane;
}

QStringList paneLines(const QPlainTextEdit& pane) {
  QStringList lines;
  const QTextDocument* document = pane.document();
  // An empty text document still has one block; without this check an empty pane would be reported
  // as one empty line.
  if (document->isEmpty() && document->blockCount() == 1) return lines;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    lines.append(block.text());
  }
  return lines;
}

}  // namespace

TransmissionPreview::TransmissionPreview(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("TFPodglad"));
  setWindowTitle(fromCore(link::kPreviewCaption));
  setFixedSize(kClientWidth, kClientHeight);
  QFont designFont(font());
  designFont.setFamilies({QStringLiteral("Arial")});
  designFont.setPointSize(8);
  setFont(designFont);

  m_traffic = makePane(this, "RichEditRS", QRect(2, 0, 305, 305));
  m_messages = makePane(this, "RichEditKom", QRect(2, 312, 305, 105));

  m_txBox = new QCheckBox(QStringLiteral("TX"), this);
  m_txBox->setObjectName(QStringLiteral("TXenable"));
  m_txBox->setGeometry(10, 424, 50, 17);
  m_txBox->setChecked(true);
  m_rxBox = new QCheckBox(QStringLiteral("RX"), this);
  m_rxBox->setObjectName(QStringLiteral("RXenable"));
  m_rxBox->setGeometry(10, 440, 50, 17);
  m_rxBox->setChecked(true);

  // Created while both counts of the link are still 0.
  m_txLabel = new QLabel(fromCore(link::txFramesLabel(0)), this);
  m_txLabel->setObjectName(QStringLiteral("TXlen"));
  m_txLabel->setGeometry(66, 424, 150, 17);
  m_rxLabel = new QLabel(fromCore(link::rxFramesLabelAtStart(0)), this);
  m_rxLabel->setObjectName(QStringLiteral("RXlen"));
  m_rxLabel->setGeometry(66, 440, 150, 17);

  m_clearButton = new QPushButton(fromCore(link::kClearCaption), this);
  m_clearButton->setObjectName(QStringLiteral("BitBtn1"));
  m_clearButton->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
  m_clearButton->setGeometry(226, 424, 75, 25);

  m_statusBar = new QStatusBar(this);
  m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
  m_statusBar->setSizeGripEnabled(false);
  m_statusBar->setGeometry(0, 464, kClientWidth, 19);

  m_flushTimer = new QTimer(this);
  m_flushTimer->setObjectName(QStringLiteral("FlushTimer"));
  m_flushTimer->setSingleShot(true);
  m_flushTimer->setInterval(kFlushIntervalMs);
  connect(m_flushTimer, &QTimer::timeout, this, &TransmissionPreview::flush);

  connect(m_clearButton, &QPushButton::clicked, this, &TransmissionPreview::clear);
  // The boxes' signals are passed straight on. The ticks don't filter anything here:
  // appendTrafficLine() lists whatever it is given, so its caller has to ask isTxListed() and
  // isRxListed().
  connect(m_txBox, &QCheckBox::toggled, this, &TransmissionPreview::txListedChanged);
  connect(m_rxBox, &QCheckBox::toggled, this, &TransmissionPreview::rxListedChanged);
}

bool TransmissionPreview::isTxListed() const { return m_txBox->isChecked(); }
bool TransmissionPreview::isRxListed() const { return m_rxBox->isChecked(); }
QString TransmissionPreview::txLabel() const { return m_txLabel->text(); }
QString TransmissionPreview::rxLabel() const { return m_rxLabel->text(); }

// The text is converted to a QString of its own, so the caller's line isn't needed once this
// returns.
void TransmissionPreview::appendTrafficLine(const link::PreviewLine& line) {
  m_pendingTraffic.append({fromCore(line.text), toColour(line.colour)});
  scheduleFlush();
}

void TransmissionPreview::appendMessageLine(const QString& text) {
  m_pendingMessages.append({text, QColor(Qt::black)});
  scheduleFlush();
}

void TransmissionPreview::setTxLabel(const QString& text) { m_txLabel->setText(text); }
void TransmissionPreview::setRxLabel(const QString& text) { m_rxLabel->setText(text); }

// The waiting lines must go too, or lines from before the clear would reappear at the next flush.
// A timer still running then finds both lists empty and writes nothing.
void TransmissionPreview::clear() {
  m_pendingTraffic.clear();
  m_pendingMessages.clear();
  m_traffic->clear();
  m_messages->clear();
}

QStringList TransmissionPreview::trafficLines() {
  flush();
  return paneLines(*m_traffic);
}

QStringList TransmissionPreview::messageLines() {
  flush();
  return paneLines(*m_messages);
}

QColor TransmissionPreview::trafficLineColour(int index) {
  flush();
  const QTextBlock block = m_traffic->document()->findBlockByNumber(index);
  if (!block.isValid() || m_traffic->document()->isEmpty()) return {};
  QTextCursor cursor(block);
  // A cursor reports the format of the character before it, so it steps over the line's first
  // character to read that one's colour.
  cursor.movePosition(QTextCursor::NextCharacter);
  return cursor.charFormat().foreground().color();
}

void TransmissionPreview::scheduleFlush() {
  // A running timer is not restarted, so the wait counts from the first waiting line. With lines
  // at 0, 20 and 40 ms the batch is written at about 50 ms; restarting would move that to 90 ms,
  // and steady traffic could put it off indefinitely.
  if (!m_flushTimer->isActive()) m_flushTimer->start();
}

void TransmissionPreview::flush() {
  // When called directly rather than by the timer, this cancels the pending timeout; the next
  // appended line starts a new interval.
  m_flushTimer->stop();
  if (!m_pendingTraffic.isEmpty()) appendLines(*m_traffic, m_pendingTraffic);
  if (!m_pendingMessages.isEmpty()) appendLines(*m_messages, m_pendingMessages);
  m_pendingTraffic.clear();
  m_pendingMessages.clear();
}

void TransmissionPreview::appendLines(QPlainTextEdit& pane, const QList<PendingLine>& lines) {
  // The scroll position has to be judged before the insertion, which raises the bar's maximum and
  // would make a pane at its end look scrolled up. A hidden pane counts as following.
  QScrollBar* bar = pane.verticalScrollBar();
  // A user who has scrolled up to read keeps the place; otherwise the newest line stays in view.
  const bool following = !pane.isVisible() || bar->value() >= bar->maximum();
  // The first line of an empty pane goes into the block already there, so no blank line appears at
  // the top: three lines add two blocks.
  bool empty = pane.document()->isEmpty() && pane.document()->blockCount() == 1;
  // This cursor works on the document directly, so the pane's read-only setting, which holds back
  // user input, doesn't stop it.
  QTextCursor cursor(pane.document());
  cursor.movePosition(QTextCursor::End);
  // Groups the whole batch into one edit, so the pane updates once rather than for each line.
  cursor.beginEditBlock();
  QTextCharFormat format;
  for (const PendingLine& line : lines) {
    if (!empty) cursor.insertBlock();
    empty = false;
    // The whole line carries its colour, wherever the user's caret is.
    format.setForeground(line.colour);
    cursor.insertText(line.text, format);
  }
  cursor.endEditBlock();
  if (following) bar->setValue(bar->maximum());
}

void TransmissionPreview::showEvent(QShowEvent* event) {
  flush();
  // Centring happens at the first show alone, since m_placed is set below even when there is no
  // window to centre on. For a centre of (700, 500), the 313 by 483 window gets its top left
  // corner at (544, 259).
  if (!m_placed && m_centreOn) {
    QRect frame = geometry();
    frame.moveCenter(m_centreOn->geometry().center());
    move(frame.topLeft());
  }
  m_placed = true;
  // Each show starts at the newest lines, even if the user had scrolled up before the window was
  // hidden.
  for (QPlainTextEdit* pane : {m_traffic, m_messages}) {
    pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
  }
  QWidget::showEvent(event);
}

}  // namespace qx::shell
