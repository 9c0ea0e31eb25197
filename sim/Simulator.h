#pragma once

// The bus simulator: modules that answer frames behind a pseudo-terminal, paced and faulted;
// `qx simulate` and the serial path's tests run this one loop. The modules in process
// (InProcessDriver) keep the same schedule on a loop of their own.
//
// Every byte takes its wire time at the chosen baud rate, and no answer byte leaves before its
// wire time is over; answers and a module's unasked messages share the one wire; answers can be
// held back, lost, corrupted or doubled; finished downloads are dumped. The modules run their
// downloaded programs in real time, and the loop sleeps until the next thing a program does. The
// schedule itself is WireSchedule's; this loop reads the clock and moves the bytes.

#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "sim/WireSchedule.h"

namespace qx::sim {

class Simulator {
 public:
  using Clock = std::chrono::steady_clock;

  // `master` is the master side of the pseudo-terminal, non-blocking. `report` hears what
  // went wrong (a dump that could not be written, a failed read or write).
  Simulator(const SimulatorOptions& options, int master,
            std::function<void(const std::string&)> report);

  // Serves until `stop` turns true. With `waitMask` the waits use that signal mask (a signal
  // handler sets `stop`); without it they wake at least every 50 ms to look at `stop`.
  // False when the wire failed.
  bool run(const std::atomic<bool>& stop, const sigset_t* waitMask = nullptr);

  // A download whose every announced record has arrived, as a .qxp file path in DIR.
  static std::string dumpPath(const std::string& directory, std::uint8_t address);

 private:
  bool readWire();
  bool flushOutput();
  bool nextWakeUp(Clock::time_point now, timespec& timeout) const;
  void dump(const SimImage& image) const;
  bool fail(const char* what) const;

  WireSchedule m_schedule;
  int m_master;
  std::function<void(const std::string&)> m_report;
  std::string m_dumpDirectory;
  Bytes m_output;
  Clock::time_point m_lastSent{};
};

}  // namespace qx::sim
