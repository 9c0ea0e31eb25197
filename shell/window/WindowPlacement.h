#pragma once

// Where a window is put back from its stored place: where it was, unless a screen since gone
// would leave its title bar, and with it the menus and the close box, out of reach.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace qx::shell {

// The part of the frame a user grabs: the caption's height, and at least this much of its
// width on one screen.
inline constexpr int kTitleBarHeight = 30;
inline constexpr int kTitleBarGrip = 100;

// The frame's top-left for a window of `frameSize` stored at `stored`. Unchanged when the
// title bar lies on one of `screens` (their available areas); otherwise the window is moved
// the shortest way onto the screen nearest to the stored place, its top-left kept on that
// screen when the window is larger than it. No screens: `stored`.
QPoint placeOnScreens(QPoint stored, QSize frameSize, const QList<QRect>& screens);

// The available areas of the screens the application has now.
QList<QRect> availableScreenAreas();

}  // namespace qx::shell
