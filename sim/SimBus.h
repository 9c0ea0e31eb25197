#pragma once

// The bus simulator's modules: bytes from the program go in one at a time, answer frames come
// out. No clock and no I/O here; the Simulator paces and delivers what this produces.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compiler/Model.h"
#include "link/Frame.h"
#include "link/FrameReceiver.h"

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

struct SimOutput {
  std::vector<Bytes> answers;
  std::vector<SimImage> images;
};

class SimBus {
 public:
  SimBus(const std::vector<std::uint8_t>& addresses, SimFaults faults);

  // Feeds one byte from the program; what the modules answer is appended to `out`.
  void receive(std::uint8_t byte, SimOutput& out);

  // Reports a move sends before the one marked last.
  static constexpr int kReportsPerMove = 4;

 private:
  struct Module {
    std::uint8_t address = 0;
    std::vector<DeviceRecord> records;
    std::vector<bool> stored;
    std::size_t storedCount = 0;
    float position = 0.0f;  // last reported
    float start = 0.0f;     // where the reports of the running move begin
    float target = 0.0f;
    int reportsSent = kReportsPerMove;
  };

  void handleFrame(std::span<const std::uint8_t> frame, SimOutput& out);
  // The module's answer to one command, if it gives one.
  std::optional<Bytes> answer(Module& module, std::uint8_t code,
                              std::span<const std::uint8_t> payload, SimOutput& out);
  Bytes nextReport(Module& module);
  void send(Bytes answer, SimOutput& out);

  link::FrameReceiver m_receiver;
  std::vector<Module> m_modules;
  SimFaults m_faults;
  std::uint64_t m_answerCount = 0;
};

}  // namespace qx::sim
