#pragma once

// The check routine of every command: validate the values and write the device record.

#include <cstdint>

#include "compiler/Model.h"

namespace qx {

// Takes the next device record of the command's module and writes its address and id.
// Returns the record index, or the refusal code (56 bad address, 51 module full) as a negative.
int BeginRecord(CComp& comp, const SCommadn& command, std::uint8_t id);

std::uint8_t checkStepDivision(CComp& comp, SCommadn& command, std::uint8_t id);
std::uint8_t checkFloatValue(CComp& comp, SCommadn& command, std::uint8_t id);
std::uint8_t checkNoParameters(CComp& comp, SCommadn& command, std::uint8_t id);
std::uint8_t checkSetOut(CComp& comp, SCommadn& command, std::uint8_t id);
std::uint8_t checkSetVal(CComp& comp, SCommadn& command, std::uint8_t id);
std::uint8_t checkVariable(CComp& comp, SCommadn& command, std::uint8_t id);
std::uint8_t checkLabel(CComp& comp, SCommadn& command, std::uint8_t id);
std::uint8_t checkJump(CComp& comp, SCommadn& command, std::uint8_t id);
std::uint8_t checkJumpInput(CComp& comp, SCommadn& command, std::uint8_t id);
std::uint8_t checkJumpVal(CComp& comp, SCommadn& command, std::uint8_t id);
std::uint8_t checkWaitTime(CComp& comp, SCommadn& command, std::uint8_t id);
std::uint8_t checkMessage(CComp& comp, SCommadn& command, std::uint8_t id);
std::uint8_t checkWaitInput(CComp& comp, SCommadn& command, std::uint8_t id);
std::uint8_t checkInterrupt(CComp& comp, SCommadn& command, std::uint8_t id);
std::uint8_t checkPower(CComp& comp, SCommadn& command, std::uint8_t id);
std::uint8_t checkJumpMsg(CComp& comp, SCommadn& command, std::uint8_t id);
std::uint8_t checkInterruptNumber(CComp& comp, SCommadn& command, std::uint8_t id);

}  // namespace qx
