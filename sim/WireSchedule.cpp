#include "sim/WireSchedule.h"

#include <algorithm>

namespace qx::sim {

namespace {

constexpr std::uint8_t kMessageCode = 6;

}  // namespace

WireSchedule::WireSchedule(const SimulatorOptions& options, Time start)
    : m_bus(options.modules, options.faults),
      m_byteTime(options.baud == 0 ? Time::zero()
                                   : Time(std::chrono::nanoseconds(10'000'000'000LL) / options.baud)),
      m_answerDelay(std::chrono::milliseconds(options.answerDelayMs)),
      m_messageEvery(std::chrono::milliseconds(options.messageEveryMs)) {
  if (!options.message.empty() && !options.modules.empty()) {
    const Bytes text(options.message.begin(), options.message.end());
    m_message = link::composeFrame(options.modules.front(), kMessageCode, text);
    m_nextMessage = start + m_messageEvery;
  }
}

void WireSchedule::received(std::span<const std::uint8_t> bytes, Time now) {
  for (const std::uint8_t byte : bytes) {
    m_receiveFree = std::max(m_receiveFree, now) + m_byteTime;
    m_incoming.push_back({m_receiveFree, byte});
  }
}

WireSchedule::Step WireSchedule::advance(Time now) {
  Step step;
  deliverDueBytes(now, step);
  sendDueMessage(now);
  sendDueAnswers(now, step.write);
  return step;
}

void WireSchedule::deliverDueBytes(Time now, Step& step) {
  while (!m_incoming.empty() && m_incoming.front().due <= now) {
    const WireByte byte = m_incoming.front();
    m_incoming.pop_front();
    SimOutput out;
    m_bus.receive(byte.value, out);
    for (const Bytes& answer : out.answers) queueAnswer(answer, byte.due + m_answerDelay);
    for (SimImage& image : out.images) step.images.push_back(std::move(image));
  }
}

// Answers leave one after another. An answer's first byte is sent once its wire time is over,
// so that a repeat sent back to back begins one byte time after the first copy ends; the rest
// follows once the last byte is over, no byte earlier than its wire time. The link acts on whole
// frames, and one wake-up for the rest instead of one per byte spares both processes.
void WireSchedule::queueAnswer(const Bytes& answer, Time ready) {
  const Time start = std::max(m_sendFree, ready);
  m_sendFree = start + m_byteTime * static_cast<long>(answer.size());
  for (std::size_t i = 0; i < answer.size(); ++i) {
    m_outgoing.push_back({i == 0 ? start + m_byteTime : m_sendFree, answer[i]});
  }
}

// A module's program speaks on its own, unasked.
void WireSchedule::sendDueMessage(Time now) {
  if (m_message.empty() || now < m_nextMessage) return;
  queueAnswer(m_message, now);
  m_nextMessage = now + m_messageEvery;
}

void WireSchedule::sendDueAnswers(Time now, Bytes& write) {
  while (!m_outgoing.empty() && m_outgoing.front().due <= now) {
    write.push_back(m_outgoing.front().value);
    m_outgoing.pop_front();
  }
}

std::optional<WireSchedule::Time> WireSchedule::nextWrite() const {
  std::optional<Time> next;
  if (!m_outgoing.empty()) next = m_outgoing.front().due;
  if (!m_message.empty()) next = std::min(next.value_or(m_nextMessage), m_nextMessage);
  return next;
}

// The modules act on whole frames only, and answers are timed from the byte that completed the
// frame: the bytes of one write are taken together once the last has crossed the wire.
std::optional<WireSchedule::Time> WireSchedule::nextArrival() const {
  if (m_incoming.empty()) return std::nullopt;
  return m_incoming.back().due;
}

}  // namespace qx::sim
