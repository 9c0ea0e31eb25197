#pragma once

// The animated picture of a command in the hint panel, drawn by hand from its scene: an axis
// acting out a motion command, or program lines with a bar stepping through them. It animates
// only while it is visible.

#include <QTimer>
#include <QWidget>

#include "help/CommandHelp.h"

namespace qx::shell {

class CommandPicture : public QWidget {
  Q_OBJECT

 public:
  CommandPicture(const PictureScene& scene, const QColor& background, QWidget* parent = nullptr);

  bool isAnimating() const { return m_timer.isActive(); }
  int frame() const { return m_frame; }

  static constexpr int kFrameMilliseconds = 40;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void advance();
  void paintAxis(QPainter& painter) const;
  void paintProgram(QPainter& painter) const;

  const PictureScene& m_scene;
  QColor m_background;
  QTimer m_timer;
  int m_frame = 0;
};

}  // namespace qx::shell
