#include "runtime/Instruction.h"

#include <cmath>
#include <cstring>

#include "compiler/Catalogue.h"

namespace qx::runtime {

namespace {

std::int32_t int32At(const DeviceRecord& record, int offset) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(record[offset + i]) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

float floatAt(const DeviceRecord& record, int offset) {
  const auto bits = static_cast<std::uint32_t>(int32At(record, offset));
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool isOneOrTwo(std::uint8_t value) { return value == 1 || value == 2; }

// The widest value each float command accepts; the compiler's own ranges are narrower.
bool floatFits(Opcode opcode, float value) {
  if (!std::isfinite(value)) return false;
  switch (opcode) {
    case Opcode::SetVmin:
    case Opcode::SetVmax:
      return value > 0.0f && value <= 1500.0f;
    case Opcode::SetAmax:
      return value > 0.0f && value <= 6000.0f;
    case Opcode::SetVdest:
      return std::fabs(value) <= 1500.0f;
    case Opcode::GoHome:
      return std::fabs(value) <= 1000.0f;
    default:
      return std::fabs(value) <= 9999999.0f;
  }
}

}  // namespace

Instruction decodeRecord(const DeviceRecord& record, int recordCount) {
  Instruction decoded;
  if (record[1] >= static_cast<std::uint8_t>(Opcode::Invalid)) return decoded;
  const auto opcode = static_cast<Opcode>(record[1]);
  decoded.number = record[2];
  decoded.state = record[3];
  decoded.value = floatAt(record, 2);
  decoded.count = int32At(record, 3);
  decoded.target = int32At(record, 7);
  decoded.message.length = record[2];
  for (int i = 0; i < 4; ++i) decoded.message.text[i] = record[3 + i];
  bool valid = true;
  switch (opcode) {
    case Opcode::SetVmin:
    case Opcode::SetVmax:
    case Opcode::SetAmax:
    case Opcode::SetVdest:
    case Opcode::SetXdest:
    case Opcode::SetXmove:
    case Opcode::GoHome:
      valid = floatFits(opcode, decoded.value);
      break;
    case Opcode::SetOut:
    case Opcode::WaitInput:
      valid = isOneOrTwo(decoded.number) && isOneOrTwo(decoded.state);
      break;
    case Opcode::IntEnable:
    case Opcode::IntDisable:
      valid = isOneOrTwo(decoded.number);
      break;
    case Opcode::SetVal:
      valid = decoded.number <= 9 && decoded.count >= 0 && decoded.count <= 999999;
      break;
    case Opcode::IncVal:
    case Opcode::DecVal:
      valid = decoded.number <= 9;
      break;
    case Opcode::WaitTime:
      decoded.count = int32At(record, 2);
      valid = decoded.count >= 0 && decoded.count <= 999999;
      break;
    case Opcode::WaitMsg:
    case Opcode::SendMsg:
      valid = decoded.message.length >= 1 && decoded.message.length <= 4;
      break;
    default:
      break;
  }
  switch (opcode) {
    case Opcode::Jump:
      break;
    case Opcode::JumpInput:
      valid = isOneOrTwo(decoded.number) && isOneOrTwo(decoded.state);
      break;
    case Opcode::JumpVal:
    case Opcode::JumpNotVal:
      valid = decoded.number <= 9;
      break;
    case Opcode::Interrupt:
      valid = isOneOrTwo(decoded.number) && decoded.state >= 1 && decoded.state <= 3;
      break;
    case Opcode::JumpMsg:
      valid = decoded.message.length >= 1 && decoded.message.length <= 4;
      break;
    default:
      decoded.target = 0;
      break;
  }
  if (hasTargetLabel(record[1]) && (decoded.target < 0 || decoded.target >= recordCount)) {
    valid = false;
  }
  if (valid) decoded.opcode = opcode;
  return decoded;
}

}  // namespace qx::runtime
