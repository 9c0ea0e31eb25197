#pragma once

// The bus simulator of `qx simulate` on a thread of its own behind a new pseudo-terminal, whose
// device a link opens like a converter's port: the serial path's tests and benchmarks. The
// editor's "Simulated modules" run in process instead (InProcessDriver). POSIX.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "compiler/Result.h"
#include "sim/Simulator.h"

namespace qx::sim {

class PseudoTerminal;

class PseudoTerminalBus final {
 public:
  // `report` hears, on the simulator's thread, a dump it could not write or its side of the
  // wire failing (the simulator then ends on its own).
  explicit PseudoTerminalBus(std::function<void(const std::string&)> report = {});
  ~PseudoTerminalBus();
  PseudoTerminalBus(const PseudoTerminalBus&) = delete;
  PseudoTerminalBus& operator=(const PseudoTerminalBus&) = delete;

  // Starts serving `options` (stopping a bus that runs); else says what failed. A dump
  // directory is created when missing.
  Result start(const SimulatorOptions& options);
  // Ends the simulation and closes the pseudo-terminal: a port open on it sees a hang-up.
  void stop();

  // The simulator still serves: started, and neither stopped nor ended on its own.
  bool isRunning() const { return m_running; }
  // The serial device to open; empty while stopped.
  std::string devicePath() const;
  const SimulatorOptions& options() const { return m_options; }

 private:
  std::function<void(const std::string&)> m_report;
  SimulatorOptions m_options;
  std::unique_ptr<PseudoTerminal> m_terminal;
  std::unique_ptr<Simulator> m_simulator;
  std::atomic<bool> m_stop = false;
  std::atomic<bool> m_running = false;
  std::thread m_thread;
};

}  // namespace qx::sim
