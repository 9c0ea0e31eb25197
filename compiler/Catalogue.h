#pragma once

// The 32 commands of the language. The compiler, the listings and the editor's help all read
// this one table; the row index is the command id written into byte 1 of a device record.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "compiler/Model.h"

namespace qx {

// Validates a command whose signature matched and writes its device record.
// Returns CompileCode::CommandAccepted (55) or an error code.
using CheckRoutine = CompileCode (*)(CompiledProgram& comp, StoredCommand& command,
                                     std::uint8_t id);

struct CatalogueRow {
  std::string_view name;
  std::uint8_t paramCount;
  std::string_view signature;  // one letter per parameter: i, f or s
  CheckRoutine check;
};

inline constexpr int kCommandKinds = 32;

const std::array<CatalogueRow, kCommandKinds>& commandCatalogue();

// Row index of the command named exactly `name`.
std::optional<std::uint8_t> findCommand(std::string_view name);

// Command ids with a target label in bytes 7..10.
inline constexpr bool hasTargetLabel(std::uint8_t id) {
  return id == 16 || id == 17 || id == 18 || id == 23 || id == 24 || id == 27;
}

}  // namespace qx
