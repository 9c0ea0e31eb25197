#pragma once

// The modules of a run, one row each: state and since when it waits, position, speed, outputs,
// inputs and memory variables. A click on an input asks to switch it.

#include <QTableWidget>

namespace qx::runtime {
class Run;
}  // namespace qx::runtime

namespace qx::shell {

class ModuleTable final : public QTableWidget {
  Q_OBJECT

 public:
  enum Column {
    ModuleColumn,
    StateColumn,
    PositionColumn,
    SpeedColumn,
    Output1Column,
    Output2Column,
    Input1Column,
    Input2Column,
    MemoryColumn,
    ColumnCount
  };

  explicit ModuleTable(QWidget* parent = nullptr);

  // One row per module of the run, filled, the columns fitted to their texts.
  void reset(const runtime::Run& run);
  // The rows as the run stands now.
  void showRun(const runtime::Run& run);
  // The height that shows the heading and every row.
  [[nodiscard]] int heightForAllRows() const;

 signals:
  void inputClicked(int module, int input);

 private:
  void setText(int row, int column, const QString& text);

  std::vector<std::uint8_t> m_modules;
};

}  // namespace qx::shell
