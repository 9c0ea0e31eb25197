#pragma once

// The events of a run as the rows of `qx try`'s timeline, shown as they come: warnings and
// stalls stand out. The view selects rows and copies them all, in their order.

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <deque>

#include "runtime/Events.h"

namespace qx::shell {

class EventList final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  // The source line of an event, 0 for none: the role a double click reads.
  static constexpr int kLineRole = Qt::UserRole + 1;

  // Points the list at `events` (owned by the run, which may grow it), showing none of them.
  void reset(const std::deque<runtime::Event>* events);
  // Shows the events added since the last call.
  void update();
  // The tool tip of row `row` from now on; a row without one shows its own text.
  void setNote(int row, const QString& note);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const std::deque<runtime::Event>* m_events = nullptr;
  int m_shown = 0;
  QHash<int, QString> m_notes;
};

class EventView final : public QListView {
  Q_OBJECT

 public:
  explicit EventView(QWidget* parent = nullptr);

  // The selected rows' texts, one a line, top to bottom, onto the clipboard.
  void copySelectedRows();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace qx::shell
