#pragma once

// What the settings ask of the editor when it starts, run in their fixed order.

#include <QString>

#include "settings/Options.h"

namespace qx::shell {

class StartupActions {
 public:
  virtual ~StartupActions() = default;

  // AutoLoad is ticked and AutoLoadFile names an existing file: load it as the program.
  virtual void loadProgram(const QString& path) = 0;
  // AutoSave is ticked: arm the auto-save timer with this interval and start it.
  virtual void startAutoSaveTimer(int intervalMs) = 0;
  // Always: the program editor's right-edge marker column.
  virtual void setRightEdgeColumn(int column) = 0;
  // AutoConnect is ticked: run the Connect command.
  virtual void connectLink() = 0;
};

// Calls the actions in the order declared, each only when its condition holds.
void runStartupActions(const settings::Options& options, StartupActions& actions);

}  // namespace qx::shell
