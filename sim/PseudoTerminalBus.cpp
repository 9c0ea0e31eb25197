#include "sim/PseudoTerminalBus.h"

#include <filesystem>
#include <system_error>

#include "sim/PseudoTerminal.h"

namespace qx::sim {

PseudoTerminalBus::PseudoTerminalBus(std::function<void(const std::string&)> report)
    : m_report(std::move(report)) {}

PseudoTerminalBus::~PseudoTerminalBus() { stop(); }

Result PseudoTerminalBus::start(const SimulatorOptions& options) {
  stop();
  if (!options.dumpDirectory.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.dumpDirectory, error);
    if (error) {
      return Result::failure(options.dumpDirectory + ": " + error.message());
    }
  }
  auto terminal = std::make_unique<PseudoTerminal>();
  if (Result opened = terminal->open(); !opened.ok()) return opened;
  m_options = options;
  m_terminal = std::move(terminal);
  m_simulator =
      std::make_unique<Simulator>(m_options, m_terminal->master(), [this](const std::string& text) {
        if (m_report) m_report(text);
      });
  m_stop = false;
  m_running = true;
  // The thread is joined by stop(), on the owner's thread, also after it ended on its own.
  m_thread = std::thread([this] {
    m_simulator->run(m_stop);
    m_running = false;
  });
  return {};
}

void PseudoTerminalBus::stop() {
  if (!m_thread.joinable()) return;
  // The simulator looks at the flag at least every 50 ms.
  m_stop = true;
  m_thread.join();
  m_running = false;
  m_simulator.reset();
  m_terminal.reset();
}

std::string PseudoTerminalBus::devicePath() const {
  if (!m_terminal || !isRunning()) return {};
  return m_terminal->slaveName();
}

}  // namespace qx::sim
