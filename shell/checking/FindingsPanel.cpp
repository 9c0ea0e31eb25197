/*
 * Presents one set of findings twice, as rows in a dock and as a short count laid over the status
 * bar. showFindings() replaces both together. Each row keeps its program line as item data, which
 * a double click sends out through lineChosen. The event filter serves the count: a click on it
 * toggles the dock, and a resize of the status bar places it anew.
 */
#include "shell/checking/FindingsPanel.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QStatusBar>
#include <algorithm>

namespace qx::shell {

namespace {

// The count sits at the right end of the message panel (the first, 300 wide), whose texts are
// short: the other panels are full at the window's designed width.
constexpr int kMessagePanelWidth = 298;
constexpr int kCountMargin = 3;
constexpr int kLineRole = Qt::UserRole;
constexpr int kFirstHeight = 110;

// Whatever is not a note is called a warning; both count texts split the findings the same way.
QString severityWord(FindingSeverity severity) {
  return severity == FindingSeverity::Note ? QStringLiteral("note") : QStringLiteral("warning");
}

}  // namespace

FindingsPanel::FindingsPanel(QMainWindow& window, QStatusBar& statusBar)
    : QDockWidget(tr("Findings"), &window), m_window(window), m_statusBar(statusBar) {
  setObjectName(QStringLiteral("FindingsPanel"));
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
              QDockWidget::DockWidgetFloatable);
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("FindingsList"));
  setWidget(m_list);
  window.addDockWidget(Qt::BottomDockWidgetArea, this);
  hide();
  connect(m_list, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { emit lineChosen(item->data(kLineRole).toInt()); });

  // Laid over the right end of the status bar, whose panels are placed by hand.
  m_count = new QLabel(&m_statusBar);
  m_count->setObjectName(QStringLiteral("FindingsCount"));
  m_count->setAlignment(Qt::AlignCenter);
  // Filled, so that the message panel beneath does not show through the text.
  m_count->setAutoFillBackground(true);
  m_count->setCursor(Qt::PointingHandCursor);
  m_count->installEventFilter(this);
  // No layout manages the label, so it must follow the bar's size by way of this filter.
  m_statusBar.installEventFilter(this);
  placeCount();
}

QString FindingsPanel::countText(const std::vector<Finding>& findings) {
  int warnings = 0;
  int notes = 0;
  for (const Finding& finding : findings)
    ++(finding.severity == FindingSeverity::Note ? notes : warnings);
  if (warnings == 0 && notes == 0) return tr("no findings");
  QStringList parts;
  // A kind without findings is left out: no warnings and three notes give "3 notes".
  if (warnings > 0) parts << (warnings == 1 ? tr("1 warning") : tr("%1 warnings").arg(warnings));
  if (notes > 0) parts << (notes == 1 ? tr("1 note") : tr("%1 notes").arg(notes));
  return parts.join(QStringLiteral(", "));
}

QString FindingsPanel::shortCountText(const std::vector<Finding>& findings) {
  const auto notes = std::count_if(findings.begin(), findings.end(), [](const Finding& finding) {
    return finding.severity == FindingSeverity::Note;
  });
  // Five findings with two notes leave three warnings. Unlike countText(), this form shows zeros
  // too.
  const auto warnings = static_cast<qsizetype>(findings.size()) - notes;
  return QStringLiteral("\u26A0 %1  \u2139 %2").arg(warnings).arg(notes);
}

void FindingsPanel::showFindings(const std::vector<Finding>& findings) {
  m_count->setText(shortCountText(findings));
  m_count->setToolTip(countText(findings) + tr(" in the program: click to show or hide the list"));
  // Follows setText(), as the label's width comes from its new text.
  placeCount();
  m_list->clear();
  for (const Finding& finding : findings) {
    auto* item = new QListWidgetItem(
        tr("line %1: %2: %3")
            .arg(finding.line)
            .arg(severityWord(finding.severity), QString::fromStdString(finding.text)),
        m_list);
    // Kept as a number, so that the double click need not read it out of the translated row text.
    item->setData(kLineRole, finding.line);
  }
}

// The resize is passed on to the status bar after the count is placed; the click on the count ends
// here.
bool FindingsPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &m_statusBar && event->type() == QEvent::Resize) placeCount();
  if (watched == m_count && event->type() == QEvent::MouseButtonRelease) {
    setVisible(!isVisible());
    // A few rows high at first, so that the program keeps most of the window.
    if (isVisible() && !isFloating() && !m_sized) {
      // Done once, so that a height chosen later by the user stays. If the panel is floating when
      // first shown, this waits for a docked showing.
      m_sized = true;
      m_window.resizeDocks({this}, {kFirstHeight}, Qt::Vertical);
    }
    return true;
  }
  return QDockWidget::eventFilter(watched, event);
}

// A text 50 px wide gives a label 56 px wide at x = 239, ending at 295, 3 px short of the panel
// width. In a bar 23 px high it is 19 px high at y = 2, leaving 2 px below.
void FindingsPanel::placeCount() {
  const int width = m_count->sizeHint().width() + 2 * kCountMargin;
  m_count->setGeometry(kMessagePanelWidth - kCountMargin - width, kCountMargin - 1, width,
                       m_statusBar.height() - 2 * kCountMargin + 2);
  m_count->raise();
}

}  // namespace qx::shell
