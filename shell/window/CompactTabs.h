#pragma once

// A tab widget whose tabs are no wider than their captions need, so that the two program
// tabs stay left of the module row and the seventeen preview tabs fit in one row.

#include <QTabWidget>

namespace qx::shell {

class CompactTabs : public QTabWidget {
  Q_OBJECT

 public:
  explicit CompactTabs(QWidget* parent = nullptr);
};

}  // namespace qx::shell
