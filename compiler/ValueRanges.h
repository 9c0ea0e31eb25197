#pragma once

// The values a device record may carry: the compiler's checks refuse any other, the runtime's
// decoder treats any other as a record no module could execute.

#include <cstdint>

#include "compiler/Catalogue.h"

namespace qx {

// SetVal, JumpVal and JumpNotVal counters, WaitTime milliseconds; a variable counts up to it.
inline constexpr std::int32_t kMaxCounterValue = 999999;
// mem_0 .. mem_9, stored as 0 .. 9.
inline constexpr std::uint8_t kMemoryVariables = 10;
// Inputs and outputs are numbered 1 and 2.
inline constexpr std::int32_t kFirstInput = 1;
inline constexpr std::int32_t kLastInput = 2;
// CfgPower, in per cent.
inline constexpr std::int32_t kLowestPower = 20;
inline constexpr std::int32_t kHighestPower = 100;

struct FloatRange {
  float low;
  float high;
};

// What the compiler accepts for the float parameter of command `id`. The decoder is wider: it
// takes a range whose low end is above zero as anything above zero.
constexpr FloatRange floatRange(std::uint8_t id) {
  if (id == commandId("SetVmin")) return {0.002f, 1500.0f};
  if (id == commandId("SetVmax")) return {0.003f, 1500.0f};
  if (id == commandId("SetAmax")) return {0.002f, 6000.0f};
  if (id == commandId("SetVdest")) return {-1500.0f, 1500.0f};
  if (id == commandId("GoHome")) return {-1000.0f, 1000.0f};
  return {-9999999.0f, 9999999.0f};  // SetXdest, SetXmove
}

}  // namespace qx
