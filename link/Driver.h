#pragma once

// The seam under the link: what a USB-serial converter library offers, one call each.
// Every call returns a result code: 0 success, 2 device not found, anything else a failure.
// The link object (Link) holds all protocol rules; an implementation only moves bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qx::link {

using DriverStatus = std::uint32_t;
inline constexpr DriverStatus kStatusOk = 0;
inline constexpr DriverStatus kStatusInvalidHandle = 1;
inline constexpr DriverStatus kStatusDeviceNotFound = 2;
inline constexpr DriverStatus kStatusDeviceNotOpened = 3;
inline constexpr DriverStatus kStatusIoError = 4;

inline constexpr std::uint32_t kPurgeReceive = 1;
inline constexpr std::uint32_t kPurgeTransmit = 2;

class Driver {
 public:
  virtual ~Driver() = default;

  // Number of attached converters.
  virtual std::uint32_t deviceCount() = 0;
  // Per-device detail query; only its result code matters to the link.
  virtual DriverStatus deviceDetail(std::uint32_t index) = 0;
  // Opens the converter whose USB product text equals `description`.
  virtual DriverStatus openByDescription(std::string_view description) = 0;
  virtual DriverStatus setBaudRate(std::uint32_t baud) = 0;
  // wordLength 8, stopBits 0 (one), parity 0 (none) as the link uses them.
  virtual DriverStatus setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                              std::uint8_t parity) = 0;
  // mode 0 is no flow control.
  virtual DriverStatus setFlowControl(std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) = 0;
  virtual DriverStatus purge(std::uint32_t mask) = 0;
  virtual DriverStatus getStatus(std::uint32_t& rxQueueLength, std::uint32_t& txQueueLength,
                                 std::uint32_t& eventStatus) = 0;
  virtual DriverStatus readByte(std::uint8_t& byte) = 0;
  virtual DriverStatus write(const std::uint8_t* data, std::size_t count) = 0;
  virtual DriverStatus close() = 0;
};

}  // namespace qx::link
