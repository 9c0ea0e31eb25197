#include "shell/options/FieldEnterKey.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>

namespace qx::shell {
namespace {

// Sees the key after the box's line edit has finished the text and let it pass on.
class EnterStop : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void keepEnterInField(QComboBox& field) { field.installEventFilter(new EnterStop(&field)); }

}  // namespace qx::shell
