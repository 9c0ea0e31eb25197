#pragma once

// A device record decoded once, when a module's records are loaded, so that executing it reads
// plain fields. What runs is exactly what would be downloaded.

#include <cstdint>

#include "compiler/Catalogue.h"
#include "compiler/Model.h"

namespace qx::runtime {

// The command ids of the catalogue, as the modules execute them.
enum class Opcode : std::uint8_t {
  CfgDriver = commandId("CfgDriver"),
  SetVmin = commandId("SetVmin"),
  SetVmax = commandId("SetVmax"),
  SetAmax = commandId("SetAmax"),
  MotorEnable = commandId("MotorEnable"),
  MotorDisable = commandId("MotorDisable"),
  SetVdest = commandId("SetVdest"),
  SetXdest = commandId("SetXdest"),
  GoHome = commandId("GoHome"),
  Brake = commandId("Brake"),
  Stop = commandId("Stop"),
  SetOut = commandId("SetOut"),
  SetVal = commandId("SetVal"),
  IncVal = commandId("IncVal"),
  DecVal = commandId("DecVal"),
  Label = commandId("Label"),
  Jump = commandId("Jump"),
  JumpInput = commandId("JumpInput"),
  JumpVal = commandId("JumpVal"),
  WaitTime = commandId("WaitTime"),
  WaitMsg = commandId("WaitMsg"),
  WaitInput = commandId("WaitInput"),
  SendMsg = commandId("SendMsg"),
  JumpNotVal = commandId("JumpNotVal"),
  Interrupt = commandId("Interrupt"),
  CfgPower = commandId("CfgPower"),
  End = commandId("End"),
  JumpMsg = commandId("JumpMsg"),
  SetXmove = commandId("SetXmove"),
  Return = commandId("Return"),
  IntEnable = commandId("IntEnable"),
  IntDisable = commandId("IntDisable"),
  // A record no module could execute; the program ends there with a warning.
  Invalid = kCommandKinds
};
// A command the catalogue gains needs its opcode above before a module can execute it.
static_assert(kCommandKinds == 32);

// A message of at most four characters, packed so that comparing two is one comparison.
struct MessageText {
  std::uint8_t length = 0;
  std::uint8_t text[4] = {};
  [[nodiscard]] std::uint64_t key() const {
    return static_cast<std::uint64_t>(length) << 32 | static_cast<std::uint64_t>(text[0]) |
           static_cast<std::uint64_t>(text[1]) << 8 | static_cast<std::uint64_t>(text[2]) << 16 |
           static_cast<std::uint64_t>(text[3]) << 24;
  }
};

struct Instruction {
  Opcode opcode = Opcode::Invalid;
  std::uint8_t number = 0;  // input, output, interrupt or memory variable (mem_N: N)
  std::uint8_t state = 0;   // 1 on, 2 off; for Interrupt the edge: 1 falling, 2 rising, 3 both
  float value = 0.0f;       // speeds, acceleration, positions
  std::int32_t count = 0;   // milliseconds, memory values
  std::int32_t target = 0;  // record index of a jump's label
  MessageText message;
};

// Decodes `record`; anything out of the ranges the compiler accepts (a command id past 31, an
// input 3, a jump past the module's `recordCount` records, a speed that is not a finite number)
// gives Opcode::Invalid.
Instruction decodeRecord(const DeviceRecord& record, int recordCount);

}  // namespace qx::runtime
