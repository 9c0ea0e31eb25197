/*
 * Computes where the main window's controls go from its outer size and the boxes of the previous
 * run, repeating the arithmetic until the heights have settled.
 */
#include "shell/window/Layout.h"

namespace qx::shell {

MainLayout designedLayout() {
  MainLayout layout;
  layout.programTabs = {0, 32, 741, 537};
  layout.programEdit = {0, 0, 733, 497};
  layout.program = {0, 1, 729, 472};
  layout.previewEdit = {0, 0, 721, 441};
  layout.errorEdit = {4, 568, 593, 129};
  return layout;
}

MainLayout arrangeLayout(int windowWidth, int windowHeight, MainLayout layout) {
  layout.programTabs.width = windowWidth - 16;
  layout.programEdit.width = layout.programTabs.width - 15;
  layout.previewEdit.width = layout.programEdit.width - 8;
  layout.program.width = layout.programEdit.width;
  layout.errorEdit.width = layout.programEdit.width;
  layout.programTabs.height = windowHeight - layout.errorEdit.height - 114;
  // At 816 x 781 the first run gives 497 - 10 = 487 from the designed height; the second gives 498
  // - 10 = 488.
  layout.program.height = layout.programEdit.height - 10;
  layout.programEdit.height = layout.programTabs.height - 40;
  layout.previewEdit.height = layout.program.height - 30;
  layout.errorEdit.top = layout.programTabs.height + 37;
  return layout;
}

MainLayout resizeLayout(int windowWidth, int windowHeight, const MainLayout& layout) {
  MainLayout result = layout;
  // For one window size the boxes settle in the second run, and the third leaves them unchanged.
  for (int event = 0; event < 3; ++event) {
    result = arrangeLayout(windowWidth, windowHeight, result);
  }
  return result;
}

}  // namespace qx::shell
