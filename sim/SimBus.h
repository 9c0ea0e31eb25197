#pragma once

// The bus simulator's modules: bytes from the program go in one at a time, answer frames come
// out, and the modules run their downloaded programs on the module runtime. No clock and no I/O
// here: the caller passes the time in, and the Simulator paces and delivers what this produces.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "compiler/Model.h"
#include "link/Frame.h"
#include "link/FrameReceiver.h"
#include "runtime/Events.h"
#include "runtime/Motion.h"
#include "runtime/Stimuli.h"

namespace qx::runtime {
class Runtime;
}

namespace qx::sim {

using Bytes = std::vector<std::uint8_t>;

// Faults applied to the answers as they leave the bus, counting answers from 1; 0 is off.
struct SimFaults {
  std::uint32_t dropEvery = 0;       // the Nth answer is lost
  std::uint32_t corruptEvery = 0;    // the Nth answer goes out with its checksum one off
  std::uint32_t duplicateEvery = 0;  // the Nth answer goes out twice
};

// A module's download once every record its header announced has been stored.
struct SimImage {
  std::uint8_t address = 0;
  std::vector<DeviceRecord> records;
};

// A module message frame a program sent, at the bus's time it was sent.
struct SimMessage {
  runtime::Microseconds time = 0;
  Bytes frame;
};

struct SimOutput {
  std::vector<Bytes> answers;
  std::vector<SimImage> images;
  std::vector<SimMessage> messages;
};

class SimBus final : private runtime::EventSink {
 public:
  // The modules' programs see the input changes of `stimuli`, and their axes start, home and
  // stop where it says; modules are numbered there by the addresses they start with.
  SimBus(const std::vector<std::uint8_t>& addresses, SimFaults faults,
         runtime::Stimuli stimuli = {});
  ~SimBus() override;
  SimBus(const SimBus&) = delete;
  SimBus& operator=(const SimBus&) = delete;

  // Runs the programs and axes up to `now`, microseconds since the bus began (it only grows);
  // the messages they send are appended to `out`.
  void advanceTo(runtime::Microseconds now, SimOutput& out);
  // When advanceTo() next has something to do; runtime::kNever while the modules only wait.
  [[nodiscard]] runtime::Microseconds nextEvent() const;

  // Feeds one byte from the program, acting at the time last advanced to; what the modules
  // answer and send is appended to `out`.
  void receive(std::uint8_t byte, SimOutput& out);

  // How jog and home move an axis whose program has not enabled its motor with a speed set.
  static constexpr runtime::MotionLimits kOperationLimits{0.0, 20.0, 0.0};

 private:
  struct Module {
    std::uint8_t address = 0;
    int slot = 0;  // in the runtime: the address the module started with
    std::vector<DeviceRecord> records;
    std::vector<bool> stored;
    std::size_t storedCount = 0;
  };

  void onEvent(const runtime::Event& event) override;
  void applyToMask(std::uint8_t code, std::span<const std::uint8_t> payload);

  void handleFrame(std::span<const std::uint8_t> frame, SimOutput& out);
  // The module's answer to one command, if it gives one.
  std::optional<Bytes> answer(Module& module, std::uint8_t code,
                              std::span<const std::uint8_t> payload, SimOutput& out);
  Bytes positionReport(const Module& module) const;
  void send(Bytes answer, SimOutput& out);

  link::FrameReceiver m_receiver;
  std::vector<Module> m_modules;
  SimFaults m_faults;
  std::uint64_t m_answerCount = 0;
  // Behind a pointer: the runtime's header is not for Qt code, whose `emit` is a macro.
  std::unique_ptr<runtime::Runtime> m_runtime;
  SimOutput* m_messagesTo = nullptr;  // where the runtime's messages go while it acts
};

}  // namespace qx::sim
