// The frames of plot_bench drawn with Qt Charts instead of QCustomPlot: the measurement that
// chose QCustomPlot for the plot writer. 16 curves of 100 000 points into 1200 x 700, offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>
#include <QGraphicsScene>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <cmath>

namespace {

// Builds one chart with all its curves and times how long a changed time range takes to reach an
// image. Chart sets up the scene, axes and series once, outside the timed loop; frame then shifts
// the time axis, delivers the pending events and paints the scene. The two benchmarks differ only
// in the range they pass.
constexpr int kCurves = 16;
constexpr int kPoints = 100000;

// The scene owns the chart once it is added, and the chart owns the axes and series added to it,
// so the raw pointers need no delete.
struct Chart {
  QGraphicsScene scene;
  QChart* chart = new QChart();
  QValueAxis* time = new QValueAxis();
  QValueAxis* position = new QValueAxis();

  Chart() {
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setGeometry(0, 0, 1200, 700);
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(position, Qt::AlignLeft);
    for (int curve = 0; curve < kCurves; ++curve) {
      QVector<QPointF> points;
      points.reserve(kPoints);
      for (int i = 0; i < kPoints; ++i) {
        const double t = i * 0.01;
        points.append(QPointF(t, 100.0 * std::sin(t * 0.05 + curve) + curve * 20.0));
      }
      auto* series = new QLineSeries();
      series->setName(QString("module %1").arg(curve));
      series->replace(points);
      chart->addSeries(series);
      series->attachAxis(time);
      series->attachAxis(position);
    }
    // Curve 0 reaches down to -100 and curve 15 up to 15 * 20 + 100 = 400, so all of them fit.
    position->setRange(-150.0, 450.0);
    scene.addItem(chart);
  }
};

void frame(benchmark::State& state, double from, double to) {
  Chart chart;
  QImage image(1200, 700, QImage::Format_ARGB32_Premultiplied);
  bool toggle = false;
  for (auto _ : state) {
    // Moving by 1.0 each time keeps a frame from being drawn with an unchanged range.
    chart.time->setRange(from + (toggle ? 1.0 : 0.0), to + (toggle ? 1.0 : 0.0));
    toggle = !toggle;
    // No event loop runs here, so events posted by the range change are delivered by hand before
    // painting.
    QCoreApplication::sendPostedEvents();
    image.fill(Qt::white);
    QPainter painter(&image);
    chart.scene.render(&painter, QRectF(0, 0, 1200, 700), QRectF(0, 0, 1200, 700));
  }
}

void BM_QtChartsFrameWhole(benchmark::State& state) { frame(state, 0.0, 1000.0); }
BENCHMARK(BM_QtChartsFrameWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QtChartsFrameZoomed(benchmark::State& state) { frame(state, 400.0, 410.0); }
BENCHMARK(BM_QtChartsFrameZoomed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
