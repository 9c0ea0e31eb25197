#pragma once

// The modules a simulation runs, as the window names them in its texts.

#include <QString>
#include <cstdint>
#include <vector>

namespace qx::shell {

// "0-3, 5, 7": the modules in ascending order, runs of three or more as a range.
[[nodiscard]] QString moduleListText(const std::vector<std::uint8_t>& modules);

}  // namespace qx::shell
