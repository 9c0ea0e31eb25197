#pragma once

// The modules last chosen in "Simulated modules...", kept in config.ini under a key of its own
// that is written only when a choice is made.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ConfigFile.h"

namespace qx::settings {

inline constexpr std::string_view kSimulatedModulesKey = "SimModules";

// "0,3,12": addresses 0 to 15, ascending, each once. Nothing for any other text, empty included.
std::optional<std::vector<std::uint8_t>> parseModuleList(std::string_view text);
std::string moduleListText(std::span<const std::uint8_t> modules);

// The stored choice; nothing when the key is absent or its value is no module list.
std::optional<std::vector<std::uint8_t>> readSimulatedModules(const ConfigFile& file);
WriteResult writeSimulatedModules(const ConfigFile& file, std::span<const std::uint8_t> modules);

}  // namespace qx::settings
