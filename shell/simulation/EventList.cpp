/*
 * Shows a growing deque of events through a list model and copies the selected rows as text. The
 * model holds a pointer to the deque, not a copy, and m_shown counts the rows its views have been
 * told of; events beyond it stay hidden until update() announces them. The deque must therefore
 * stay alive until reset() is given another one or null.
 */
#include "shell/simulation/EventList.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QColor>
#include <QKeyEvent>
#include <algorithm>

namespace qx::shell {

void EventList::reset(const std::deque<runtime::Event>* events) {
  beginResetModel();
  m_events = events;
  m_shown = 0;
  m_notes.clear();
  endResetModel();
}

void EventList::update() {
  if (!m_events) return;
  const int count = static_cast<int>(m_events->size());
  if (count == m_shown) return;
  // With 5 rows shown and 8 events, rows 5 to 7 are inserted; both bounds are inclusive, so an
  // unchanged count has to return before this.
  beginInsertRows({}, m_shown, count - 1);
  m_shown = count;
  endInsertRows();
}

void EventList::setNote(int row, const QString& note) {
  // A note may come before its row is shown: it is kept for later, and views are told only of rows
  // they already know.
  m_notes.insert(row, note);
  if (row >= m_shown) return;
  const QModelIndex changed = index(row, 0);
  emit dataChanged(changed, changed, {Qt::ToolTipRole});
}

int EventList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_shown; }

QVariant EventList::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_shown) return {};
  const runtime::Event& event = (*m_events)[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(runtime::timelineLine(event));
    case Qt::ToolTipRole: {
      const auto note = m_notes.constFind(index.row());
      return note != m_notes.constEnd() ? *note
                                        : QString::fromStdString(runtime::timelineLine(event));
    }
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

EventView::EventView(QWidget* parent) : QListView(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* copy = new QAction(tr("Copy"), this);
  copy->setShortcut(QKeySequence::Copy);
  // Active only while the view itself has the focus, so the copy key keeps its meaning in other
  // widgets.
  copy->setShortcutContext(Qt::WidgetShortcut);
  connect(copy, &QAction::triggered, this, &EventView::copySelectedRows);
  addAction(copy);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void EventView::copySelectedRows() {
  QModelIndexList rows = selectionModel()->selectedRows();
  if (rows.isEmpty()) return;
  // The selection model promises no order; rows selected from the bottom up could come out
  // reversed.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QString text;
  for (const QModelIndex& row : rows) text += row.data().toString() + u'\n';
  QApplication::clipboard()->setText(text);
}

void EventView::keyPressEvent(QKeyEvent* event) {
  // The view's own copy takes the current row alone.
  if (event == QKeySequence::Copy) {
    copySelectedRows();
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

}  // namespace qx::shell
