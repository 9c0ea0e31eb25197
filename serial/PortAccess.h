#pragma once

// What stands between a serial device and a prompt answer on Linux: the time its kernel driver
// holds received bytes before it hands them on (an FTDI converter's latency timer, 16 ms unless
// lowered), and the permissions that keep a port from being opened, each with what fixes it.

#include <optional>
#include <string>

namespace qx::serial {

// The kernel's view of the devices; tests point it at a folder of their own.
inline constexpr const char* kSystemDeviceRoot = "/sys/class/tty";

struct ReceiveLatency {
  // The driver's latency timer before and after the request; nothing when the device has
  // none (a pseudo-terminal, a converter whose driver hands bytes on at once).
  std::optional<int> beforeMs;
  std::optional<int> afterMs;
  // The serial driver took the low-latency flag.
  bool lowLatencyFlag = false;
  // How to lower a timer that could not be lowered here; empty when nothing is owed.
  std::string advice;
};

// Asks the driver of the open device `descriptor` (opened from `devicePath`) for low latency:
// the serial driver's low-latency flag, and a latency timer of 1 ms where the attribute can be
// written.
ReceiveLatency requestLowLatency(int descriptor, const std::string& devicePath,
                                 const std::string& deviceRoot = kSystemDeviceRoot);

// The latency timer of the device at `devicePath`, read without changing it.
std::optional<int> latencyTimerMs(const std::string& devicePath,
                                  const std::string& deviceRoot = kSystemDeviceRoot);

// One line for a trace or a list: "receive latency 1 ms", "receive latency 16 ms (...)".
std::string describeLatency(const ReceiveLatency& latency);

// Why the device at `devicePath` could not be opened and what fixes it, for a failed open
// whose system error was `errorNumber`.
std::string describeOpenFailure(const std::string& devicePath, int errorNumber);

}  // namespace qx::serial
