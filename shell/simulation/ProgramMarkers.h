#pragma once

// What the simulation shows in the program editor without touching its text: a marker on each
// module's current line (the modules in the margin's tool tip) and the breakpoints, set and
// cleared by a click in the symbol margin.

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <set>

#include "compiler/Model.h"

class QsciScintilla;

namespace qx::shell {

class ProgramMarkers final : public QObject {
  Q_OBJECT

 public:
  // Marker numbers of their own, apart from the compile's error marks. The margin draws higher
  // numbers over lower ones: the arrow over the breakpoint's dot, so that both show.
  static constexpr int kBreakpointMarker = 20;
  static constexpr int kCurrentLineMarker = 21;
  static constexpr int kSymbolMargin = 1;

  explicit ProgramMarkers(QsciScintilla* editor, QObject* parent = nullptr);
  ~ProgramMarkers() override;

  // Line (1-based) of each module, 0 for none.
  void showLines(const std::array<std::int32_t, kModuleCount>& lines);
  void clearLines();
  // "module 0, module 1" for the modules on `line` (1-based); empty when none.
  [[nodiscard]] QString tipAt(int line) const;

  // Sets a breakpoint on a command line or clears the one there; false for any other line.
  bool toggleBreakpoint(int line);
  [[nodiscard]] const std::set<std::int32_t>& breakpoints() const { return m_breakpoints; }

 signals:
  void breakpointsChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  [[nodiscard]] bool isCommandLine(int line) const;

  // The editor may go first when the main window deletes its children.
  QPointer<QsciScintilla> m_editor;
  std::array<std::int32_t, kModuleCount> m_lines{};
  std::set<std::int32_t> m_breakpoints;
};

}  // namespace qx::shell
