/*
 * Converts between module bytes and the text kept under one config key; an absent key yields
 * nothing, without any parsing being tried.
 */
#include "settings/SimulatedModules.h"

namespace qx::settings {

std::optional<std::vector<std::uint8_t>> readSimulatedModules(const ConfigFile& file) {
  const std::optional<std::string> text = file.readValue(kSimulatedModulesKey);
  if (!text) return std::nullopt;
  return parseModuleList(*text);
}

WriteResult writeSimulatedModules(const ConfigFile& file, std::span<const std::uint8_t> modules) {
  return file.writeValue(kSimulatedModulesKey, moduleListText(modules));
}

}  // namespace qx::settings
