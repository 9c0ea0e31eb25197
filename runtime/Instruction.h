#pragma once

// A device record decoded once, when a module's records are loaded, so that executing it reads
// plain fields. What runs is exactly what would be downloaded.

#include <cstdint>

#include "compiler/Model.h"

namespace qx::runtime {

// The command ids of the catalogue, as the modules execute them.
enum class Opcode : std::uint8_t {
  CfgDriver = 0,
  SetVmin,
  SetVmax,
  SetAmax,
  MotorEnable,
  MotorDisable,
  SetVdest,
  SetXdest,
  GoHome,
  Brake,
  Stop,
  SetOut,
  SetVal,
  IncVal,
  DecVal,
  Label,
  Jump,
  JumpInput,
  JumpVal,
  WaitTime,
  WaitMsg,
  WaitInput,
  SendMsg,
  JumpNotVal,
  Interrupt,
  CfgPower,
  End,
  JumpMsg,
  SetXmove,
  Return,
  IntEnable,
  IntDisable,
  Invalid  // a record no module could execute; the program ends there with a warning
};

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
