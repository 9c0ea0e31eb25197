#pragma once

// The 32 commands of the language. The compiler, the listings and the editor's help all read
// this one table; the row index is the command id written into byte 1 of a device record.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "compiler/Checks.h"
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

// The one table of the commands: a row's index is its command id, which the runtime's opcodes
// take from here by name.
inline constexpr std::array<CatalogueRow, kCommandKinds> kCatalogue{{
    {"CfgDriver", 2, "ii", checkStepDivision},
    {"SetVmin", 2, "if", checkFloatValue},
    {"SetVmax", 2, "if", checkFloatValue},
    {"SetAmax", 2, "if", checkFloatValue},
    {"MotorEnable", 1, "i", checkNoParameters},
    {"MotorDisable", 1, "i", checkNoParameters},
    {"SetVdest", 2, "if", checkFloatValue},
    {"SetXdest", 2, "if", checkFloatValue},
    {"GoHome", 2, "if", checkFloatValue},
    {"Brake", 1, "i", checkNoParameters},
    {"Stop", 1, "i", checkNoParameters},
    {"SetOut", 3, "iis", checkSetOut},
    {"SetVal", 3, "isi", checkSetVal},
    {"IncVal", 2, "is", checkVariable},
    {"DecVal", 2, "is", checkVariable},
    {"Label", 2, "is", checkLabel},
    {"Jump", 2, "is", checkJump},
    {"JumpInput", 4, "isis", checkJumpInput},
    {"JumpVal", 4, "issi", checkJumpVal},
    {"WaitTime", 2, "ii", checkWaitTime},
    {"WaitMsg", 2, "is", checkMessage},
    {"WaitInput", 3, "iis", checkWaitInput},
    {"SendMsg", 2, "is", checkMessage},
    {"JumpNotVal", 4, "issi", checkJumpVal},
    {"Interrupt", 4, "isis", checkInterrupt},
    {"CfgPower", 2, "ii", checkPower},
    {"End", 1, "i", checkNoParameters},
    {"JumpMsg", 3, "iss", checkJumpMsg},
    {"SetXmove", 2, "if", checkFloatValue},
    {"Return", 1, "i", checkNoParameters},
    {"IntEnable", 2, "ii", checkInterruptNumber},
    {"IntDisable", 2, "ii", checkInterruptNumber},
}};

const std::array<CatalogueRow, kCommandKinds>& commandCatalogue();

// Row index of the command named exactly `name`.
constexpr std::optional<std::uint8_t> findCommand(std::string_view name) {
  for (std::size_t id = 0; id < kCatalogue.size(); ++id) {
    if (kCatalogue[id].name == name) return static_cast<std::uint8_t>(id);
  }
  return std::nullopt;
}

// The id of a command named at compile time; a name the catalogue lacks does not compile.
consteval std::uint8_t commandId(std::string_view name) { return findCommand(name).value(); }

// Command ids with a target label in bytes 7..10.
inline constexpr bool hasTargetLabel(std::uint8_t id) {
  return id == commandId("Jump") || id == commandId("JumpInput") || id == commandId("JumpVal") ||
         id == commandId("JumpNotVal") || id == commandId("Interrupt") ||
         id == commandId("JumpMsg");
}

}  // namespace qx
