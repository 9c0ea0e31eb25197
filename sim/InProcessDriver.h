#pragma once

// Simulated modules in this process, under the link's driver seam: what the link writes crosses
// the simulated wire to the modules of `qx simulate`, and what they send comes back paced at the
// wire's rate and faulted as the options say, on a thread of the driver's own. No
// pseudo-terminal and nothing beyond the standard library, so that it runs wherever the link does.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "link/Driver.h"
#include "sim/WireSchedule.h"

namespace qx::sim {

// What the owner hears from the modules' thread. Every hook runs without a lock held, on the
// modules' thread or on the thread that ended them, and may call the driver.
struct InProcessHooks {
  // Bytes for the link arrived, or the modules ended under an open link: poll now.
  std::function<void()> attention;
  // What went wrong inside: a dump not written, why the modules ended on their own.
  std::function<void(const std::string&)> report;
  // The modules ended on their own (after the report and the attention).
  std::function<void()> ended;
};

class InProcessDriver final : public link::Driver {
 public:
  using Clock = std::chrono::steady_clock;

  // The modules of `options` start at once; their wire runs at options.baud whatever rate the
  // link sets, as the simulator behind a pseudo-terminal does.
  explicit InProcessDriver(const SimulatorOptions& options, InProcessHooks hooks = {});
  // Stops the modules' thread; no hook runs any more.
  ~InProcessDriver() override;
  InProcessDriver(const InProcessDriver&) = delete;
  InProcessDriver& operator=(const InProcessDriver&) = delete;

  // One device while the modules run, opened whatever its description.
  std::uint32_t deviceCount() override;
  link::DriverStatus deviceDetail(std::uint32_t index) override;
  link::DriverStatus openByDescription(std::string_view description) override;
  link::DriverStatus setBaudRate(std::uint32_t baud) override;
  link::DriverStatus setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                            std::uint8_t parity) override;
  link::DriverStatus setFlowControl(std::uint16_t mode, std::uint8_t xon,
                                    std::uint8_t xoff) override;
  link::DriverStatus purge(std::uint32_t mask) override;
  // Fails once the modules have ended under the open link, as an unplugged converter does.
  link::DriverStatus getStatus(std::uint32_t& rxQueueLength, std::uint32_t& txQueueLength,
                               std::uint32_t& eventStatus) override;
  link::DriverStatus readByte(std::uint8_t& byte) override;
  link::DriverStatus write(const std::uint8_t* data, std::size_t count) override;
  // What the modules sent and the link has not read is dropped; bytes on their way to the
  // modules still arrive.
  link::DriverStatus close() override;

  // Waits until the open link has bytes to read or its modules have ended, or until `until`;
  // true when the next status query has something to say.
  bool waitForBytes(Clock::time_point until);

  // Stops the modules: an open link sees its device fail and hears the attention hook.
  void end();
  // Ends the modules as a wire that failed, as an error inside the simulation does: `why` is
  // reported, an open link sees its device fail, and the ended hook runs. Not from a hook.
  void endWithFailure(const std::string& why);
  bool isRunning() const;
  const SimulatorOptions& options() const { return m_options; }

 private:
  void serve();
  void waitForWork(std::unique_lock<std::mutex>& lock);
  void deliver(const WireSchedule::Step& step, std::unique_lock<std::mutex>& lock);
  // Stops and joins the thread without a hook; the modules then count as ended.
  void stopThread();
  // After the modules ended: tells an open link, then says why and that they ended on their own.
  void announceEnd(bool linkWasOpen, const std::string* why);
  link::DriverStatus portStatus() const;

  const SimulatorOptions m_options;
  const InProcessHooks m_hooks;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;      // the modules' thread: bytes written, or stop
  std::condition_variable m_readable;  // the link's side: bytes to read, or the modules ended
  WireSchedule m_schedule;
  std::deque<std::uint8_t> m_toLink;  // sent by the modules, not yet read
  bool m_open = false;
  bool m_written = false;  // the link wrote since the thread last looked
  bool m_stopping = false;
  bool m_ended = false;
  std::thread m_thread;  // last: it starts once everything above is set
};

}  // namespace qx::sim
