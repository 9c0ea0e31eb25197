#include "shell/window/StatusPanels.h"

#include <QLabel>
#include <QProgressBar>

namespace qx::shell {

StatusPanels::StatusPanels(QWidget* parent) : QStatusBar(parent) {
  setObjectName(QStringLiteral("StatusBar"));
  setSizeGripEnabled(false);
  setFixedHeight(kHeight);
  // The panels are placed by hand rather than through addWidget(), whose layout adds margins
  // and spacing that would move the progress bar off its panel.
  for (int i = 0; i < kPanelCount; ++i) {
    auto* panel = new QLabel(this);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setIndent(2);
    panel->setTextFormat(Qt::PlainText);
    m_panels[i] = panel;
  }
  m_progressBar = new QProgressBar(this);
  m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
  m_progressBar->setRange(0, 100);
  m_progressBar->setValue(0);
  m_progressBar->setTextVisible(false);
  placePanels();
}

void StatusPanels::setText(StatusPanel panel, const QString& text) {
  QLabel* label = m_panels[static_cast<int>(panel)];
  label->setText(text);
  // A text longer than its panel is cut off; the tool tip shows it whole.
  label->setToolTip(text);
}

QString StatusPanels::text(StatusPanel panel) const {
  return m_panels[static_cast<int>(panel)]->text();
}

void StatusPanels::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  placePanels();
}

void StatusPanels::placePanels() {
  int left = 0;
  for (int i = 0; i < kPanelCount; ++i) {
    // The last panel takes what is left of the bar, as wide as it may be.
    const int width = i + 1 < kPanelCount ? kPanelWidths[i] - 2 : qMax(0, this->width() - left);
    m_panels[i]->setGeometry(left, 0, width, height());
    left += kPanelWidths[i];
  }
  m_progressBar->setGeometry(302, 2, 148, height() - 2);
  m_progressBar->raise();
}

}  // namespace qx::shell
