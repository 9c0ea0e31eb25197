#pragma once

// One line of text that never insists on more width than it has: it asks for the whole text's
// width but takes less, cut with "...", the whole text in the tool tip. A long stall message
// cannot widen its window.

#include <QLabel>

namespace qx::shell {

class ElidedLabel final : public QLabel {
 public:
  using QLabel::QLabel;

  void setFullText(const QString& text, const QString& toolTip);
  [[nodiscard]] const QString& fullText() const { return m_fullText; }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();

  QString m_fullText;
};

}  // namespace qx::shell
