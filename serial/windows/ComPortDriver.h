#pragma once

// The link's driver seam over a Windows COM port with plain Win32 I/O: CreateFile on \\.\COMn,
// 8N1 without flow control, and a reader thread whose ReadFile returns as soon as bytes arrive
// (or after 2 ms) and hands them to the owner through the attention hook. No Qt:
// a shell wires the hook to its event loop. Loss is a read or a write that fails. The handle is
// synchronous: wine's overlapped serial reads never completed on a pseudo-terminal.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/Driver.h"

namespace qx::serial {

struct ComPortEntry {
  std::string name;         // e.g. COM3
  std::string description;  // the USB product text the bus reports, else the device's own text
  // An FTDI converter's latency timer, a setting of its driver (none for other ports).
  std::optional<int> latencyTimerMs;
};

// The COM ports SetupAPI lists, in its order.
std::vector<ComPortEntry> comPorts();

struct ComPortHooks {
  // Bytes arrived or the port failed: the owner should run the link's poll now. Runs on the
  // reader thread, without a lock held.
  std::function<void()> attention;
};

class ComPortDriver final : public link::Driver {
 public:
  using Clock = std::chrono::steady_clock;

  // With a port name (COM1) that port is counted and opened; without, the converter is found
  // by its description.
  explicit ComPortDriver(std::string portName = {}, ComPortHooks hooks = {});
  ~ComPortDriver() override;
  ComPortDriver(const ComPortDriver&) = delete;
  ComPortDriver& operator=(const ComPortDriver&) = delete;

  std::uint32_t deviceCount() override;
  link::DriverStatus deviceDetail(std::uint32_t index) override;
  link::DriverStatus openByDescription(std::string_view description) override;
  link::DriverStatus setBaudRate(std::uint32_t baud) override;
  link::DriverStatus setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                            std::uint8_t parity) override;
  link::DriverStatus setFlowControl(std::uint16_t mode, std::uint8_t xon,
                                    std::uint8_t xoff) override;
  link::DriverStatus purge(std::uint32_t mask) override;
  // Non-zero once a read or a write failed (converter unplugged, far side gone).
  link::DriverStatus getStatus(std::uint32_t& rxQueueLength, std::uint32_t& txQueueLength,
                               std::uint32_t& eventStatus) override;
  link::DriverStatus readByte(std::uint8_t& byte) override;
  link::DriverStatus write(const std::uint8_t* data, std::size_t count) override;
  link::DriverStatus close() override;

  // Why the last open failed; empty after an open that worked.
  const std::string& openProblem() const { return m_openProblem; }
  // The latency timer of the port the last open opened, where its driver has one.
  std::optional<int> openedLatencyTimerMs() const;
  // Waits until bytes are there to read or the port failed, or until `until`; true when the
  // next status query has something to say.
  bool waitForBytes(Clock::time_point until);

 private:
  link::DriverStatus openPort(const std::string& name);
  void readUntilStopped();
  void markLost();
  link::DriverStatus portStatus() const;
  void stopReader();

  const std::string m_portName;
  const ComPortHooks m_hooks;
  void* m_handle = nullptr;  // HANDLE, opened for overlapped I/O
  std::vector<ComPortEntry> m_enumerated;
  std::string m_openProblem;
  std::string m_openedName;
  mutable std::mutex m_mutex;
  std::condition_variable m_readable;
  std::deque<std::uint8_t> m_received;
  bool m_lost = false;
  bool m_stopping = false;
  std::thread m_reader;
};

}  // namespace qx::serial
