/*
 * Stands in for a serial driver by running a simulated bus on a thread of its own. write() hands
 * the link's bytes to m_schedule and wakes serve(), which advances the schedule by the clock and
 * puts the answers into m_toLink, where readByte() fetches them. m_mutex guards the schedule, the
 * queue and the state flags; m_wake wakes the simulator thread and m_readable the waiting link.
 * Hooks are called and dumps written with the mutex released, so a hook can call back into the
 * driver.
 */
#include "sim/InProcessDriver.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <span>

#include "sim/ModuleDump.h"

namespace qx::sim {

using link::DriverStatus;
using link::kStatusDeviceNotFound;
using link::kStatusInvalidHandle;
using link::kStatusIoError;
using link::kStatusOk;

namespace {

// A timed wait ends this much before a byte is due and the thread gives way until then: a
// scheduler's wake-up is late by up to a few tenths of a millisecond, more than a byte time at
// the higher rates.
constexpr auto kWakeAllowance = std::chrono::microseconds(200);

WireSchedule::Time wireTime(InProcessDriver::Clock::time_point time) {
  return std::chrono::duration_cast<WireSchedule::Time>(time.time_since_epoch());
}

InProcessDriver::Clock::time_point clockTime(WireSchedule::Time time) {
  return InProcessDriver::Clock::time_point(
      std::chrono::duration_cast<InProcessDriver::Clock::duration>(time));
}

}  // namespace

// The thread enters serve() as soon as it is constructed, so the members serve() uses must be
// declared before m_thread.
InProcessDriver::InProcessDriver(const SimulatorOptions& options, InProcessHooks hooks)
    : m_options(options),
      m_hooks(std::move(hooks)),
      m_schedule(m_options, wireTime(Clock::now())),
      m_thread([this] { serve(); }) {}

InProcessDriver::~InProcessDriver() { stopThread(); }

void InProcessDriver::serve() {
  std::unique_lock lock(m_mutex);
  try {
    while (!m_stopping) {
      // Cleared before the schedule advances: a write that comes in while the lock is released
      // sets it again, and waitForWork then does not sleep through it.
      m_written = false;
      const WireSchedule::Step step = m_schedule.advance(wireTime(Clock::now()));
      if (step.write.empty() && step.images.empty()) {
        waitForWork(lock);
      } else {
        deliver(step, lock);
      }
    }
  } catch (const std::exception& error) {
    // The flags are set and readers woken before any hook runs, so isRunning() already answers
    // false inside the hooks.
    m_stopping = true;
    m_ended = true;
    const bool linkWasOpen = m_open;
    m_readable.notify_all();
    lock.unlock();
    const std::string why = error.what();
    announceEnd(linkWasOpen, &why);
  }
}

// Sleeps until the next byte is due to cross the wire, a program acts, or the link writes.
void InProcessDriver::waitForWork(std::unique_lock<std::mutex>& lock) {
  std::optional<WireSchedule::Time> due = m_schedule.nextArrival();
  for (const auto& next : {m_schedule.nextWrite(), m_schedule.nextProgramEvent()}) {
    // Keeps the earliest of the three times; value_or lets the first one found stand when none
    // came before it.
    if (next) due = std::min(due.value_or(*next), *next);
  }
  const auto woken = [this] { return m_stopping || m_written; };
  // With nothing scheduled, just a write or a stop can bring new work.
  if (!due) {
    m_wake.wait(lock, woken);
    return;
  }
  const WireSchedule::Time now = wireTime(Clock::now());
  // For a byte due in 1000 microseconds this sleeps 800; the rest passes in repeated yields
  // through serve()'s loop, with the lock released each time so that the link can get in. A time
  // already reached returns at once.
  if (*due - kWakeAllowance > now) {
    m_wake.wait_until(lock, clockTime(*due - kWakeAllowance), woken);
  } else if (*due > now) {
    lock.unlock();
    std::this_thread::yield();
    lock.lock();
  }
}

// Dumps come first, as the simulator behind a pseudo-terminal writes them: a dump is on disk
// before the link can read the answer to the download's last record.
void InProcessDriver::deliver(const WireSchedule::Step& step, std::unique_lock<std::mutex>& lock) {
  if (!step.images.empty()) {
    lock.unlock();
    for (const SimImage& image : step.images) {
      if (m_options.dumpDirectory.empty()) break;
      if (Result<> written = writeModuleDump(m_options.dumpDirectory, image);
          !written.ok() && m_hooks.report) {
        m_hooks.report(written.error);
      }
    }
    lock.lock();
  }
  // Bytes for a closed port are dropped. m_open is read after the lock is taken back, since the
  // link may have closed the port while the dumps were written.
  if (step.write.empty() || !m_open) return;
  m_toLink.insert(m_toLink.end(), step.write.begin(), step.write.end());
  m_readable.notify_all();
  if (!m_hooks.attention) return;
  lock.unlock();
  m_hooks.attention();
  lock.lock();
}

// The caller must not hold m_mutex, as the thread needs it to finish.
void InProcessDriver::stopThread() {
  {
    const std::lock_guard lock(m_mutex);
    // Set under the lock, so the thread cannot miss it between testing its condition and going to
    // sleep.
    m_stopping = true;
  }
  m_wake.notify_all();
  // A hook running on the simulator thread may end the driver; a thread cannot join itself, so
  // there the loop stops once the hook returns.
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
  const std::lock_guard lock(m_mutex);
  m_ended = true;
  m_readable.notify_all();
}

// Reads the state first, because stopThread() sets m_ended. A driver that had already ended is not
// announced again.
void InProcessDriver::end() {
  bool linkWasOpen = false;
  bool wasRunning = false;
  {
    const std::lock_guard lock(m_mutex);
    wasRunning = !m_ended;
    linkWasOpen = m_open;
  }
  stopThread();
  if (wasRunning) announceEnd(linkWasOpen, nullptr);
}

void InProcessDriver::endWithFailure(const std::string& why) {
  bool linkWasOpen = false;
  {
    const std::lock_guard lock(m_mutex);
    if (m_ended) return;
    linkWasOpen = m_open;
  }
  stopThread();
  announceEnd(linkWasOpen, &why);
}

// Call it without the lock. A null `why` means an orderly end: the link is alerted if its port was
// open, but nothing is reported and the ended hook stays silent.
void InProcessDriver::announceEnd(bool linkWasOpen, const std::string* why) {
  if (why && m_hooks.report) m_hooks.report(*why);
  if (linkWasOpen && m_hooks.attention) m_hooks.attention();
  if (why && m_hooks.ended) m_hooks.ended();
}

bool InProcessDriver::isRunning() const {
  const std::lock_guard lock(m_mutex);
  return !m_ended;
}

// The caller holds m_mutex. A closed port gives the invalid handle even after the driver has
// ended.
DriverStatus InProcessDriver::portStatus() const {
  if (!m_open) return kStatusInvalidHandle;
  return m_ended ? kStatusIoError : kStatusOk;
}

std::uint32_t InProcessDriver::deviceCount() { return isRunning() ? 1 : 0; }

DriverStatus InProcessDriver::deviceDetail(std::uint32_t index) {
  return index == 0 && isRunning() ? kStatusOk : kStatusDeviceNotFound;
}

// There is one device, so the description is not compared. Opening again also succeeds and
// discards unread bytes.
DriverStatus InProcessDriver::openByDescription(std::string_view) {
  const std::lock_guard lock(m_mutex);
  if (m_ended) return kStatusDeviceNotFound;
  m_open = true;
  m_toLink.clear();
  return kStatusOk;
}

DriverStatus InProcessDriver::setBaudRate(std::uint32_t) {
  const std::lock_guard lock(m_mutex);
  return portStatus();
}

DriverStatus InProcessDriver::setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                                     std::uint8_t parity) {
  const std::lock_guard lock(m_mutex);
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  // The bus runs 8N1 only, as the serial driver holds it.
  return wordLength == 8 && stopBits == 0 && parity == 0 ? kStatusOk : kStatusIoError;
}

DriverStatus InProcessDriver::setFlowControl(std::uint16_t mode, std::uint8_t, std::uint8_t) {
  const std::lock_guard lock(m_mutex);
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  return mode == 0 ? kStatusOk : kStatusIoError;
}

DriverStatus InProcessDriver::purge(std::uint32_t mask) {
  const std::lock_guard lock(m_mutex);
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  // Discards what has already arrived; answers still in the schedule come in later.
  if (mask & link::kPurgeReceive) m_toLink.clear();
  return kStatusOk;
}

DriverStatus InProcessDriver::getStatus(std::uint32_t& rxQueueLength, std::uint32_t& txQueueLength,
                                        std::uint32_t& eventStatus) {
  // Zeroed before the check, so a failed call leaves no old counts with the caller.
  rxQueueLength = 0;
  txQueueLength = 0;
  eventStatus = 0;
  const std::lock_guard lock(m_mutex);
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  rxQueueLength = static_cast<std::uint32_t>(m_toLink.size());
  return kStatusOk;
}

DriverStatus InProcessDriver::readByte(std::uint8_t& byte) {
  const std::lock_guard lock(m_mutex);
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  // Does not wait for a byte; waitForBytes() is the call that blocks.
  if (m_toLink.empty()) return kStatusIoError;
  byte = m_toLink.front();
  m_toLink.pop_front();
  return kStatusOk;
}

DriverStatus InProcessDriver::write(const std::uint8_t* data, std::size_t count) {
  {
    const std::lock_guard lock(m_mutex);
    if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
    // Success means the bytes are handed to the schedule, not that they have crossed the wire.
    m_schedule.received(std::span<const std::uint8_t>(data, count), wireTime(Clock::now()));
    m_written = true;
  }
  m_wake.notify_all();
  return kStatusOk;
}

DriverStatus InProcessDriver::close() {
  const std::lock_guard lock(m_mutex);
  const bool wasOpen = m_open;
  m_open = false;
  m_toLink.clear();
  // Wakes a waitForBytes() in progress, which then returns false.
  m_readable.notify_all();
  return wasOpen ? kStatusOk : kStatusInvalidHandle;
}

bool InProcessDriver::waitForBytes(Clock::time_point until) {
  std::unique_lock lock(m_mutex);
  const auto ready = [this] { return !m_open || m_ended || !m_toLink.empty(); };
  m_readable.wait_until(lock, until, ready);
  // True also when the driver has ended with the port open, so the link goes on to read and gets
  // the error. A timeout or a closed port gives false.
  return m_open && (m_ended || !m_toLink.empty());
}

}  // namespace qx::sim
