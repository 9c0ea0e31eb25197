#pragma once

// The check routine of every command: validate the values and write the device record.

#include <cstdint>

#include "compiler/Model.h"

namespace qx {

// Takes the next device record of the command's module and writes its address and id.
// Returns the record index, or the refusal code (56 bad address, 51 module full) as a negative.
int beginRecord(CompiledProgram& comp, const StoredCommand& command, std::uint8_t id);

std::uint8_t checkStepDivision(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);
std::uint8_t checkFloatValue(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);
std::uint8_t checkNoParameters(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);
std::uint8_t checkSetOut(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);
std::uint8_t checkSetVal(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);
std::uint8_t checkVariable(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);
std::uint8_t checkLabel(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);
std::uint8_t checkJump(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);
std::uint8_t checkJumpInput(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);
std::uint8_t checkJumpVal(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);
std::uint8_t checkWaitTime(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);
std::uint8_t checkMessage(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);
std::uint8_t checkWaitInput(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);
std::uint8_t checkInterrupt(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);
std::uint8_t checkPower(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);
std::uint8_t checkJumpMsg(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);
std::uint8_t checkInterruptNumber(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);

}  // namespace qx
