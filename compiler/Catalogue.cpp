#include "compiler/Catalogue.h"

#include "compiler/Checks.h"

namespace qx {

namespace {

constexpr std::array<CatalogueRow, kCommandKinds> kCatalogue{{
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

constexpr bool rowsAreComplete() {
  for (const auto& row : kCatalogue) {
    if (row.name.empty()) return false;
    if (row.signature.size() != row.paramCount || row.paramCount < 1 || row.paramCount > 4) {
      return false;
    }
    // The first parameter of every command is the module address.
    if (row.signature[0] != 'i') return false;
  }
  return true;
}
static_assert(rowsAreComplete());

constexpr bool namesAreUnique() {
  for (std::size_t a = 0; a < kCatalogue.size(); ++a) {
    for (std::size_t b = a + 1; b < kCatalogue.size(); ++b) {
      if (kCatalogue[a].name == kCatalogue[b].name) return false;
    }
  }
  return true;
}
static_assert(namesAreUnique());

}  // namespace

const std::array<CatalogueRow, kCommandKinds>& commandCatalogue() { return kCatalogue; }

std::optional<std::uint8_t> findCommand(std::string_view name) {
  for (std::size_t id = 0; id < kCatalogue.size(); ++id) {
    if (kCatalogue[id].name == name) return static_cast<std::uint8_t>(id);
  }
  return std::nullopt;
}

}  // namespace qx
