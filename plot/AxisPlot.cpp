/*
 * Builds a hidden chart widget once from the plot data and then draws it on demand. The
 * constructor fills one graph per curve and one per message text, while measuring the points to
 * fix the whole view that an empty zoom window returns to. Zooming only changes the axis ranges,
 * which the chart keeps, so rendering and writing both show the window last set. Writing picks the
 * format by the file name, draws into memory and touches the disk only once the drawing has
 * succeeded.
 */
#include "plot/AxisPlot.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#ifdef QX_PLOT_SVG
#include <QSvgGenerator>
#endif
#include <algorithm>

namespace qx::plot {

namespace {

// Sixteen curves that a reader tells apart.
const QColor kColours[] = {
    QColor(31, 119, 180),  QColor(255, 127, 14), QColor(44, 160, 44),   QColor(214, 39, 40),
    QColor(148, 103, 189), QColor(140, 86, 75),  QColor(227, 119, 194), QColor(127, 127, 127),
    QColor(188, 189, 34),  QColor(23, 190, 207), QColor(0, 0, 128),     QColor(128, 0, 0),
    QColor(0, 128, 128),   QColor(128, 128, 0),  QColor(255, 0, 255),   QColor(0, 0, 0)};

}  // namespace

// The index wraps around the palette, so 16 gets the colour of 0 again.
QColor curveColour(int index) {
  return kColours[static_cast<std::size_t>(index) % std::size(kColours)];
}

AxisPlot::AxisPlot(const AxisPlotData& data, QSize size)
    : m_plot(std::make_unique<QCustomPlot>()), m_size(size), m_title(data.title) {
  m_plot->resize(size);
  // The new row moves the axes down and frees cell (0, 0) for the title; the layout takes
  // ownership of the element.
  m_plot->plotLayout()->insertRow(0);
  m_plot->plotLayout()->addElement(0, 0, new QCPTextElement(m_plot.get(), data.title));
  m_plot->xAxis->setLabel("time [s]");
  m_plot->yAxis->setLabel("position");
  m_plot->legend->setVisible(true);
  double low = 0.0;
  double high = 0.0;
  double last = 0.0;
  bool first = true;
  const auto extend = [&](const QPointF& point) {
    // The first point sets both bounds, so positions between 50 and 60 are not stretched down to
    // 0; time keeps its start at 0.
    if (first) low = high = point.y();
    low = std::min(low, point.y());
    high = std::max(high, point.y());
    last = std::max(last, point.x());
    first = false;
  };
  int colour = 0;
  for (const Curve& curve : data.curves) {
    QVector<double> times;
    QVector<double> positions;
    times.reserve(curve.points.size());
    positions.reserve(curve.points.size());
    for (const QPointF& point : curve.points) {
      times.append(point.x());
      positions.append(point.y());
      extend(point);
    }
    QCPGraph* graph = m_plot->addGraph();
    graph->setName(curve.name);
    graph->setPen(QPen(curveColour(colour++)));  // a thin pen: wider ones cost ten times more
    // `true` promises times already sorted, so QCustomPlot skips its own sorting; points out of
    // time order would break its lookups.
    graph->setData(times, positions, true);
  }
  // One marker graph per message text, so that the legend names them.
  QMap<QString, QCPGraph*> markers;
  for (const Marker& marker : data.markers) {
    // A reference into the map: a new text gets a null entry, which the assignment below fills, so
    // a second "GO" finds the same graph.
    QCPGraph*& graph = markers[marker.text];
    if (!graph) {
      graph = m_plot->addGraph();
      graph->setName("message " + marker.text);
      graph->setLineStyle(QCPGraph::lsNone);
      // Counting goes on from the curves: after three of them the first message text takes colour
      // 3.
      const QColor shade = curveColour(colour++);
      graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, shade, shade, 8));
    }
    graph->addData(marker.point.x(), marker.point.y());
    extend(marker.point);
  }
  // Positions from 0 to 100 are shown from -5 to 105; with no spread at all, a margin of 1 keeps
  // the axis range from being empty.
  const double margin = high > low ? (high - low) * 0.05 : 1.0;
  // The rectangle's top holds the lower position, which is how zoom() reads it.
  m_whole = QRectF(QPointF(0.0, low - margin), QPointF(last > 0.0 ? last : 1.0, high + margin));
  zoom({});
}

AxisPlot::~AxisPlot() = default;

void AxisPlot::zoom(const QRectF& window) {
  const QRectF shown = window.isEmpty() ? m_whole : window;
  m_plot->xAxis->setRange(shown.left(), shown.right());
  m_plot->yAxis->setRange(shown.top(), shown.bottom());
}

void AxisPlot::render(QPaintDevice& device) {
  QCPPainter painter(&device);
  painter.setMode(QCPPainter::pmNoCaching);
  // Drawn at the size given on construction, whatever the size of the device.
  m_plot->toPainter(&painter, m_size.width(), m_size.height());
}

AxisPlotData axisPlotDataOf(const runtime::RunPlot& data, const QString& title) {
  AxisPlotData picture;
  picture.title = title;
  for (const runtime::RunPlot::Curve& curve : data.curves) {
    Curve drawn{QStringLiteral("module %1").arg(curve.module), {}};
    drawn.points.reserve(static_cast<qsizetype>(curve.points.size()));
    for (const auto& [time, position] : curve.points) drawn.points.append(QPointF(time, position));
    picture.curves.push_back(std::move(drawn));
  }
  for (const runtime::RunPlot::Mark& mark : data.marks) {
    picture.markers.push_back(
        {QString::fromStdString(mark.text), QPointF(mark.time, mark.position)});
  }
  return picture;
}

const PictureFormats& pictureFormats() {
#ifdef QX_PLOT_SVG
  static const PictureFormats formats{
      {".svg", ".png"}, ".svg or .png", "SVG (FILE.svg) or PNG (FILE.png)", "*.png *.svg"};
#else
  static const PictureFormats formats{
      {".png", ".pdf"}, ".png or .pdf", "PNG (FILE.png) or PDF (FILE.pdf)", "*.png *.pdf"};
#endif
  return formats;
}

bool isPlotFileName(const QString& path) {
  const QStringList& extensions = pictureFormats().extensions;
  return std::any_of(extensions.begin(), extensions.end(), [&](const QString& extension) {
    return path.endsWith(extension, Qt::CaseInsensitive);
  });
}

Result<> AxisPlot::write(const QString& path) {
  const auto endsIn = [&](const char* extension) {
    return path.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
  };
  // PDF and PNG are accepted even where they are not offered; ".svg" passes only where it is
  // offered, so it cannot fall through to the PNG branch.
  if (!isPlotFileName(path) && !endsIn(".pdf") && !endsIn(".png")) {
    return Result<>::failure("the file name must end in " + pictureFormats().names.toStdString());
  }
  // Drawn in memory first, so that the file's own failure is the one reported, with its reason,
  // and the painters never meet a file they cannot open.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (endsIn(".pdf")) {
    // One page of the picture's size, a pixel to a point.
    QPdfWriter writer(&buffer);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(m_size), QPageSize::Point),
                                     QPageLayout::Portrait, QMarginsF()));
    // At 72 dots per inch a device unit is one point, so a 1200 by 700 plot fills its page of 1200
    // by 700 points.
    writer.setResolution(72);
    writer.setTitle(m_title);
    writer.setCreator("qx");
    QCPPainter painter;
    if (!painter.begin(&writer)) return Result<>::failure("cannot be drawn");
    m_plot->toPainter(&painter, m_size.width(), m_size.height());
    // Ending the painter completes the document in the buffer, so it has to come before `bytes` is
    // written out.
    if (!painter.end()) return Result<>::failure("cannot be drawn");
#ifdef QX_PLOT_SVG
  } else if (endsIn(".svg")) {
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(m_size);
    generator.setViewBox(QRectF(0, 0, m_size.width(), m_size.height()));
    generator.setTitle(m_title);
    QCPPainter painter;
    if (!painter.begin(&generator)) return Result<>::failure("cannot be drawn");
    m_plot->toPainter(&painter, m_size.width(), m_size.height());
    if (!painter.end()) return Result<>::failure("cannot be drawn");
#endif
  } else {
    QImage image(m_size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    render(image);
    if (!image.save(&buffer, "PNG")) return Result<>::failure("cannot be drawn");
  }
  QFile file(path);
  // Flushing here brings out an error, such as a full disk, that would otherwise show up only on
  // closing.
  const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                       file.write(bytes) == bytes.size() && file.flush();
  if (!written) {
    return Result<>::failure("cannot be written: " + file.errorString().toStdString());
  }
  file.close();
  return {};
}

}  // namespace qx::plot
