#include "shell/simulation/EventList.h"

#include <QBrush>
#include <QColor>

namespace qx::shell {

void EventList::reset(const std::deque<runtime::Event>* events) {
  beginResetModel();
  m_events = events;
  m_shown = 0;
  endResetModel();
}

void EventList::update() {
  if (!m_events) return;
  const int count = static_cast<int>(m_events->size());
  if (count == m_shown) return;
  beginInsertRows({}, m_shown, count - 1);
  m_shown = count;
  endInsertRows();
}

int EventList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_shown; }

QVariant EventList::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_shown) return {};
  const runtime::Event& event = (*m_events)[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(runtime::timelineLine(event));
    case kLineRole:
      return event.line;
    case Qt::BackgroundRole:
      if (event.kind == runtime::EventKind::Stalled) return QBrush(QColor(255, 190, 190));
      if (event.kind == runtime::EventKind::Warning) return QBrush(QColor(255, 230, 170));
      return {};
    case Qt::ForegroundRole:
      if (event.kind == runtime::EventKind::Stalled) return QBrush(QColor(150, 0, 0));
      return {};
    default:
      return {};
  }
}

}  // namespace qx::shell
