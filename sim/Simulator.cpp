#include "sim/Simulator.h"

#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace qx::sim {

namespace {

// Without a signal mask a stop request is seen within this time.
constexpr auto kStopCheckInterval = std::chrono::milliseconds(50);
constexpr std::uint8_t kMessageCode = 6;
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

}  // namespace

Simulator::Simulator(const SimulatorOptions& options, int master,
                     std::function<void(const std::string&)> report)
    : m_bus(options.modules, options.faults),
      m_master(master),
      m_report(std::move(report)),
      m_byteTime(options.baud == 0
                     ? Clock::duration::zero()
                     : std::chrono::duration_cast<Clock::duration>(
                           std::chrono::nanoseconds(10'000'000'000LL) / options.baud)),
      m_answerDelay(std::chrono::milliseconds(options.answerDelayMs)),
      m_dumpDirectory(options.dumpDirectory),
      m_messageEvery(std::chrono::milliseconds(options.messageEveryMs)) {
  if (!options.message.empty() && !options.modules.empty()) {
    const Bytes text(options.message.begin(), options.message.end());
    m_message = link::composeFrame(options.modules.front(), kMessageCode, text);
    m_nextMessage = Clock::now() + m_messageEvery;
  }
}

bool Simulator::run(const std::atomic<bool>& stop, const sigset_t* waitMask) {
  // A timed wait may otherwise end up to 50 us late, more than half a byte time at 115200 baud.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  while (!stop) {
    const Clock::time_point now = Clock::now();
    deliverDueBytes(now);
    sendDueMessage(now);
    sendDueAnswers(now);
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
  return (std::filesystem::path(directory) / ("module-" + std::to_string(address) + ".qxp"))
      .string();
}

bool Simulator::readWire() {
  std::uint8_t buffer[4096];
  while (true) {
    const ssize_t count = ::read(m_master, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) return true;
    if (count <= 0) return fail("read");
    const Clock::time_point now = Clock::now();
    for (ssize_t i = 0; i < count; ++i) {
      m_receiveFree = std::max(m_receiveFree, now) + m_byteTime;
      m_incoming.push_back({m_receiveFree, buffer[i]});
    }
  }
}

void Simulator::deliverDueBytes(Clock::time_point now) {
  while (!m_incoming.empty() && m_incoming.front().due <= now) {
    const WireByte byte = m_incoming.front();
    m_incoming.pop_front();
    SimOutput out;
    m_bus.receive(byte.value, out);
    for (const Bytes& answer : out.answers) queueAnswer(answer, byte.due + m_answerDelay);
    for (const SimImage& image : out.images) dump(image);
  }
}

// Answers leave one after another. An answer's first byte is sent once its wire time is over,
// so that a repeat sent back to back begins one byte time after the first copy ends; the rest
// follows once the last byte is over, no byte earlier than its wire time. The link acts on whole
// frames, and one wake-up for the rest instead of one per byte spares both processes.
void Simulator::queueAnswer(const Bytes& answer, Clock::time_point ready) {
  const Clock::time_point start = std::max(m_sendFree, ready);
  m_sendFree = start + m_byteTime * static_cast<long>(answer.size());
  for (std::size_t i = 0; i < answer.size(); ++i) {
    m_outgoing.push_back({i == 0 ? start + m_byteTime : m_sendFree, answer[i]});
  }
}

// A module's program speaks on its own, unasked.
void Simulator::sendDueMessage(Clock::time_point now) {
  if (m_message.empty() || now < m_nextMessage) return;
  queueAnswer(m_message, now);
  m_nextMessage = now + m_messageEvery;
}

void Simulator::sendDueAnswers(Clock::time_point now) {
  while (!m_outgoing.empty() && m_outgoing.front().due <= now) {
    m_output.push_back(m_outgoing.front().value);
    m_outgoing.pop_front();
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
  std::optional<Clock::time_point> next;
  // The modules act on whole frames only, and answers are timed from the byte that completed
  // the frame: the bytes of one write are taken together once the last has crossed the wire.
  if (!m_incoming.empty()) next = m_incoming.back().due;
  if (!m_outgoing.empty()) {
    const Clock::time_point wake = m_outgoing.front().due - kWakeAllowance;
    next = std::min(next.value_or(wake), wake);
  }
  if (!m_message.empty()) next = std::min(next.value_or(m_nextMessage), m_nextMessage);
  if (!next) return false;
  const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::max(*next - now, Clock::duration::zero()));
  timeout.tv_sec = static_cast<time_t>(wait.count() / 1'000'000'000);
  timeout.tv_nsec = static_cast<long>(wait.count() % 1'000'000'000);
  return true;
}

void Simulator::dump(const SimImage& image) const {
  if (m_dumpDirectory.empty()) return;
  const std::string path = dumpPath(m_dumpDirectory, image.address);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (const DeviceRecord& record : image.records) {
    file.write(reinterpret_cast<const char*>(record.data()),
               static_cast<std::streamsize>(record.size()));
  }
  if (!file && m_report) m_report("cannot write " + path);
}

bool Simulator::fail(const char* what) const {
  if (m_report) m_report(std::string(what) + ": " + std::strerror(errno));
  return false;
}

}  // namespace qx::sim
