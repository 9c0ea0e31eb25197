#pragma once

// The keys a desktop user reaches a menu bar with: Alt pressed and released alone puts the bar
// into keyboard mode (its first menu marked, arrows walk the menus, Enter or Down opens one),
// and F10 opens the first menu. Alt+letter comes with the `&` mnemonics of the menu captions.

class QMenuBar;

namespace qx::shell {

void enableMenuKeys(QMenuBar& bar);

}  // namespace qx::shell
