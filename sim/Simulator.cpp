#include "sim/Simulator.h"

#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "sim/ModuleDump.h"

namespace qx::sim {

namespace {

// Without a signal mask a stop request is seen within this time.
constexpr auto kStopCheckInterval = std::chrono::milliseconds(50);
// How much earlier than an answer byte is due a wait ends; the loop spins the rest, so that the
// byte leaves on time rather than a scheduler's wake-up later.
constexpr auto kWakeAllowance = std::chrono::microseconds(200);
// After an answer the link's next frame usually follows within its quiet window and a wake-up
// or two: for this long the loop looks at the wire without sleeping, so that the frame's wire
// time starts when it arrives and not one wake-up later. A download at a high rate keeps the
// simulator awake throughout; a quiet bus lets it sleep. The loop gives way at every turn: the
// kernel carries bytes across a pseudo-terminal in a worker thread, which must not wait behind
// it for the processor.
constexpr auto kListenAfterAnswer = std::chrono::milliseconds(3);

WireSchedule::Time wireTime(Simulator::Clock::time_point time) {
  return std::chrono::duration_cast<WireSchedule::Time>(time.time_since_epoch());
}

}  // namespace

Simulator::Simulator(const SimulatorOptions& options, int master,
                     std::function<void(const std::string&)> report)
    : m_schedule(options, wireTime(Clock::now())),
      m_master(master),
      m_report(std::move(report)),
      m_dumpDirectory(options.dumpDirectory) {}

bool Simulator::run(const std::atomic<bool>& stop, const sigset_t* waitMask) {
  // A timed wait may otherwise end up to 50 us late, more than half a byte time at 115200 baud.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  while (!stop) {
    const Clock::time_point now = Clock::now();
    WireSchedule::Step step = m_schedule.advance(wireTime(now));
    for (const SimImage& image : step.images) dump(image);
    m_output.insert(m_output.end(), step.write.begin(), step.write.end());
    if (!flushOutput()) return false;

    pollfd wire{m_master, static_cast<short>(POLLIN | (m_output.empty() ? 0 : POLLOUT)), 0};
    timespec timeout{};
    bool timed = nextWakeUp(now, timeout);
    if (waitMask == nullptr) {
      const timespec cap{0, std::chrono::nanoseconds(kStopCheckInterval).count()};
      if (!timed || timeout.tv_sec > 0 || timeout.tv_nsec > cap.tv_nsec) timeout = cap;
      timed = true;
    }
    if (now - m_lastSent < kListenAfterAnswer) {
      ::sched_yield();
      timeout = {};
      timed = true;
    }
    const int ready = ::ppoll(&wire, 1, timed ? &timeout : nullptr, waitMask);
    if (ready < 0 && errno != EINTR) return fail("ppoll");
    if (ready > 0 && (wire.revents & POLLIN) && !readWire()) return false;
  }
  return true;
}

std::string Simulator::dumpPath(const std::string& directory, std::uint8_t address) {
  return moduleDumpPath(directory, address);
}

bool Simulator::readWire() {
  std::uint8_t buffer[4096];
  while (true) {
    const ssize_t count = ::read(m_master, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) return true;
    if (count <= 0) return fail("read");
    m_schedule.received(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(count)),
                        wireTime(Clock::now()));
  }
}

bool Simulator::flushOutput() {
  while (!m_output.empty()) {
    const ssize_t count = ::write(m_master, m_output.data(), m_output.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) return true;
    if (count < 0) return fail("write");
    m_lastSent = Clock::now();
    m_output.erase(m_output.begin(), m_output.begin() + count);
  }
  return true;
}

bool Simulator::nextWakeUp(Clock::time_point now, timespec& timeout) const {
  std::optional<WireSchedule::Time> next = m_schedule.nextArrival();
  // A program that waits lets the loop sleep until its wait is over.
  if (const auto program = m_schedule.nextProgramEvent())
    next = std::min(next.value_or(*program), *program);
  if (const auto write = m_schedule.nextWrite()) {
    const WireSchedule::Time wake = *write - kWakeAllowance;
    next = std::min(next.value_or(wake), wake);
  }
  if (!next) return false;
  const auto wait = std::max(*next - wireTime(now), WireSchedule::Time::zero());
  timeout.tv_sec = static_cast<time_t>(wait.count() / 1'000'000'000);
  timeout.tv_nsec = static_cast<long>(wait.count() % 1'000'000'000);
  return true;
}

void Simulator::dump(const SimImage& image) const {
  if (m_dumpDirectory.empty()) return;
  if (Result<> written = writeModuleDump(m_dumpDirectory, image); !written.ok() && m_report) {
    m_report(written.error);
  }
}

bool Simulator::fail(const char* what) const {
  if (m_report) m_report(std::string(what) + ": " + std::strerror(errno));
  return false;
}

}  // namespace qx::sim
