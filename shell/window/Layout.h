#pragma once

// The main window's resize arithmetic, free of widgets so that it can be checked by itself.
// Sizes are those of the window as designed: its outer size, frame and menu bar included.

namespace qx::shell {

struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const Box&, const Box&) = default;
};

// The controls that follow the window's size. `previewEdit` stands for `qx0edit` … `qx15edit`
// and `const_val`, which share one size.
struct MainLayout {
  Box programTabs;  // `ProgramTabs`, in the client area
  Box programEdit;  // `ProgramEdit`, on its page
  Box program;      // `Program`, on its page
  Box previewEdit;  // on the pages of `Program`
  Box errorEdit;    // `ErrorEdit`, in the client area

  friend bool operator==(const MainLayout&, const MainLayout&) = default;
};

inline constexpr int kDesignedWidth = 816;
inline constexpr int kDesignedHeight = 781;
inline constexpr int kMinimumWidth = 750;
inline constexpr int kMinimumHeight = 700;

// What the designed outer size holds beside the client area: the frame's two sides, and
// caption, menu bar and lower frame edge.
inline constexpr int kFrameWidth = 16;
inline constexpr int kFrameHeight = 54;

// The controls as placed in the designer, before the first resize.
MainLayout designedLayout();

// One run of the resize arithmetic for an outer window size. Each step reads the values left
// by the steps before it, so `Program`'s height follows the editor height of the previous run;
// the window runs it three times per resize, once for each of the resize events it stands for.
MainLayout arrangeLayout(int windowWidth, int windowHeight, MainLayout layout);

// Three runs, as one resize of the window makes.
MainLayout resizeLayout(int windowWidth, int windowHeight, const MainLayout& layout);

}  // namespace qx::shell
