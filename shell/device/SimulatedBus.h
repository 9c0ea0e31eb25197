#pragma once

// The bus simulator of `qx simulate` on a thread of its own behind a new pseudo-terminal, whose
// device the link opens like a converter's port: the serial path's tests and benchmarks. The
// editor's "Simulated modules" run in process instead (serial::SimulatedModules).

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

#include "result/Result.h"
#include "sim/Simulator.h"

namespace qx::sim {
class PseudoTerminal;
}

namespace qx::shell {

class SimulatedBus final : public QObject {
  Q_OBJECT

 public:
  explicit SimulatedBus(QObject* parent = nullptr);
  ~SimulatedBus() override;

  // Starts serving `options` (stopping a bus that runs); else says what failed. A dump
  // directory is created when missing.
  Result<> start(const sim::SimulatorOptions& options);
  // Ends the simulation and closes the pseudo-terminal: a port open on it sees a hang-up.
  void stop();

  // The simulator still serves: started, and neither stopped nor ended on its own.
  bool isRunning() const { return m_running; }
  // The serial device to open; empty while stopped.
  QString devicePath() const;
  const sim::SimulatorOptions& options() const { return m_options; }

 signals:
  // The simulator could not write a dump or lost its side of the wire. Queued from its thread.
  void problem(const QString& text);
  // The simulator ended on its own (its side of the wire failed); stop() has been run.
  void ended();

 private:
  void endedOnItsOwn();

  sim::SimulatorOptions m_options;
  std::unique_ptr<sim::PseudoTerminal> m_terminal;
  std::unique_ptr<sim::Simulator> m_simulator;
  std::atomic<bool> m_stop = false;
  std::atomic<bool> m_running = false;
  std::thread m_thread;
};

}  // namespace qx::shell
