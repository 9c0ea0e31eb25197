#pragma once

// Positions over time while a simulation runs: one curve per module, data added as the run
// advances, the messages marked; zoom and pan with the mouse, a double click shows the whole
// run again. The time axis follows the run while the user looks at its live end.

#include <qcustomplot.h>

#include <QString>
#include <QVector>
#include <vector>

namespace qx::shell {

class LivePlot final : public QCustomPlot {
  Q_OBJECT

 public:
  explicit LivePlot(QWidget* parent = nullptr);

  // Empties the plot and gives it one curve per name.
  void reset(const QStringList& curveNames);
  // Appends to curve `curve`; `times` in seconds, ascending and after what it holds.
  void appendPoints(int curve, const QVector<double>& times, const QVector<double>& positions);
  void addMessage(double time, double position, const QString& text);
  // Moves the time axis so that `time` is in view, keeping the zoom, unless the user looks
  // elsewhere; then redraws on the next paint.
  void follow(double time);
  // Time from 0 to the last sample shown, every position in view; the axis follows from here.
  void showWholeRun();

  [[nodiscard]] int curveCount() const { return graphCount() - 1; }
  [[nodiscard]] int pointCount(int curve) const;

 private:
  void placeLegendBeside();
  void fitPositions();

  QCPGraph* m_messages = nullptr;
  int m_labels = 0;
  double m_low = 0.0;
  double m_high = 0.0;
  double m_shownUpTo = 0.0;
};

}  // namespace qx::shell
