#include "shell/window/MenuKeys.h"

#include <QAction>
#include <QKeySequence>
#include <QMenuBar>
#include <QProxyStyle>
#include <QShortcut>

namespace qx::shell {
namespace {

// Fusion and most Linux styles leave Alt alone to the window manager; the menu bar reads this
// hint to take it.
class AltKeyMenuStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_MenuBar_AltKeyNavigation) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

void enableMenuKeys(QMenuBar& bar) {
  auto* style = new AltKeyMenuStyle;
  style->setParent(&bar);
  bar.setStyle(style);

  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), bar.window());
  f10->setObjectName(QStringLiteral("MenuBarKey"));
  QObject::connect(f10, &QShortcut::activated, &bar, [&bar] {
    const QList<QAction*> menus = bar.actions();
    if (!menus.isEmpty()) bar.setActiveAction(menus.first());
  });
}

}  // namespace qx::shell
