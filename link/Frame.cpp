/*
 * Builds and checks bus frames and converts the numbers carried in their payloads. Composing lays
 * down the header and payload first and sums them last, and validation repeats the same sum over a
 * received frame. Payload numbers go low byte first, while the checksum goes high byte first, so
 * the two must not share a helper.
 */
#include "link/Frame.h"

#include <algorithm>
#include <bit>

namespace qx::link {

std::uint16_t checksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (std::uint8_t byte : bytes) sum += byte;
  return static_cast<std::uint16_t>(sum & 0xFFFFu);
}

std::size_t composeFrame(std::uint8_t address, std::uint8_t code,
                         std::span<const std::uint8_t> payload, std::span<std::uint8_t> out) {
  // The caller must supply at least this many bytes in out; the size is not tested here.
  const std::size_t length = payload.size() + kFrameOverhead;
  std::fill_n(out.begin(), kPreambleLength, kPreambleByte);
  out[kAddressOffset] = address;
  // The length byte counts the whole frame; a command never exceeds 67 bytes.
  out[kLengthOffset] = static_cast<std::uint8_t>(length);
  out[kCodeOffset] = code;
  std::copy(payload.begin(), payload.end(), out.begin() + kPayloadOffset);
  const std::size_t checksumOffset = kPayloadOffset + payload.size();
  // Runs after every earlier byte is in place, since all of them are summed. Address 5, code 0 and
  // no payload give FF FF FF 05 08 00, a sum of 0x030A, sent as 03 0A.
  const std::uint16_t sum = checksum(out.first(checksumOffset));
  out[checksumOffset] = static_cast<std::uint8_t>(sum >> 8);
  out[checksumOffset + 1] = static_cast<std::uint8_t>(sum & 0xFFu);
  return length;
}

std::vector<std::uint8_t> composeFrame(std::uint8_t address, std::uint8_t code,
                                       std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> frame(payload.size() + kFrameOverhead);
  // Four arguments select the span overload, which fills the vector already sized for it.
  composeFrame(address, code, payload, frame);
  return frame;
}

bool isFrameValid(std::span<const std::uint8_t> frame) {
  // Without this test the subtraction below could wrap around for a short span and index far
  // outside it.
  if (frame.size() < kPreambleLength + kChecksumLength) return false;
  for (std::size_t i = 0; i < kPreambleLength; ++i) {
    if (frame[i] != kPreambleByte) return false;
  }
  const std::size_t checksumOffset = frame.size() - kChecksumLength;
  const std::uint16_t carried =
      static_cast<std::uint16_t>((frame[checksumOffset] << 8) | frame[checksumOffset + 1]);
  return carried == checksum(frame.first(checksumOffset));
}

// Modules 0 and 9 give the word 0x0201, returned as 01 02. The word has room for 16 modules.
std::array<std::uint8_t, 2> moduleMask(const std::array<bool, kModuleCount>& selected) {
  std::uint16_t word = 0;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    if (selected[i]) word = static_cast<std::uint16_t>(word | (1u << i));
  }
  return {static_cast<std::uint8_t>(word & 0xFFu), static_cast<std::uint8_t>(word >> 8)};
}

std::array<std::uint8_t, kRecordPayloadLength> recordPayload(std::uint32_t index,
                                                             const DeviceRecord& record) {
  std::array<std::uint8_t, kRecordPayloadLength> payload{};
  const auto indexBytes = encodeU32(index);
  std::copy(indexBytes.begin(), indexBytes.end(), payload.begin());
  std::copy(record.begin(), record.end(), payload.begin() + indexBytes.size());
  return payload;
}

// Shifting makes the byte order independent of the host: 300 becomes 2C 01 00 00.
std::array<std::uint8_t, 4> encodeU32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value & 0xFFu), static_cast<std::uint8_t>((value >> 8) & 0xFFu),
          static_cast<std::uint8_t>((value >> 16) & 0xFFu),
          static_cast<std::uint8_t>((value >> 24) & 0xFFu)};
}

// Sends the float's bit pattern unchanged, so 1.0 (0x3F800000) becomes 00 00 80 3F.
std::array<std::uint8_t, 4> encodeFloat(float value) {
  return encodeU32(std::bit_cast<std::uint32_t>(value));
}

std::uint32_t decodeU32(std::span<const std::uint8_t, 4> bytes) {
  // Each byte is widened before its shift; otherwise it would promote to signed int, and a top
  // byte of 0x80 or more would reach the sign bit.
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Every bit pattern is accepted, so the result can be NaN or infinity.
float decodeFloat(std::span<const std::uint8_t, 4> bytes) {
  return std::bit_cast<float>(decodeU32(bytes));
}

}  // namespace qx::link
