// The decoder's limits, case by case at each edge: what a module executes and what it ends on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "compiler/Catalogue.h"
#include "runtime/Instruction.h"

namespace {

using namespace qx::runtime;
using qx::DeviceRecord;

// Writes the low byte first: 999999 is 0x000F423F and becomes 3F 42 0F 00. The cast to unsigned
// keeps the bit pattern of a negative value, so the shifts need no sign handling.
void putInt32(DeviceRecord& record, int offset, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

DeviceRecord floatRecord(const char* command, float value) {
  DeviceRecord record{};
  record[1] = qx::findCommand(command).value();
  std::uint32_t bits;
  // Copies the float's bits unchanged into an integer. A plain conversion would turn 0.001 into 0
  // and lose the value under test.
  std::memcpy(&bits, &value, sizeof bits);
  putInt32(record, 2, static_cast<std::int32_t>(bits));
  return record;
}

// Byte 2 the number (or a message's length), byte 3 the state, bytes 3..6 the count.
DeviceRecord fieldRecord(const char* command, std::uint8_t number, std::uint8_t state,
                         std::int32_t count = 0) {
  DeviceRecord record{};
  record[1] = qx::findCommand(command).value();
  // The count goes first because it shares byte 3 with the state. A state of 0 is not written, so
  // the low byte of a count survives: 999999 keeps its 3F there. A state and a count cannot be
  // combined in one record.
  putInt32(record, 3, count);
  record[2] = number;
  if (state != 0) record[3] = state;
  return record;
}

// The time takes bytes 2 to 5, where floatRecord puts its value, and not 3 to 6 like the count of
// a SetVal.
DeviceRecord waitRecord(std::int32_t milliseconds) {
  DeviceRecord record{};
  record[1] = qx::findCommand("WaitTime").value();
  putInt32(record, 2, milliseconds);
  return record;
}

struct DecodeCase {
  std::string name;
  DeviceRecord record;
  bool executed;
};

// Gives gtest the case's name to print in place of the record's raw bytes. It must stay in the
// namespace of DecodeCase to be found by argument-dependent lookup.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class Decoder : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoder, ExecutesOnlyWhatFitsItsRange) {
  const DecodeCase& c = GetParam();
  const Instruction decoded = decodeRecord(c.record, 1);
  if (c.executed) {
    // The opcode's number must equal the command id in byte 1, so the enumeration and the
    // catalogue have to keep the same numbering.
    EXPECT_EQ(static_cast<int>(decoded.opcode), c.record[1]);
  } else {
    // A value out of range is not clamped to the nearest limit: the whole record becomes Invalid.
    EXPECT_EQ(decoded.opcode, Opcode::Invalid);
  }
}

// Each ordered comparison with NaN is false, so a check that only asks "below the least or above
// the highest" would let it through.
const float kNan = std::numeric_limits<float>::quiet_NaN();

// Limits are tried on the edge and just past it. 1500.5 and 9999999 are exact as floats, the
// latter because it is below 2^24, so rounding cannot move a case across its limit. The names
// contain spaces, which gtest does not allow in test names; the tests are therefore numbered and
// the names appear through PrintTo.
INSTANTIATE_TEST_SUITE_P(
    Limits, Decoder,
    ::testing::Values(
        DecodeCase{"SetVmin below the compiler's least", floatRecord("SetVmin", 0.001f), true},
        DecodeCase{"SetVmin zero", floatRecord("SetVmin", 0.0f), false},
        DecodeCase{"SetVmin highest", floatRecord("SetVmin", 1500.0f), true},
        DecodeCase{"SetVmin above", floatRecord("SetVmin", 1500.5f), false},
        DecodeCase{"SetVmin not a number", floatRecord("SetVmin", kNan), false},
        DecodeCase{"SetVmax negative", floatRecord("SetVmax", -1.0f), false},
        DecodeCase{"SetAmax highest", floatRecord("SetAmax", 6000.0f), true},
        DecodeCase{"SetAmax above", floatRecord("SetAmax", 6000.5f), false},
        DecodeCase{"SetVdest lowest", floatRecord("SetVdest", -1500.0f), true},
        DecodeCase{"SetVdest below", floatRecord("SetVdest", -1500.5f), false},
        DecodeCase{"GoHome highest", floatRecord("GoHome", 1000.0f), true},
        DecodeCase{"GoHome below", floatRecord("GoHome", -1000.5f), false},
        DecodeCase{"SetXdest highest", floatRecord("SetXdest", 9999999.0f), true},
        DecodeCase{"SetXdest above", floatRecord("SetXdest", 10000000.0f), false},
        DecodeCase{"SetXmove lowest", floatRecord("SetXmove", -9999999.0f), true},
        DecodeCase{"SetOut output 2 off", fieldRecord("SetOut", 2, 2), true},
        DecodeCase{"SetOut output 0", fieldRecord("SetOut", 0, 1), false},
        DecodeCase{"SetOut output 3", fieldRecord("SetOut", 3, 1), false},
        DecodeCase{"SetOut state 3", fieldRecord("SetOut", 1, 3), false},
        DecodeCase{"SetVal mem_9 highest", fieldRecord("SetVal", 9, 0, 999999), true},
        DecodeCase{"SetVal mem_10", fieldRecord("SetVal", 10, 0, 1), false},
        DecodeCase{"SetVal above", fieldRecord("SetVal", 0, 0, 1000000), false},
        DecodeCase{"SetVal negative", fieldRecord("SetVal", 0, 0, -1), false},
        DecodeCase{"IncVal mem_10", fieldRecord("IncVal", 10, 0), false},
        DecodeCase{"WaitTime highest", waitRecord(999999), true},
        DecodeCase{"WaitTime above", waitRecord(1000000), false},
        DecodeCase{"SendMsg four characters", fieldRecord("SendMsg", 4, 'a'), true},
        DecodeCase{"SendMsg five characters", fieldRecord("SendMsg", 5, 'a'), false},
        DecodeCase{"WaitMsg empty", fieldRecord("WaitMsg", 0, 0), false},
        DecodeCase{"IntEnable input 2", fieldRecord("IntEnable", 2, 0), true},
        DecodeCase{"IntDisable input 3", fieldRecord("IntDisable", 3, 0), false},
        DecodeCase{"Interrupt both edges", fieldRecord("Interrupt", 1, 3), true},
        DecodeCase{"Interrupt edge 4", fieldRecord("Interrupt", 1, 4), false},
        DecodeCase{"JumpVal mem_10", fieldRecord("JumpVal", 10, 0), false},
        DecodeCase{"command id past the catalogue", DeviceRecord{0, qx::kCommandKinds}, false}));

}  // namespace
