#include "shell/simulation/ModuleTable.h"

#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>

#include "runtime/Run.h"
#include "runtime/RunText.h"

namespace qx::shell {

namespace {

QString onOff(std::uint8_t state) {
  return state == 1 ? QStringLiteral("on") : QStringLiteral("off");
}

QString seconds(runtime::Microseconds time) {
  return QString::fromStdString(runtime::fixedText(static_cast<double>(time) / 1e6, 3));
}

}  // namespace

ModuleTable::ModuleTable(QWidget* parent) : QTableWidget(0, ColumnCount, parent) {
  setObjectName(QStringLiteral("ModuleTable"));
  setHorizontalHeaderLabels({tr("Module"), tr("State"), tr("Position [units]"),
                             tr("Speed [units/s]"), tr("Output 1"), tr("Output 2"), tr("Input 1"),
                             tr("Input 2"), tr("Memory")});
  verticalHeader()->hide();
  // Rows as high as the text: sixteen modules fit beside the plot and the events.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Widths fitted once a reset: fitting them on every change measures every cell each time.
  horizontalHeader()->setSectionResizeMode(StateColumn, QHeaderView::Stretch);
  // The memory as wide as its texts: sixteen cells are quick to measure.
  horizontalHeader()->setSectionResizeMode(MemoryColumn, QHeaderView::ResizeToContents);
  setToolTip(tr("Click an input to switch it"));
  connect(this, &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (row < 0 || row >= static_cast<int>(m_modules.size())) return;
    if (column != Input1Column && column != Input2Column) return;
    emit inputClicked(m_modules[static_cast<std::size_t>(row)], column == Input1Column ? 1 : 2);
  });
}

void ModuleTable::reset(const runtime::Run& run) {
  m_modules = run.modules();
  setRowCount(static_cast<int>(m_modules.size()));
  showRun(run);
  // Sized to their texts, all but the state, which takes what is left of the width: sizing it
  // too would fix its width and leave the table narrower than its place.
  for (int column = 0; column < ColumnCount; ++column) {
    if (column != StateColumn) resizeColumnToContents(column);
  }
  // Positions and speeds grow as the run goes on: room for the longest the axis reaches.
  const int numberWidth = fontMetrics().horizontalAdvance(QStringLiteral("-000000.000")) + 12;
  for (const int column : {PositionColumn, SpeedColumn}) {
    setColumnWidth(column, std::max(columnWidth(column), numberWidth));
  }
}

int ModuleTable::heightForAllRows() const {
  int height = horizontalHeader()->sizeHint().height() + 2 * frameWidth();
  for (int row = 0; row < rowCount(); ++row) height += rowHeight(row);
  // The scroll bar a narrow window adds under the columns.
  if (horizontalHeader()->length() > viewport()->width()) {
    height += horizontalScrollBar()->sizeHint().height();
  }
  return height;
}

void ModuleTable::setText(int row, int column, const QString& text) {
  QTableWidgetItem* cell = item(row, column);
  if (!cell) {
    cell = new QTableWidgetItem;
    setItem(row, column, cell);
  }
  if (cell->text() != text) cell->setText(text);
}

void ModuleTable::showRun(const runtime::Run& run) {
  for (std::size_t row = 0; row < m_modules.size(); ++row) {
    const int module = m_modules[row];
    const runtime::ModuleStatus status = run.status(module);
    const int r = static_cast<int>(row);
    QString state = QString::fromStdString(runtime::stateText(status.state));
    const std::string activity = runtime::activityText(status);
    if (status.state != runtime::ProgramState::Empty && !activity.empty()) {
      state += QStringLiteral(", ") + QString::fromStdString(activity);
    }
    if (status.state == runtime::ProgramState::Running &&
        status.activity != runtime::Activity::Ready) {
      state += tr(" since %1 s").arg(seconds(run.waitingSince(module)));
    }
    setText(r, ModuleColumn, QString::number(module));
    setText(r, StateColumn, state);
    setText(r, PositionColumn, QString::fromStdString(runtime::fixedText(status.position, 3)));
    setText(r, SpeedColumn, QString::fromStdString(runtime::fixedText(status.speed, 3)));
    setText(r, Output1Column, onOff(status.outputs[0]));
    setText(r, Output2Column, onOff(status.outputs[1]));
    setText(r, Input1Column, onOff(status.inputs[0]));
    setText(r, Input2Column, onOff(status.inputs[1]));
    QStringList memory;
    for (std::size_t i = 0; i < status.memory.size(); ++i) {
      if (status.memory[i] != 0)
        memory << QStringLiteral("mem_%1 = %2").arg(i).arg(status.memory[i]);
    }
    setText(r, MemoryColumn, memory.join(QStringLiteral(", ")));
  }
}

}  // namespace qx::shell
