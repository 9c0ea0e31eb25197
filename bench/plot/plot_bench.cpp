// The editor's simulation window must draw 16 curves of 100 000 points, zoomed, in under
// 100 ms a frame: one frame of the plot writer (QCustomPlot), offscreen, into an image of
// 1200 x 700, with the whole time range shown and zoomed in on a hundredth of it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cmath>

#include "plot/AxisPlot.h"

namespace {

constexpr int kCurves = 16;
constexpr int kPoints = 100000;

qx::plot::AxisPlotData sixteenCurves() {
  qx::plot::AxisPlotData data;
  for (int curve = 0; curve < kCurves; ++curve) {
    qx::plot::Curve c{QString("module %1").arg(curve), {}};
    c.points.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
      const double time = i * 0.01;
      c.points.append(QPointF(time, 100.0 * std::sin(time * 0.05 + curve) + curve * 20.0));
    }
    data.curves.push_back(std::move(c));
  }
  return data;
}

void frame(benchmark::State& state, const QRectF& window) {
  const QSize size(1200, 700);
  qx::plot::AxisPlot plot(sixteenCurves(), size);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  bool toggle = false;
  for (auto _ : state) {
    // A new window each frame, as a user zooming or scrolling gives.
    plot.zoom(window.isEmpty() ? window : window.translated(toggle ? 1.0 : 0.0, 0.0));
    toggle = !toggle;
    image.fill(Qt::white);
    plot.render(image);
  }
}

void BM_PlotFrameWhole(benchmark::State& state) { frame(state, {}); }
BENCHMARK(BM_PlotFrameWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlotFrameZoomed(benchmark::State& state) {
  frame(state, QRectF(QPointF(400.0, -150.0), QPointF(410.0, 450.0)));
}
BENCHMARK(BM_PlotFrameZoomed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlotBuild(benchmark::State& state) {
  const auto data = sixteenCurves();
  for (auto _ : state) {
    qx::plot::AxisPlot plot(data, qx::plot::kPictureSize);
    benchmark::DoNotOptimize(&plot);
  }
}
BENCHMARK(BM_PlotBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
