#pragma once

// `qx monitor --positions`: asks the modules where their axes stand, a round every period.

#include <QTimer>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "link/DeviceCommands.h"

namespace qx::cli {

// One module is asked at a time, the next once the last has answered or was given up: the link
// waits for one answer at a time, and requests crossing answers on the bus would be lost. A
// round that outlasts the period delays the next round to the tick after it. Another module's
// frame ends the link's wait for an answer, so a lost answer then brings no give-up: after
// kAnswerLimit the poller goes on without it.
class PositionPoller {
 public:
  // Twice the time the link takes to give a silent module up.
  static constexpr std::chrono::milliseconds kAnswerLimit{2 * link::kGiveUpTick *
                                                          link::kSupervisionIntervalMs};

  PositionPoller(link::DeviceCommands& commands, std::vector<std::uint8_t> modules,
                 std::chrono::milliseconds period);

  // The first round at once, then one every period.
  void start();
  // A position report from `address` arrived.
  void answered(std::uint8_t address);
  // The request to `address` went unanswered through its re-sends: that module is asked no more.
  void gaveUp(std::uint8_t address);
  bool hasModules() const { return !m_modules.empty(); }

 private:
  void startRound();
  void askNext();

  link::DeviceCommands& m_commands;
  std::vector<std::uint8_t> m_modules;
  QTimer m_timer;
  QTimer m_answerLimit;
  std::size_t m_next = 0;
  std::optional<std::uint8_t> m_asked;  // the module whose answer is awaited
};

}  // namespace qx::cli
