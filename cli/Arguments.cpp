#include "cli/Arguments.h"

#include <algorithm>
#include <charconv>

#include "compiler/Model.h"

namespace qx::cli {

std::optional<std::uint32_t> parseNumber(std::string_view text, std::uint32_t min,
                                         std::uint32_t max) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

// "0,3,5-7": addresses 0..15, ranges inclusive; the result is sorted without repeats.
std::optional<std::vector<std::uint8_t>> parseModules(std::string_view text) {
  std::vector<std::uint8_t> modules;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t dash = item.find('-');
    const auto first = parseNumber(item.substr(0, dash), 0, kModuleCount - 1);
    const auto last = dash == std::string_view::npos
                          ? first
                          : parseNumber(item.substr(dash + 1), 0, kModuleCount - 1);
    if (!first || !last || *first > *last) return std::nullopt;
    for (std::uint32_t address = *first; address <= *last; ++address) {
      modules.push_back(static_cast<std::uint8_t>(address));
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  std::sort(modules.begin(), modules.end());
  modules.erase(std::unique(modules.begin(), modules.end()), modules.end());
  return modules;
}

}  // namespace qx::cli
