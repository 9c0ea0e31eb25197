#include "settings/SimulatedModules.h"

#include <charconv>

#include "settings/IniText.h"

namespace qx::settings {

std::optional<std::vector<std::uint8_t>> parseModuleList(std::string_view text) {
  std::vector<std::uint8_t> modules;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (item.empty() || error != std::errc() || end != item.data() + item.size() ||
        value >= kModuleCount || (!modules.empty() && value <= modules.back())) {
      return std::nullopt;
    }
    modules.push_back(static_cast<std::uint8_t>(value));
    if (comma == std::string_view::npos) return modules;
    text.remove_prefix(comma + 1);
  }
}

std::string moduleListText(std::span<const std::uint8_t> modules) {
  std::string text;
  for (const std::uint8_t module : modules) {
    if (!text.empty()) text += ',';
    text += std::to_string(module);
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> readSimulatedModules(const ConfigFile& file) {
  const std::optional<std::string> text = file.readValue(kSimulatedModulesKey);
  if (!text) return std::nullopt;
  return parseModuleList(*text);
}

WriteResult writeSimulatedModules(const ConfigFile& file, std::span<const std::uint8_t> modules) {
  return file.writeValue(kSimulatedModulesKey, moduleListText(modules));
}

}  // namespace qx::settings
