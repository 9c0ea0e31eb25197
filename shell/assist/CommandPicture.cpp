/*
 * Paints a small looping animation whose content depends only on the scene and a frame counter.
 * The timer advances the counter and asks for a repaint, and paintEvent() then chooses the axis or
 * the program painter by the scene's kind. For an axis, the counter becomes a loop phase that
 * axisState() turns into the values paintAxis() draws; for a program, it selects the current step.
 * The scene is held by reference and must outlive the widget.
 */
#include "shell/assist/CommandPicture.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace qx::shell {

namespace {

constexpr int kAxisCycle = 100;  // frames per loop of an axis picture
constexpr int kStepFrames = 15;  // frames the bar stays on a program line
constexpr int kLineHeight = 20;
constexpr int kLinesTop = 10;

// Axis geometry: the carriage runs between these x positions on the rail.
constexpr double kRailLeft = 46;
// Both limits are for the carriage's left edge. With its width of 34 it ends at 218 + 34 = 252,
// just short of the end stop at 254; at 46 it stands next to the limit switch, which ends at 45.
constexpr double kRailRight = 218;

const QColor kInk(30, 30, 30);
const QColor kSteel(90, 90, 100);
const QColor kCarriage(40, 70, 130);
const QColor kLampOn(40, 200, 60);
const QColor kLampOff(120, 120, 120);

QString fromCore(std::string_view text) {
  // The length is passed along because a string_view need not end in a null character.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont monospace(int pixels, bool bold) {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Distance covered by time t (0..1) of a move that accelerates for `ramp` of its time, runs at
// constant speed and brakes for the same time; 0..1.
double trapezoid(double t, double ramp) {
  t = std::clamp(t, 0.0, 1.0);
  // The distance is the area under the speed curve: each ramp gives top * ramp / 2 and the plateau
  // top * (1 - 2 * ramp), together top * (1 - ramp) = 1. With ramp 0.25, top is 1.33, the first
  // ramp covers 0.167, and t = 0.5 gives 1.33 * (0.125 + 0.25) = 0.5. The ramp must not exceed
  // 0.5, or the two ramps would overlap.
  const double top = 1.0 / (1.0 - ramp);  // peak speed so that the whole move is 1
  if (t < ramp) return top * t * t / (2 * ramp);
  if (t <= 1 - ramp) return top * (ramp / 2 + (t - ramp));
  // Braking mirrors the start: the distance still to go is computed from the time left and taken
  // off the full 1.
  const double rest = 1 - t;
  return 1 - top * rest * rest / (2 * ramp);
}

// Speed (0..1 of the peak) at time t of the same move.
double trapezoidSpeed(double t, double ramp) {
  t = std::clamp(t, 0.0, 1.0);
  if (t < ramp) return t / ramp;
  if (t <= 1 - ramp) return 1;
  return (1 - t) / ramp;
}

// There and back: 0 -> 1 in the first half of the loop, 1 -> 0 in the second.
double pingPong(double u, double ramp) {
  // Both halves meet at 1 when u is 0.5, so the carriage turns without a jump; u = 0.75 is the
  // middle of the way back and gives 0.5.
  return u < 0.5 ? trapezoid(2 * u, ramp) : 1 - trapezoid(2 * u - 1, ramp);
}

// What one frame of an axis picture shows. The defaults describe an enabled motor with the
// carriage at rest at the left end, and each motion sets only what differs.
struct AxisState {
  double position = 0;    // 0..1 along the rail
  double speed = 0;       // 0..1, for the gauge
  bool enabled = true;    // the ENABLE lamp
  bool atSwitch = false;  // the limit switch pressed
  QString note;           // top-right text
  QColor noteColour = kInk;
  // Zero still draws an empty gauge frame, so having no gauge needs a negative value.
  double gauge = -1;  // 0..1 fill of the gauge, -1 for none
};

// Computes the frame from the phase u alone, which runs from 0 up to but not including 1. Nothing
// carries over between frames, so a motion has to hold its own end position until the loop
// restarts.
AxisState axisState(AxisMotion motion, double u) {
  AxisState s;
  switch (motion) {
    case AxisMotion::StepDivision: {
      // Whole steps of the driver: the carriage jumps from step to step.
      const double there = pingPong(u, 0.01);
      // Rounds to the nearest sixteenth: 0.30 * 16 + 0.5 = 5.3, floored to 5, gives 0.3125. The
      // very short ramp keeps the jumps almost evenly timed.
      s.position = std::floor(there * 16 + 0.5) / 16;
      s.note = QStringLiteral("1/16");
      break;
    }
    case AxisMotion::MinimumSpeed:
      // Only about a third of the rail is used in the same loop time, which makes the movement
      // look slow.
      s.position = 0.35 * pingPong(u, 0.05);
      s.speed = s.gauge = 0.15;
      s.note = QStringLiteral("Vmin");
      break;
    case AxisMotion::MaximumSpeed: {
      // pingPong() makes one full move in each half of the loop, so the speed needs a time that
      // restarts at the half: u = 0.75 gives t = 0.5, the middle of the return.
      const double t = std::fmod(2 * u, 1.0);
      s.position = pingPong(u, 0.25);
      s.speed = s.gauge = trapezoidSpeed(t, 0.25);
      s.note = QStringLiteral("Vmax");
      break;
    }
    case AxisMotion::Acceleration: {
      const double t = std::fmod(2 * u, 1.0);
      s.position = pingPong(u, 0.45);
      s.speed = trapezoidSpeed(t, 0.45);
      // Full during both ramps, 45% of the move each, and empty during the short cruise between
      // them.
      s.gauge = t < 0.45 ? 1.0 : (t > 0.55 ? 1.0 : 0.0);  // the gauge shows acceleration
      s.note = QStringLiteral("Amax");
      break;
    }
    case AxisMotion::Enable:
      // The lamp is off for the first 40 frames of the loop and on for the other 60; Disable below
      // swaps the two.
      s.enabled = u >= 0.4;
      s.position = 0.3;
      s.note = s.enabled ? QStringLiteral("ENABLE") : QString();
      s.noteColour = kLampOn.darker(140);
      break;
    case AxisMotion::Disable:
      s.enabled = u < 0.4;
      s.position = 0.3;
      s.note = s.enabled ? QString() : QStringLiteral("ENABLE");
      s.noteColour = kLampOff.darker(140);
      break;
    case AxisMotion::ConstantSpeed:
      // Runs one way and starts again from the left at the end of the loop.
      s.position = u;
      s.speed = s.gauge = 0.5;
      s.note = QStringLiteral("V=50");
      break;
    case AxisMotion::AbsoluteTarget:
      // Arrives at 0.1 + 0.65 = 0.75 when u is 0.6 and stays there, because trapezoid() clamps its
      // time. paintAxis() draws the target line for the same 0.75, so change both together.
      s.position = 0.1 + 0.65 * trapezoid(u / 0.6, 0.3);
      s.note = QStringLiteral("X=120");
      break;
    case AxisMotion::Homing: {
      // Reaches the switch after 60 frames; the clamp holds the carriage there, with the switch
      // pressed and the zero shown, for the other 40.
      const double t = std::min(u / 0.6, 1.0);
      s.position = 0.7 * (1 - t);
      s.atSwitch = t >= 1;
      s.note = s.atSwitch ? QStringLiteral("X=0") : QString();
      break;
    }
    case AxisMotion::Brake: {
      // Cruise, then brake along the configured ramp.
      const double cruise = 0.4;
      if (u < cruise) {
        s.position = 0.9 * u;
        s.speed = 1;
      } else {
        const double t = std::min((u - cruise) / 0.4, 1.0);
        // The factor 0.9 * 0.4 makes braking begin at exactly the cruising speed, so there is no
        // jerk at the change. The carriage goes from 0.36 to 0.36 + 0.36 / 2 = 0.54 and stands
        // from u = 0.8 on.
        s.position = 0.9 * cruise + 0.9 * 0.4 * (t - t * t / 2);
        s.speed = 1 - t;
      }
      s.gauge = s.speed;
      break;
    }
    case AxisMotion::Stop: {
      const double cruise = 0.5;
      // Halts at 0.45 from one frame to the next, with no ramp, in contrast to Brake.
      s.position = 0.9 * std::min(u, cruise);
      s.speed = s.gauge = u < cruise ? 1 : 0;
      if (u >= cruise && u < cruise + 0.25) {
        s.note = QStringLiteral("STOP");
        s.noteColour = QColor(200, 0, 0);
      }
      break;
    }
    case AxisMotion::Power: {
      const double level = std::min(u / 0.5, 1.0) * 0.8;
      s.position = 0.3;
      s.gauge = level;
      // The label moves in steps of 5 while the gauge fills smoothly: a level of 0.52 gives 10.4,
      // rounded to 10, and shows 50%.
      s.note = QStringLiteral("%1%").arg(static_cast<int>(std::lround(level * 100 / 5) * 5));
      break;
    }
  }
  return s;
}

}  // namespace

CommandPicture::CommandPicture(const PictureScene& scene, const QColor& background, QWidget* parent)
    : QWidget(parent), m_scene(scene), m_background(background) {
  // Program pictures without a note box need no room on the right.
  const bool narrow =
      scene.kind == PictureKind::ProgramLines && scene.before.empty() && scene.after.empty();
  setFixedSize(narrow ? 200 : 265, 100);
  m_timer.setInterval(kFrameMilliseconds);
  connect(&m_timer, &QTimer::timeout, this, &CommandPicture::advance);
}

void CommandPicture::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The frame count is not reset, so a picture shown again goes on from where it was hidden.
  m_timer.start();
}

void CommandPicture::hideEvent(QHideEvent* event) {
  m_timer.stop();
  QWidget::hideEvent(event);
}

void CommandPicture::advance() {
  ++m_frame;
  update();
}

void CommandPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), m_background);
  if (m_scene.kind == PictureKind::Axis) paintAxis(painter);
  if (m_scene.kind == PictureKind::ProgramLines) paintProgram(painter);
}

void CommandPicture::paintAxis(QPainter& painter) const {
  // Frame 250 gives 50 / 100 = 0.5.
  const double u = static_cast<double>(m_frame % kAxisCycle) / kAxisCycle;
  const AxisState s = axisState(m_scene.motion, u);

  painter.setPen(kInk);
  painter.setFont(monospace(13, true));
  painter.drawText(QPointF(8, 18), fromCore(m_scene.caption));
  if (!s.note.isEmpty()) {
    painter.setPen(s.noteColour);
    painter.setFont(monospace(12, true));
    painter.drawText(QRectF(150, 24, 107, 16), Qt::AlignRight | Qt::AlignVCenter, s.note);
  }
  if (s.gauge >= 0) {
    const QRectF gauge(190, 42, 67, 7);
    painter.setPen(kInk);
    painter.setBrush(Qt::white);
    painter.drawRect(gauge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCarriage);
    painter.drawRect(QRectF(gauge.left(), gauge.top(), gauge.width() * s.gauge, gauge.height()));
  }

  // Rail with its end stop, and the limit switch at the motor's end.
  painter.setPen(Qt::NoPen);
  painter.setBrush(kSteel);
  painter.drawRect(QRectF(40, 78, 218, 6));
  painter.drawRect(QRectF(254, 66, 4, 18));
  painter.setBrush(s.atSwitch ? QColor(220, 0, 0) : kSteel.lighter(130));
  painter.drawRect(QRectF(40, 66, 5, 12));
  if (m_scene.motion == AxisMotion::StepDivision) {
    painter.setPen(QPen(kInk, 1));
    for (int tick = 0; tick <= 16; ++tick) {
      // The extra 17 is half the carriage's width, so at each whole step the carriage's centre
      // stands over a tick. Sixteen steps need 17 ticks, 10.75 apart.
      const double x = kRailLeft + 17 + tick * (kRailRight - kRailLeft) / 16;
      painter.drawLine(QPointF(x, 86), QPointF(x, 90));
    }
    // The motor drawn next has no outline, so the tick pen must not stay set.
    painter.setPen(Qt::NoPen);
  }

  // Motor with its ENABLE lamp; it glows with the power setting.
  QColor motor = s.enabled ? QColor(60, 60, 70) : QColor(140, 140, 140);
  // Relies on axisState() setting a gauge for Power; red rises from 60 to about 180 at the 0.8
  // level.
  if (m_scene.motion == AxisMotion::Power) motor = QColor(60 + int(150 * s.gauge), 60, 70);
  painter.setBrush(motor);
  painter.drawRoundedRect(QRectF(6, 62, 32, 28), 3, 3);
  painter.setPen(Qt::white);
  painter.setFont(monospace(12, true));
  painter.drawText(QRectF(6, 62, 32, 28), Qt::AlignCenter, QStringLiteral("M"));
  painter.setPen(kInk);
  painter.setBrush(s.enabled ? kLampOn : kLampOff);
  painter.drawEllipse(QPointF(22, 52), 5, 5);

  // Carriage with an arrow showing its speed.
  const double x = kRailLeft + s.position * (kRailRight - kRailLeft);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kCarriage);
  painter.drawRoundedRect(QRectF(x, 62, 34, 15), 2, 2);
  painter.setBrush(kInk);
  painter.drawEllipse(QPointF(x + 8, 78), 3, 3);
  painter.drawEllipse(QPointF(x + 26, 78), 3, 3);
  // Motions that leave the speed at 0 get no arrow; otherwise its length grows from about 7 to 22
  // pixels.
  if (s.speed > 0.05) {
    painter.setPen(QPen(kCarriage, 2));
    const double length = 6 + 16 * s.speed;
    painter.drawLine(QPointF(x + 17, 56), QPointF(x + 17 + length, 56));
    painter.drawLine(QPointF(x + 17 + length, 56), QPointF(x + 13 + length, 53));
    painter.drawLine(QPointF(x + 17 + length, 56), QPointF(x + 13 + length, 59));
  }
  if (m_scene.motion == AxisMotion::AbsoluteTarget) {
    const double target = kRailLeft + 0.75 * (kRailRight - kRailLeft) + 17;
    painter.setPen(QPen(QColor(200, 0, 0), 2, Qt::DashLine));
    painter.drawLine(QPointF(target, 58), QPointF(target, 92));
  }
}

void CommandPicture::paintProgram(QPainter& painter) const {
  // Each character of steps is a digit naming a line, counted from 0. At least one step is
  // required, because steps - 1 serves as an index.
  const int steps = static_cast<int>(m_scene.steps.size());
  const int loop = (steps + 1) * kStepFrames;  // one pause step before the loop restarts
  // The clamp turns the pause into a longer stay on the last line: with 4 steps the loop has 75
  // frames, and frames 60 to 74 give 4, cut to 3.
  const int step = std::min((m_frame % loop) / kStepFrames, steps - 1);
  const int current = m_scene.steps[step] - '0';
  const double within = static_cast<double>(m_frame % kStepFrames) / kStepFrames;

  const QFont font = monospace(10, true);
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  double textRight = 0;
  for (std::string_view line : m_scene.lines) {
    // The 22 is where the text starts, the row's 4 plus the indent of 18, so the bar below covers
    // the widest line.
    textRight = std::max(textRight, 22 + metrics.horizontalAdvance(fromCore(line)));
  }

  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(150, 150, 150, 150));
  painter.drawRect(QRectF(4, kLinesTop + current * kLineHeight, textRight, kLineHeight - 2));

  // Draws at most four lines and ends at the first empty one.
  for (int i = 0; i < 4 && !m_scene.lines[i].empty(); ++i) {
    const QRectF row(4, kLinesTop + i * kLineHeight, 260, kLineHeight - 2);
    painter.setPen(QColor(170, 190, 220));
    painter.drawText(row.adjusted(2, 0, 0, 0), Qt::AlignVCenter, QString::number(i + 1));
    painter.setPen(Qt::white);
    painter.drawText(row.adjusted(18, 0, 0, 0), Qt::AlignVCenter, fromCore(m_scene.lines[i]));
  }

  // A jump: the next line visited is not the one below; the arrow grows during the step.
  if (step + 1 < steps) {
    const int next = m_scene.steps[step + 1] - '0';
    // Staying on the same line counts as waiting and gets no arrow either.
    if (next != current + 1 && next != current) {
      const double from = kLinesTop + current * kLineHeight + kLineHeight / 2.0;
      const double to = kLinesTop + next * kLineHeight + kLineHeight / 2.0;
      const double left = textRight + 6;
      QPainterPath path(QPointF(left, from));
      path.cubicTo(QPointF(left + 16, from), QPointF(left + 16, to), QPointF(left, to));
      painter.setPen(QPen(QColor(255, 204, 0), 2));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(path);
      // The curve is there from the start of the step; its head follows at the sixth frame, as 5 /
      // 15 = 0.33 is the first value above 0.3.
      if (within > 0.3) {
        painter.drawLine(QPointF(left, to), QPointF(left + 5, to - 4));
        painter.drawLine(QPointF(left, to), QPointF(left + 5, to + 4));
      }
    }
  }

  // The note changes when the step with index switchStep is reached, and an empty note draws no
  // box.
  const std::string_view note = step < m_scene.switchStep ? m_scene.before : m_scene.after;
  if (!note.empty()) {
    const QRectF box(width() - 72, 6, 66, 24);  // top right, clear of the jump arrows
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor(0, 30, 60));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(QColor(255, 204, 0));
    painter.setFont(monospace(10, true));
    painter.drawText(box, Qt::AlignCenter, fromCore(note));
  }
}

}  // namespace qx::shell
