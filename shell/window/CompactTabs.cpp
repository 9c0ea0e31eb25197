#include "shell/window/CompactTabs.h"

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QTabBar>

namespace qx::shell {
namespace {

// Narrows the room the style leaves beside a tab's caption.
class CompactTabStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_TabBarTabHSpace) return 12;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

// One style for all tab bars, living as long as the application.
QStyle* compactTabStyle() {
  static QPointer<QStyle> style;
  if (!style) {
    style = new CompactTabStyle;
    style->setParent(qApp);
  }
  return style;
}

}  // namespace

CompactTabs::CompactTabs(QWidget* parent) : QTabWidget(parent) {
  tabBar()->setStyle(compactTabStyle());
}

}  // namespace qx::shell
