#pragma once

// The simulator's wire on a clock the caller passes in: the program's bytes cross it one byte
// time each, the modules act on whole frames, and what they send goes out paced the same way.
// No clock and no I/O here; the Simulator reads the time and moves the bytes.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/Stimuli.h"
#include "sim/SimBus.h"

namespace qx::sim {

struct SimulatorOptions {
  std::vector<std::uint8_t> modules{0};
  std::uint32_t baud = 0;  // 0: bytes take no time on the wire
  std::uint32_t answerDelayMs = 0;
  SimFaults faults;
  std::string dumpDirectory;  // empty: no dumps
  std::string message;        // empty: no module speaks unasked
  std::uint32_t messageEveryMs = 1000;
  runtime::Stimuli inputs;  // what the modules' programs see on their inputs, and their axes
};

class WireSchedule {
 public:
  // From any origin the caller keeps; it only has to grow.
  using Time = std::chrono::nanoseconds;

  // What is due at one moment: the bytes for one write, and the downloads just completed.
  struct Step {
    Bytes write;
    std::vector<SimImage> images;
  };

  WireSchedule(const SimulatorOptions& options, Time start);

  // The program wrote `bytes`; they reached the simulator at `now`.
  void received(std::span<const std::uint8_t> bytes, Time now);
  // Everything due by `now`: frames that have crossed the wire are handed to the modules, and
  // what the modules send is taken as far as its wire time allows.
  Step advance(Time now);

  // When advance() will next have bytes to write; nullopt while nothing is to be sent.
  std::optional<Time> nextWrite() const;
  // When a frame the program wrote will have crossed the wire; nullopt when none is on it.
  std::optional<Time> nextArrival() const;
  // When the modules' programs or axes next act; nullopt while they only wait.
  std::optional<Time> nextProgramEvent() const;

  Time byteTime() const { return m_byteTime; }

 private:
  struct WireByte {
    Time due;  // when its last bit has crossed the wire
    std::uint8_t value;
  };
  // Frames a module sends back to back: an answer with its repeat, or a message.
  struct Transmission {
    Time ready;
    Bytes bytes;
  };
  struct OnWire {
    Time start;
    Time end;
    Bytes bytes;
    std::size_t sent = 0;
  };
  enum class Sender { Answer, Message };
  struct NextStart {
    Time start;
    Sender sender;
  };

  void deliverDueBytes(Time now, Step& step);
  std::optional<NextStart> nextStart() const;
  void takeDueBytes(Time now, Bytes& write);
  [[nodiscard]] runtime::Microseconds busTime(Time time) const;
  void queueMessages(std::vector<SimMessage>& messages);

  SimBus m_bus;
  Time m_start;  // the bus's time 0
  Time m_byteTime;
  Time m_answerDelay;
  Time m_messageEvery;
  Bytes m_message;  // empty: no module speaks unasked
  Time m_nextMessage{};
  std::deque<WireByte> m_incoming;
  std::deque<Transmission> m_answers;
  std::optional<OnWire> m_onWire;
  Time m_receiveFree{};
  Time m_sendFree{};
};

}  // namespace qx::sim
