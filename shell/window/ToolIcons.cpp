/*
 * Paints the tool pictures from lines and shapes instead of loading images. toolIcon wraps a
 * ToolPicture in an icon engine; when Qt asks for the icon, the engine's paint maps a 16 by 16
 * grid onto the target rectangle and drawPicture draws the picture in grid units. The drawing
 * helpers rely on that mapping being in place. Pen and brush carry over from one shape to the
 * next, so each picture sets its own before it draws.
 */
#include "shell/window/ToolIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace qx::shell {
namespace {

// Every picture is drawn on a 16 × 16 grid; the painter scales the grid to the target.
const QColor kInk(40, 40, 40);
const QColor kPaper(252, 252, 248);
const QColor kFolder(232, 184, 64);
const QColor kFloppy(52, 92, 160);
const QColor kGreen(40, 150, 60);
const QColor kRed(200, 40, 40);
const QColor kBlue(40, 100, 200);
const QColor kAmber(230, 150, 20);

// The width is in grid units and grows with the icon: a pen of 1 is two pixels wide in a 32-pixel
// icon.
QPen ink(qreal width = 1.0, QColor colour = kInk) {
  QPen pen(colour, width);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

void drawPage(QPainter& p) {
  QPainterPath page;
  page.moveTo(3.5, 1.5);
  page.lineTo(9.5, 1.5);
  page.lineTo(12.5, 4.5);
  page.lineTo(12.5, 14.5);
  page.lineTo(3.5, 14.5);
  page.closeSubpath();
  p.setPen(ink(1));
  p.setBrush(kPaper);
  p.drawPath(page);
  p.drawPolyline(QPolygonF({{9.5, 1.5}, {9.5, 4.5}, {12.5, 4.5}}));
}

// The scale works from the grid's top-left corner: at 0.85 the far edge moves from 14.5 to about
// 12.3, which frees room at the lower right. save and restore keep the scale, pen and brush from
// reaching what the caller draws next.
void drawFloppy(QPainter& p, qreal scale = 1.0) {
  p.save();
  p.scale(scale, scale);
  p.setPen(ink(1));
  p.setBrush(kFloppy);
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1, 1);
  p.setBrush(kPaper);
  p.drawRect(QRectF(4, 1.5, 8, 5));
  p.setBrush(QColor(200, 200, 200));
  p.drawRect(QRectF(4, 9.5, 8, 5));
  p.setPen(Qt::NoPen);
  p.setBrush(kFloppy);
  p.drawRect(QRectF(9, 2.5, 2, 3));
  p.restore();
}

// Fills a triangle with the current brush and pen. The direction may have any length but zero,
// since it is divided by its length. With tip (8, 8.5), direction (0, 1) and size 3.5, the base is
// centred on (8, 5) and its corners lie 2.45 to either side.
void drawArrowHead(QPainter& p, QPointF tip, QPointF direction, qreal size) {
  const QPointF unit = direction / std::hypot(direction.x(), direction.y());
  const QPointF normal(-unit.y(), unit.x());
  const QPointF base = tip - unit * size;
  p.drawPolygon(QPolygonF({tip, base + normal * size * 0.7, base - normal * size * 0.7}));
}

void drawTurnArrow(QPainter& p, bool clockwise, QColor colour) {
  // A half circle with its head on the side the edit goes.
  QPainterPath arc;
  // The two curves mirror each other about x = 8, so matching x values add up to 16: 3 and 13,
  // 12.5 and 3.5. A change to one needs the same change in the other.
  if (clockwise) {
    arc.moveTo(3, 11);
    arc.cubicTo(3, 3.5, 12, 3, 12.5, 8);
  } else {
    arc.moveTo(13, 11);
    arc.cubicTo(13, 3.5, 4, 3, 3.5, 8);
  }
  p.setPen(ink(2, colour));
  // The arc is an open path; with a brush set, drawPath would fill the area between the curve and
  // its chord.
  p.setBrush(Qt::NoBrush);
  p.drawPath(arc);
  // Without this the pen of width 2 would outline the head and make it larger than its size.
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  drawArrowHead(p, clockwise ? QPointF(12.7, 11) : QPointF(3.3, 11), {0, 1}, 3.5);
}

// The gap moves the plug left and the socket right by the same amount. At 0 the pins end at x =
// 11, where the socket begins; at 1.5 they end at 9.5 and the socket begins at 12.5, so the two
// stand 3 units apart.
void drawPlug(QPainter& p, qreal gap) {
  p.setPen(ink(1.2));
  p.setBrush(QColor(160, 160, 160));
  // Plug body with two pins on the left, socket on the right.
  p.drawRoundedRect(QRectF(5 - gap, 5, 4, 6), 1, 1);
  p.drawLine(QPointF(1, 8), QPointF(5 - gap, 8));
  p.drawLine(QPointF(9 - gap, 6.5), QPointF(11 - gap, 6.5));
  p.drawLine(QPointF(9 - gap, 9.5), QPointF(11 - gap, 9.5));
  p.drawRoundedRect(QRectF(11 + gap, 4.5, 3, 7), 1, 1);
  p.drawLine(QPointF(14 + gap * 0.2, 8), QPointF(15.5, 8));
}

// Shapes drawn later cover earlier ones, so the order within a case matters.
void drawPicture(QPainter& p, ToolPicture picture) {
  switch (picture) {
    case ToolPicture::New:
      drawPage(p);
      p.setPen(ink(1.5, kAmber));
      p.drawLine(QPointF(12, 9), QPointF(12, 15));
      p.drawLine(QPointF(9, 12), QPointF(15, 12));
      break;
    case ToolPicture::Open: {
      p.setPen(ink(1));
      // The darker back goes first, and the front flap then covers its lower part.
      p.setBrush(kFolder.darker(115));
      p.drawPolygon(
          QPolygonF({{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {13.5, 5}, {13.5, 13.5}, {1.5, 13.5}}));
      p.setBrush(kFolder);
      p.drawPolygon(QPolygonF({{1.5, 13.5}, {4, 7.5}, {15.5, 7.5}, {13.5, 13.5}}));
      break;
    }
    case ToolPicture::Save:
      drawFloppy(p);
      break;
    case ToolPicture::SaveAs:
      drawFloppy(p, 0.85);
      p.setPen(ink(1));
      // The pencil lies over the corner that the smaller disk leaves partly free.
      p.setBrush(kAmber);
      p.drawPolygon(QPolygonF({{8, 14.5}, {8.5, 12}, {14, 6.5}, {15.5, 8}, {10, 13.5}}));
      break;
    case ToolPicture::Print:
      p.setPen(ink(1));
      p.setBrush(kPaper);
      p.drawRect(QRectF(4.5, 1.5, 7, 5));
      p.setBrush(QColor(150, 150, 150));
      p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1, 1);
      p.setBrush(kPaper);
      p.drawRect(QRectF(4.5, 10.5, 7, 4));
      p.setPen(Qt::NoPen);
      p.setBrush(kGreen);
      p.drawEllipse(QPointF(12.5, 8.5), 0.8, 0.8);
      break;
    case ToolPicture::Undo:
      drawTurnArrow(p, false, kBlue);
      break;
    case ToolPicture::Redo:
      drawTurnArrow(p, true, kBlue);
      break;
    case ToolPicture::Compile:
      drawPage(p);
      p.setPen(ink(2, kGreen));
      p.drawPolyline(QPolygonF({{6, 9.5}, {8, 12}, {14.5, 5}}));
      break;
    case ToolPicture::Program: {
      // A chip with an arrow going down into it.
      p.setPen(ink(1));
      p.setBrush(QColor(70, 70, 70));
      p.drawRect(QRectF(3.5, 9.5, 9, 5));
      // x takes the values 5, 7, 9 and 11, giving four pins above and four below. These are exact
      // in floating point, so the last pin is not lost to rounding.
      for (qreal x = 5; x <= 11; x += 2) {
        p.drawLine(QPointF(x, 8.5), QPointF(x, 9.5));
        p.drawLine(QPointF(x, 14.5), QPointF(x, 15.5));
      }
      p.setPen(ink(2, kBlue));
      // The shaft ends at y = 5, where the base of the head lies: tip 8.5 less size 3.5.
      p.drawLine(QPointF(8, 1), QPointF(8, 5));
      p.setPen(Qt::NoPen);
      p.setBrush(kBlue);
      drawArrowHead(p, {8, 8.5}, {0, 1}, 3.5);
      break;
    }
    case ToolPicture::Simulate:
      // An axis's position over time.
      p.setPen(ink(1));
      p.drawLine(QPointF(2.5, 1.5), QPointF(2.5, 13.5));
      p.drawLine(QPointF(2.5, 13.5), QPointF(14.5, 13.5));
      p.setPen(ink(1.5, kGreen.darker(130)));
      p.drawPolyline(QPolygonF({{3.5, 12}, {6, 11}, {8, 6.5}, {10, 4}, {14, 3.5}}));
      break;
    case ToolPicture::Run:
      p.setPen(ink(1, kGreen.darker(140)));
      p.setBrush(kGreen);
      p.drawPolygon(QPolygonF({{4, 2}, {13.5, 8}, {4, 14}}));
      break;
    case ToolPicture::Pause:
      p.setPen(ink(1, kAmber.darker(140)));
      p.setBrush(kAmber);
      p.drawRect(QRectF(3.5, 2.5, 3, 11));
      p.drawRect(QRectF(9.5, 2.5, 3, 11));
      break;
    case ToolPicture::Stop:
      p.setPen(ink(1, kRed.darker(140)));
      p.setBrush(kRed);
      p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1, 1);
      break;
    case ToolPicture::Connect:
      drawPlug(p, 0);
      p.setPen(ink(1.5, kGreen));
      p.drawLine(QPointF(3, 14), QPointF(13, 14));
      break;
    case ToolPicture::Disconnect:
      drawPlug(p, 1.5);
      p.setPen(ink(1.5, kRed));
      p.drawLine(QPointF(6.5, 1.5), QPointF(9.5, 3.5));
      break;
    case ToolPicture::Search:
      p.setPen(ink(2));
      // The handle comes before the lens, whose rim then covers its inner end.
      p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
      p.setPen(ink(1.5));
      p.setBrush(QColor(200, 225, 250));
      p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
      break;
    case ToolPicture::ChangeAddress: {
      p.setPen(ink(1));
      p.setBrush(QColor(250, 230, 150));
      p.drawPolygon(QPolygonF({{1.5, 8}, {5.5, 3.5}, {14.5, 3.5}, {14.5, 12.5}, {5.5, 12.5}}));
      QFont font;
      // A pixel size is scaled by the painter like any other length, so the digits keep their
      // proportion to the icon: 7 becomes 14 in a 32-pixel icon.
      font.setPixelSize(7);
      font.setBold(true);
      p.setFont(font);
      p.drawText(QRectF(5.5, 3.5, 9, 9), Qt::AlignCenter, QStringLiteral("15"));
      break;
    }
    case ToolPicture::Help: {
      p.setPen(ink(1, kBlue.darker(130)));
      p.setBrush(kBlue);
      p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
      QFont font;
      font.setPixelSize(11);
      font.setBold(true);
      p.setFont(font);
      // Text takes its colour from the pen, which still holds the dark blue of the circle's
      // outline.
      p.setPen(Qt::white);
      p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
      break;
    }
    case ToolPicture::MoveLeft:
    case ToolPicture::MoveRight: {
      const bool left = picture == ToolPicture::MoveLeft;
      p.setPen(ink(2.5, kBlue));
      // The head is 6.5 long and its base lies at x = 8 in both directions. The shaft runs one
      // unit past that, to 7 or 9, so no seam shows between them.
      p.drawLine(QPointF(left ? 14 : 2, 8), QPointF(left ? 7 : 9, 8));
      p.setPen(Qt::NoPen);
      p.setBrush(kBlue);
      drawArrowHead(p, {left ? 1.5 : 14.5, 8}, {left ? -1.0 : 1.0, 0}, 6.5);
      break;
    }
    case ToolPicture::Home:
      p.setPen(ink(1));
      p.setBrush(kPaper);
      p.drawRect(QRectF(3.5, 7.5, 9, 7));
      p.setBrush(kRed);
      p.drawPolygon(QPolygonF({{1.5, 8}, {8, 1.5}, {14.5, 8}}));
      p.setBrush(QColor(140, 90, 40));
      p.drawRect(QRectF(6.5, 10.5, 3, 4));
      break;
    case ToolPicture::Application: {
      // A motor seen end on, with a step mark.
      p.setPen(ink(1));
      p.setBrush(QColor(90, 100, 115));
      p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2.5, 2.5);
      p.setBrush(QColor(200, 205, 210));
      p.drawEllipse(QPointF(8, 8), 4.5, 4.5);
      p.setPen(ink(1.8, kAmber));
      p.drawLine(QPointF(8, 8), QPointF(8, 4));
      // The hub is drawn last to cover the inner end of the step mark.
      p.setPen(Qt::NoPen);
      p.setBrush(kInk);
      p.drawEllipse(QPointF(8, 8), 1.3, 1.3);
      break;
    }
  }
}

// Holds just the choice of picture and redraws it on each request, so no size has to be prepared
// beforehand.
class PaintedIconEngine : public QIconEngine {
 public:
  explicit PaintedIconEngine(ToolPicture picture) : m_picture(picture) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    // The painter belongs to the caller, so its transform, hints and opacity are put back at the
    // end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // The shift comes before the scale so that the rectangle's corner is counted in target units.
    // A rectangle of 24 by 24 at (10, 0) then draws from x = 10 with a factor of 1.5. Width and
    // height scale separately, so one that is not square stretches the picture.
    painter->translate(rect.topLeft());
    painter->scale(rect.width() / 16.0, rect.height() / 16.0);
    // Disabled is the one mode drawn differently; the others look like the normal icon, and the
    // on/off state is not used.
    if (mode == QIcon::Disabled) painter->setOpacity(0.35);
    drawPicture(*painter, m_picture);
    painter->restore();
  }

  // The base class paints on an uncleared pixmap.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  // `size` is in device pixels; painting at that size keeps the lines sharp.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override {
    QPixmap result(size);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return result;
  }

  // The copy is a separate engine that the caller owns.
  QIconEngine* clone() const override { return new PaintedIconEngine(m_picture); }
  QString key() const override { return QStringLiteral("qx-painted"); }

 private:
  ToolPicture m_picture;
};

}  // namespace

// QIcon takes ownership of the engine.
QIcon toolIcon(ToolPicture picture) { return QIcon(new PaintedIconEngine(picture)); }

}  // namespace qx::shell
