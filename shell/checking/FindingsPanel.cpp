#include "shell/checking/FindingsPanel.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QStatusBar>

namespace qx::shell {

namespace {

constexpr int kCountWidth = 190;
constexpr int kLineRole = Qt::UserRole;

QString severityWord(FindingSeverity severity) {
  return severity == FindingSeverity::Note ? QStringLiteral("note") : QStringLiteral("warning");
}

}  // namespace

FindingsPanel::FindingsPanel(QMainWindow& window, QStatusBar& statusBar)
    : QDockWidget(tr("Findings"), &window), m_statusBar(statusBar) {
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
  m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_count->setToolTip(tr("Mistakes the checker finds in the program; click to show the list"));
  m_count->setCursor(Qt::PointingHandCursor);
  m_count->installEventFilter(this);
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
  if (warnings > 0) parts << (warnings == 1 ? tr("1 warning") : tr("%1 warnings").arg(warnings));
  if (notes > 0) parts << (notes == 1 ? tr("1 note") : tr("%1 notes").arg(notes));
  return parts.join(QStringLiteral(", "));
}

void FindingsPanel::showFindings(const std::vector<Finding>& findings) {
  m_count->setText(countText(findings) + QLatin1Char(' '));
  m_list->clear();
  for (const Finding& finding : findings) {
    auto* item = new QListWidgetItem(
        tr("line %1: %2: %3")
            .arg(finding.line)
            .arg(severityWord(finding.severity), QString::fromStdString(finding.text)),
        m_list);
    item->setData(kLineRole, finding.line);
  }
}

bool FindingsPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &m_statusBar && event->type() == QEvent::Resize) placeCount();
  if (watched == m_count && event->type() == QEvent::MouseButtonRelease) {
    setVisible(!isVisible());
    return true;
  }
  return QDockWidget::eventFilter(watched, event);
}

void FindingsPanel::placeCount() {
  const int width = qMin(kCountWidth, m_statusBar.width());
  m_count->setGeometry(m_statusBar.width() - width, 0, width, m_statusBar.height());
  m_count->raise();
}

}  // namespace qx::shell
