/*
 * Decodes a raw device record into an instruction and checks it against the accepted ranges. The
 * overlapping operand layouts are read from the same bytes up front, then the opcode decides which
 * readings are checked. The opcode is stored last, and only after the checks pass, so a refused
 * record keeps the default Invalid.
 */
#include "runtime/Instruction.h"

#include <cmath>
#include <cstring>

#include "compiler/Catalogue.h"
#include "compiler/ValueRanges.h"

namespace qx::runtime {

namespace {

std::int32_t int32At(const DeviceRecord& record, int offset) {
  std::uint32_t bits = 0;
  // Lowest byte first, whatever the host's byte order: E8 03 00 00 gives 1000.
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(record[offset + i]) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

float floatAt(const DeviceRecord& record, int offset) {
  const auto bits = static_cast<std::uint32_t>(int32At(record, offset));
  float value;
  // Copies the bit pattern; a cast would convert the integer's value instead.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// An output's or input's state: on (1) or off (2).
bool isOneOrTwo(std::uint8_t value) { return value == 1 || value == 2; }

bool isInput(std::uint8_t value) { return value >= kFirstInput && value <= kLastInput; }

bool isVariable(std::uint8_t value) { return value < kMemoryVariables; }

bool isCounter(std::int32_t value) { return value >= 0 && value <= kMaxCounterValue; }

bool isMessageLength(std::uint8_t length) { return length >= 1 && length <= kMaxLabelLength; }

// The compiler's range, its low end widened to anything above zero where it is above zero.
bool floatFits(Opcode opcode, float value) {
  if (!std::isfinite(value)) return false;
  const FloatRange range = floatRange(static_cast<std::uint8_t>(opcode));
  const bool aboveLow = range.low > 0.0f ? value > 0.0f : value >= range.low;
  return aboveLow && value <= range.high;
}

}  // namespace

Instruction decodeRecord(const DeviceRecord& record, int recordCount) {
  Instruction decoded;
  // Byte 1 is the command id; one of 32 or more returns with the defaults, its operands unread.
  if (record[1] >= static_cast<std::uint8_t>(Opcode::Invalid)) return decoded;
  const auto opcode = static_cast<Opcode>(record[1]);
  decoded.number = record[2];
  decoded.state = record[3];
  // Overlaps `number` and `state`, which are its first two bytes; the opcode tells which reading
  // applies.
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
      valid = isInput(decoded.number) && isOneOrTwo(decoded.state);
      break;
    case Opcode::IntEnable:
    case Opcode::IntDisable:
      valid = isInput(decoded.number);
      break;
    case Opcode::SetVal:
      valid = isVariable(decoded.number) && isCounter(decoded.count);
      break;
    case Opcode::IncVal:
    case Opcode::DecVal:
      valid = isVariable(decoded.number);
      break;
    case Opcode::WaitTime:
      // The milliseconds start at byte 2, one before the count of SetVal, so the earlier reading
      // is replaced.
      decoded.count = int32At(record, 2);
      valid = isCounter(decoded.count);
      break;
    case Opcode::WaitMsg:
    case Opcode::SendMsg:
      valid = isMessageLength(decoded.message.length);
      break;
    default:
      break;
  }
  // Jumps and interrupts are checked here; the other commands keep the verdict of the first switch
  // and have their target cleared, so that stray bytes do not pass for one.
  switch (opcode) {
    case Opcode::Jump:
      break;
    case Opcode::JumpInput:
      valid = isInput(decoded.number) && isOneOrTwo(decoded.state);
      break;
    case Opcode::JumpVal:
    case Opcode::JumpNotVal:
      valid = isVariable(decoded.number);
      break;
    case Opcode::Interrupt:
      valid = isInput(decoded.number) && decoded.state >= 1 && decoded.state <= 3;
      break;
    case Opcode::JumpMsg:
      valid = isMessageLength(decoded.message.length);
      break;
    default:
      decoded.target = 0;
      break;
  }
  // With 10 records, targets 0 to 9 pass.
  if (hasTargetLabel(record[1]) && (decoded.target < 0 || decoded.target >= recordCount)) {
    valid = false;
  }
  if (valid) decoded.opcode = opcode;
  return decoded;
}

}  // namespace qx::runtime
