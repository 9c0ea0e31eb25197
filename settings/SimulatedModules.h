#pragma once

// The modules last chosen in "Simulated modules...", kept in config.ini under a key of its own
// that is written only when a choice is made.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "settings/ConfigFile.h"

namespace qx::settings {

// The stored choice; nothing when the key is absent or its value is no module list.
std::optional<std::vector<std::uint8_t>> readSimulatedModules(const ConfigFile& file);
WriteResult writeSimulatedModules(const ConfigFile& file, std::span<const std::uint8_t> modules);

}  // namespace qx::settings
