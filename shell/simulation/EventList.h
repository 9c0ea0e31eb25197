#pragma once

// The events of a run as the rows of `qx try`'s timeline, shown as they come: warnings and
// stalls stand out.

#include <QAbstractListModel>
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

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const std::deque<runtime::Event>* m_events = nullptr;
  int m_shown = 0;
};

}  // namespace qx::shell
