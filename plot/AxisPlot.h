#pragma once

// Positions over time, one curve per module, with the messages marked, drawn with QCustomPlot
// offscreen: into a picture file, or (zoomed) onto any paint device. Needs a QApplication, since
// the plot is a widget that is never shown.

#include <QColor>
#include <QPaintDevice>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <vector>

#include "result/Result.h"
#include "runtime/Run.h"

class QCustomPlot;

namespace qx::plot {

struct Curve {
  QString name;             // "module 0"
  QVector<QPointF> points;  // time in seconds, position; in time order
};

// A message marked where its sender stood when it sent it.
struct Marker {
  QString text;  // "GO"
  QPointF point;
};

struct AxisPlotData {
  QString title;
  std::vector<Curve> curves;
  std::vector<Marker> markers;
};

// The picture of a run's plot data: a curve for each module, its messages marked.
AxisPlotData axisPlotDataOf(const runtime::RunPlot& data, const QString& title);

// The size of a written picture, the same from `qx try --plot` and the Simulation window.
inline constexpr QSize kPictureSize{1200, 700};

// The colour of the curve or message marker `index`, from one palette of sixteen.
QColor curveColour(int index);

class AxisPlot {
 public:
  AxisPlot(const AxisPlotData& data, QSize size);
  ~AxisPlot();
  AxisPlot(const AxisPlot&) = delete;
  AxisPlot& operator=(const AxisPlot&) = delete;

  // Shows only `window` (time across, position up); the whole plot again when it is empty.
  void zoom(const QRectF& window);
  void render(QPaintDevice& device);
  // Writes PNG (".png"), PDF (".pdf") or, where Qt SVG is built in, SVG (".svg"); or says why
  // it could not.
  Result<> write(const QString& path);

 private:
  std::unique_ptr<QCustomPlot> m_plot;
  QRectF m_whole;
  QSize m_size;
  QString m_title;
};

// The picture formats the programs offer: SVG and PNG, or PNG and PDF where Qt SVG is missing
// (the Windows build).
struct PictureFormats {
  QStringList extensions;  // ".svg", ".png"
  QString names;           // ".svg or .png"
  QString help;            // "SVG (FILE.svg) or PNG (FILE.png)"
  QString filter;          // "*.png *.svg", for a file dialog
};
const PictureFormats& pictureFormats();

// Whether the file name ends in an extension of pictureFormats().
bool isPlotFileName(const QString& path);

}  // namespace qx::plot
