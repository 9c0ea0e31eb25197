#include "shell/simulation/LivePlot.h"

#include <algorithm>

#include "plot/AxisPlot.h"

namespace qx::shell {

namespace {

// Labels beyond this many would cover the curves; the markers themselves are all drawn.
constexpr int kMostLabels = 200;
constexpr double kFirstSpan = 30.0;
// Names a column of the legend holds before it starts the next one.
constexpr int kLegendRows = 9;

}  // namespace

LivePlot::LivePlot(QWidget* parent) : QCustomPlot(parent) {
  setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  setNoAntialiasingOnDrag(true);
  xAxis->setLabel(tr("time [s]"));
  yAxis->setLabel(tr("position [units]"));
  placeLegendBeside();
  connect(this, &QCustomPlot::mouseDoubleClick, this, [this] { showWholeRun(); });
  reset({});
}

void LivePlot::placeLegendBeside() {
  // Inside the axes sixteen names cover the curves; beside them they cover nothing.
  legend->setVisible(true);
  axisRect()->insetLayout()->take(legend);
  auto* column = new QCPLayoutGrid;
  plotLayout()->addElement(0, 1, column);
  plotLayout()->setColumnStretchFactor(1, 0.001);
  column->addElement(0, 0, legend);
  column->addElement(1, 0, new QCPLayoutElement(this));  // keeps the names at the top
  column->setRowStretchFactor(0, 0.001);
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  legend->setFont(small);
  legend->setIconSize(16, 8);
  legend->setRowSpacing(0);
  legend->setFillOrder(QCPLayoutGrid::foRowsFirst);
  legend->setWrap(kLegendRows);
  legend->setMargins(QMargins(4, 2, 4, 2));
}

void LivePlot::showWholeRun() {
  xAxis->setRange(0.0, std::max(m_shownUpTo, kFirstSpan));
  fitPositions();
  replot(rpQueuedReplot);
}

void LivePlot::fitPositions() {
  const double margin = std::max(1.0, (m_high - m_low) * 0.05);
  yAxis->setRange(m_low - margin, m_high + margin);
}

void LivePlot::reset(const QStringList& curveNames) {
  clearGraphs();
  clearItems();
  m_labels = 0;
  m_low = 0.0;
  m_high = 0.0;
  m_shownUpTo = 0.0;
  for (int i = 0; i < curveNames.size(); ++i) {
    QCPGraph* graph = addGraph();
    graph->setName(curveNames[i]);
    // A wide pen over a dense curve costs seconds a frame; one pixel stays well under 100 ms.
    graph->setPen(QPen(plot::curveColour(i), 1));
    graph->setAdaptiveSampling(true);
  }
  m_messages = addGraph();
  m_messages->setName(tr("messages"));
  m_messages->setLineStyle(QCPGraph::lsNone);
  m_messages->setScatterStyle(
      QCPScatterStyle(QCPScatterStyle::ssDiamond, Qt::black, Qt::yellow, 8));
  xAxis->setRange(0.0, kFirstSpan);
  yAxis->setRange(-1.0, 1.0);
  replot(rpQueuedReplot);
}

void LivePlot::appendPoints(int curve, const QVector<double>& times,
                            const QVector<double>& positions) {
  if (positions.isEmpty()) return;
  // One point at a time appends in amortised constant time; QCustomPlot's range add merges the
  // new points with all the old ones, which grows with the run.
  QCPGraphDataContainer& data = *graph(curve)->data();
  for (qsizetype i = 0; i < positions.size(); ++i) data.add(QCPGraphData(times[i], positions[i]));
  const auto [low, high] = std::minmax_element(positions.begin(), positions.end());
  m_low = std::min(m_low, *low);
  m_high = std::max(m_high, *high);
}

void LivePlot::addMessage(double time, double position, const QString& text) {
  m_messages->addData(time, position);
  if (m_labels >= kMostLabels) return;
  ++m_labels;
  auto* label = new QCPItemText(this);
  label->position->setCoords(time, position);
  label->setPositionAlignment(Qt::AlignBottom | Qt::AlignHCenter);
  label->setText(text);
  label->setClipToAxisRect(true);
}

void LivePlot::follow(double time) {
  // Following only while the view reaches the live end lets the user pan back and stay there.
  const QCPRange shown = xAxis->range();
  if (shown.upper >= m_shownUpTo - 1e-9 && time > shown.upper) {
    xAxis->setRange(time - shown.size(), time);
  }
  if (shown.upper >= m_shownUpTo - 1e-9) fitPositions();
  m_shownUpTo = std::max(m_shownUpTo, time);
  replot(rpQueuedReplot);
}

int LivePlot::pointCount(int curve) const { return graph(curve)->dataCount(); }

}  // namespace qx::shell
