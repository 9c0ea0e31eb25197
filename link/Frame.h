#pragma once

// The one frame layout of the bus, used in both directions:
//   FF FF FF | address | length (= payload + 8) | code | payload | checksum (hi, lo)
// The checksum is the 16-bit sum of every byte before it, preamble included.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "compiler/Model.h"

namespace qx::link {

inline constexpr std::uint8_t kPreambleByte = 0xFF;
inline constexpr std::size_t kPreambleLength = 3;
inline constexpr std::size_t kAddressOffset = 3;
inline constexpr std::size_t kLengthOffset = 4;
inline constexpr std::size_t kCodeOffset = 5;
inline constexpr std::size_t kPayloadOffset = 6;
inline constexpr std::size_t kChecksumLength = 2;
inline constexpr std::size_t kFrameOverhead = 8;
inline constexpr std::size_t kTxBufferSize = 67;  // longest command frame
inline constexpr std::size_t kRxBufferSize = 64;  // longest answer frame
inline constexpr std::size_t kMaxCommandPayload = kTxBufferSize - kFrameOverhead;         // 59
inline constexpr std::size_t kRecordPayloadLength = 4 + kRecordSize;                      // 15
inline constexpr std::size_t kRecordFrameLength = kRecordPayloadLength + kFrameOverhead;  // 23

inline constexpr std::uint8_t kGroupAddress = 20;

// Command codes (program to module).
enum class Command : std::uint8_t {
  ScanRequest = 0,
  ProgramHeader = 1,
  ProgramRecord = 2,
  RunProgram = 3,
  PauseProgram = 4,
  StopProgram = 5,
  SetAddress = 7,
  MoveLeft = 8,
  MoveRight = 9,
  GoHome = 10,
  PositionRequest = 11,
};

// Answer codes (module to program).
enum class Answer : std::uint8_t {
  ModulePresent = 0,
  HeaderAccepted = 1,
  RecordAccepted = 2,
  Message = 6,
  AddressChanged = 7,
  PositionReport = 11,
};

// Low 16 bits of the sum of `bytes`.
std::uint16_t checksum(std::span<const std::uint8_t> bytes);

// Writes a whole frame into `out` (at least payload.size() + 8 bytes) and returns its length.
// The payload must not exceed kMaxCommandPayload when the frame is a command.
std::size_t composeFrame(std::uint8_t address, std::uint8_t code,
                         std::span<const std::uint8_t> payload, std::span<std::uint8_t> out);
std::vector<std::uint8_t> composeFrame(std::uint8_t address, std::uint8_t code,
                                       std::span<const std::uint8_t> payload = {});

// Preamble and checksum test of a completed frame of frame.size() bytes.
bool isFrameValid(std::span<const std::uint8_t> frame);

// Bit i of the 16-bit little-endian word stands for module i.
std::array<std::uint8_t, 2> moduleMask(const std::array<bool, kModuleCount>& selected);

// Record index (u32 LE) followed by the 11 bytes of the device record.
std::array<std::uint8_t, kRecordPayloadLength> recordPayload(std::uint32_t index,
                                                             const DeviceRecord& record);

// Little-endian helpers for payload numbers.
std::array<std::uint8_t, 4> encodeU32(std::uint32_t value);
std::array<std::uint8_t, 4> encodeFloat(float value);
std::uint32_t decodeU32(std::span<const std::uint8_t, 4> bytes);
float decodeFloat(std::span<const std::uint8_t, 4> bytes);

}  // namespace qx::link
