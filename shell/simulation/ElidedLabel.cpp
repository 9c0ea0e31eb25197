/*
 * Keeps the whole text in m_fullText and hands QLabel a copy cut to the present width, cutting it
 * anew when the text, font, style or size changes.
 */
#include "shell/simulation/ElidedLabel.h"

#include <QResizeEvent>
#include <algorithm>

namespace qx::shell {

void ElidedLabel::setFullText(const QString& text, const QString& toolTip) {
  m_fullText = text;
  setToolTip(toolTip);
  elide();
}

// Measured from the whole text, not the cut one: otherwise a label once cut would not ask for its
// room back. indent() is -1 by default, hence the max.
QSize ElidedLabel::sizeHint() const {
  const int whole = fontMetrics().horizontalAdvance(m_fullText) + 2 * margin() +
                    2 * std::max(indent(), 0) + contentsMargins().left() +
                    contentsMargins().right();
  return {whole, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::elide() {
  const int room = contentsRect().width() - 2 * margin() - 2 * std::max(indent(), 0);
  setText(fontMetrics().elidedText(m_fullText, Qt::ElideRight, std::max(room, 0)));
}

}  // namespace qx::shell
