#include "sim/WireSchedule.h"

#include <algorithm>

namespace qx::sim {

WireSchedule::WireSchedule(const SimulatorOptions& options, Time start)
    : m_bus(options.modules, options.faults, options.inputs),
      m_start(start),
      m_byteTime(options.baud == 0
                     ? Time::zero()
                     : Time(std::chrono::nanoseconds(10'000'000'000LL) / options.baud)),
      m_answerDelay(std::chrono::milliseconds(options.answerDelayMs)),
      m_messageEvery(std::chrono::milliseconds(options.messageEveryMs)) {
  if (!options.message.empty() && !options.modules.empty()) {
    const Bytes text(options.message.begin(), options.message.end());
    m_message = link::composeFrame(options.modules.front(),
                                   static_cast<std::uint8_t>(link::Answer::Message), text);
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
  SimOutput out;
  m_bus.advanceTo(busTime(now), out);
  queueMessages(out.messages);
  takeDueBytes(now, step.write);
  return step;
}

runtime::Microseconds WireSchedule::busTime(Time time) const {
  return std::chrono::duration_cast<std::chrono::microseconds>(time - m_start).count();
}

// A program's message is ready when the program sends it, and takes its turn on the wire among
// the answers by that time.
void WireSchedule::queueMessages(std::vector<SimMessage>& messages) {
  for (SimMessage& message : messages) {
    const Time ready = m_start + std::chrono::microseconds(message.time);
    const auto after =
        std::upper_bound(m_answers.begin(), m_answers.end(), ready,
                         [](Time time, const Transmission& queued) { return time < queued.ready; });
    m_answers.insert(after, Transmission{ready, std::move(message.frame)});
  }
}

std::optional<WireSchedule::Time> WireSchedule::nextProgramEvent() const {
  const runtime::Microseconds next = m_bus.nextEvent();
  if (next == runtime::kNever) return std::nullopt;
  return m_start + std::chrono::microseconds(next);
}

void WireSchedule::deliverDueBytes(Time now, Step& step) {
  while (!m_incoming.empty() && m_incoming.front().due <= now) {
    const WireByte byte = m_incoming.front();
    m_incoming.pop_front();
    SimOutput out;
    // The modules act on the frame at the time its last byte has crossed the wire.
    m_bus.advanceTo(busTime(byte.due), out);
    m_bus.receive(byte.value, out);
    queueMessages(out.messages);
    Bytes frames;
    for (const Bytes& answer : out.answers) {
      frames.insert(frames.end(), answer.begin(), answer.end());
    }
    if (!frames.empty()) m_answers.push_back({byte.due + m_answerDelay, std::move(frames)});
    for (SimImage& image : out.images) step.images.push_back(std::move(image));
  }
}

// The wire carries one transmission at a time, in the order they became ready, as a shared bus
// would: a message waits for an answer on the wire and an answer for a message, never for more
// than one. A message ready at the same moment as an answer goes after it.
std::optional<WireSchedule::NextStart> WireSchedule::nextStart() const {
  std::optional<NextStart> next;
  if (!m_answers.empty()) next = NextStart{m_answers.front().ready, Sender::Answer};
  if (!m_message.empty() && (!next || m_nextMessage < next->start)) {
    next = NextStart{m_nextMessage, Sender::Message};
  }
  if (next) next->start = std::max(next->start, m_sendFree);
  return next;
}

// A transmission's first byte is written once its wire time is over, the rest once the last
// byte's is: no byte leaves before its time, and one wake-up for the rest instead of one per
// byte spares both processes. An answer and its repeat are one transmission, so the repeat
// leaves in the write that completes the answer however late the simulator gets the processor;
// as two writes, a late second one would reach the link after its quiet window and pass for the
// answer to its next frame. A late simulator writes everything that has fallen due at once.
void WireSchedule::takeDueBytes(Time now, Bytes& write) {
  while (true) {
    if (m_onWire) {
      OnWire& wire = *m_onWire;
      if (wire.sent == 0 && wire.start + m_byteTime <= now) {
        write.push_back(wire.bytes.front());
        wire.sent = 1;
      }
      if (wire.sent > 0 && wire.end <= now) {
        write.insert(write.end(), wire.bytes.begin() + static_cast<long>(wire.sent),
                     wire.bytes.end());
        wire.sent = wire.bytes.size();
      }
      if (wire.sent < wire.bytes.size()) return;
      m_onWire.reset();
    }
    const std::optional<NextStart> next = nextStart();
    if (!next || next->start > now) return;
    Bytes bytes;
    if (next->sender == Sender::Message) {
      bytes = m_message;
    } else {
      bytes = std::move(m_answers.front().bytes);
      m_answers.pop_front();
    }
    m_sendFree = next->start + m_byteTime * static_cast<long>(bytes.size());
    // The module's program sends its message and waits before the next one: a period shorter
    // than the message itself cannot fill the wire.
    if (next->sender == Sender::Message) m_nextMessage = m_sendFree + m_messageEvery;
    m_onWire = OnWire{next->start, m_sendFree, std::move(bytes)};
  }
}

std::optional<WireSchedule::Time> WireSchedule::nextWrite() const {
  if (m_onWire) return m_onWire->sent == 0 ? m_onWire->start + m_byteTime : m_onWire->end;
  const std::optional<NextStart> next = nextStart();
  if (!next) return std::nullopt;
  return next->start + m_byteTime;
}

// The modules act on whole frames only, and answers are timed from the byte that completed the
// frame: the bytes of one write are taken together once the last has crossed the wire.
std::optional<WireSchedule::Time> WireSchedule::nextArrival() const {
  if (m_incoming.empty()) return std::nullopt;
  return m_incoming.back().due;
}

}  // namespace qx::sim
