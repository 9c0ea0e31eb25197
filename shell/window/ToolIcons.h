#pragma once

// The pictures of the tool buttons and menu items, drawn as vectors at whatever size and pixel
// density they are shown, so they stay sharp on a high-density screen.

#include <QIcon>

namespace qx::shell {

enum class ToolPicture {
  New,
  Open,
  Save,
  SaveAs,
  Print,
  Undo,
  Redo,
  Compile,
  Simulate,
  Program,
  Run,
  Pause,
  Stop,
  Connect,
  Disconnect,
  Search,
  ChangeAddress,
  Help,
  MoveLeft,
  MoveRight,
  Home,
  Application,
};

QIcon toolIcon(ToolPicture picture);

}  // namespace qx::shell
