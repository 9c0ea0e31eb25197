#include "shell/device/SimulatedBus.h"

#include <filesystem>
#include <system_error>

#include "sim/PseudoTerminal.h"

namespace qx::shell {

SimulatedBus::SimulatedBus(QObject* parent) : QObject(parent) {}

SimulatedBus::~SimulatedBus() { stop(); }

Result<> SimulatedBus::start(const sim::SimulatorOptions& options) {
  stop();
  if (!options.dumpDirectory.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.dumpDirectory, error);
    if (error) {
      return Result<>::failure(options.dumpDirectory + ": " + error.message());
    }
  }
  auto terminal = std::make_unique<sim::PseudoTerminal>();
  if (Result<> opened = terminal->open(); !opened.ok()) return opened;
  m_options = options;
  m_terminal = std::move(terminal);
  m_simulator = std::make_unique<sim::Simulator>(m_options, m_terminal->master(),
                                                 [this](const std::string& text) {
                                                   // Runs on the simulator's thread; the signal
                                                   // crosses to the receiver's.
                                                   emit problem(QString::fromStdString(text));
                                                 });
  m_stop = false;
  m_running = true;
  m_thread = std::thread([this] {
    const bool served = m_simulator->run(m_stop);
    m_running = false;
    if (served) return;
    // The thread is joined on the owner's thread, once this one has returned.
    QMetaObject::invokeMethod(this, &SimulatedBus::endedOnItsOwn, Qt::QueuedConnection);
  });
  return {};
}

void SimulatedBus::endedOnItsOwn() {
  // A bus started since then is another one.
  if (!m_thread.joinable() || m_running) return;
  stop();
  emit ended();
}

void SimulatedBus::stop() {
  if (!m_thread.joinable()) return;
  // The simulator looks at the flag at least every 50 ms.
  m_stop = true;
  m_thread.join();
  m_running = false;
  m_simulator.reset();
  m_terminal.reset();
}

QString SimulatedBus::devicePath() const {
  if (!m_terminal || !isRunning()) return {};
  return QString::fromStdString(m_terminal->slaveName());
}

}  // namespace qx::shell
