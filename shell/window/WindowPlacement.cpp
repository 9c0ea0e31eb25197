/*
 * Decides where a window's stored position may be used again. placeOnScreens keeps the position if
 * one screen shows enough of the title bar, and otherwise clamps the frame into the nearest
 * screen.
 */
#include "shell/window/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <limits>

namespace qx::shell {
namespace {

bool titleBarOn(const QRect& titleBar, const QRect& screen) {
  // The bar's full height must be on the screen; a bar narrower than the grip needs its full width
  // there.
  const QRect shared = titleBar.intersected(screen);
  return shared.height() == titleBar.height() &&
         shared.width() >= std::min(kTitleBarGrip, titleBar.width());
}

// Squared distance from a point to the nearest point of a rectangle.
qint64 distanceSquared(QPoint point, const QRect& area) {
  // At most one of the differences is positive: x = 2000 against a screen from 0 to 1919 gives 81,
  // and a point within the range gives 0.
  const qint64 dx = std::max({area.left() - point.x(), 0, point.x() - area.right()});
  const qint64 dy = std::max({area.top() - point.y(), 0, point.y() - area.bottom()});
  return dx * dx + dy * dy;
}

int clampInto(int value, int low, int size, int extent) {
  // A width of 800 on a screen 1920 wide starting at 0 gives 1120 as the highest left edge.
  const int high = low + extent - size;
  return high < low ? low : std::clamp(value, low, high);
}

}  // namespace

QPoint placeOnScreens(QPoint stored, QSize frameSize, const QList<QRect>& screens) {
  const QRect titleBar(stored, QSize(frameSize.width(), kTitleBarHeight));
  const QRect* nearest = nullptr;
  qint64 nearestDistance = std::numeric_limits<qint64>::max();
  for (const QRect& screen : screens) {
    if (titleBarOn(titleBar, screen)) return stored;
    const qint64 distance = distanceSquared(stored, screen);
    // At equal distances the earlier screen in the list is kept.
    if (distance < nearestDistance) {
      nearestDistance = distance;
      nearest = &screen;
    }
  }
  if (!nearest) return stored;
  return {clampInto(stored.x(), nearest->left(), frameSize.width(), nearest->width()),
          clampInto(stored.y(), nearest->top(), frameSize.height(), nearest->height())};
}

QList<QRect> availableScreenAreas() {
  QList<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens())
    areas.append(screen->availableGeometry());
  return areas;
}

}  // namespace qx::shell
