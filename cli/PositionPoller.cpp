/*
 * Walks the module list with a cursor that stands one past the module being asked. An answer, a
 * give-up or the answer limit moves it on, and a period tick starts a new walk only while no
 * answer is awaited.
 */
#include "cli/PositionPoller.h"

#include <algorithm>

namespace qx::cli {

PositionPoller::PositionPoller(link::DeviceCommands& commands, std::vector<std::uint8_t> modules,
                               std::chrono::milliseconds period)
    : m_commands(commands), m_modules(std::move(modules)) {
  m_timer.setInterval(period);
  QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
    if (!m_asked) startRound();
  });
  m_answerLimit.setSingleShot(true);
  m_answerLimit.setInterval(kAnswerLimit);
  QObject::connect(&m_answerLimit, &QTimer::timeout, &m_answerLimit, [this] { askNext(); });
}

void PositionPoller::start() {
  m_timer.start();
  startRound();
}

void PositionPoller::answered(std::uint8_t address) {
  if (m_asked == address) askNext();
}

void PositionPoller::gaveUp(std::uint8_t address) {
  const auto found = std::find(m_modules.begin(), m_modules.end(), address);
  if (found == m_modules.end()) return;
  // Erasing an entry before the cursor shifts the rest down. With modules 1, 2, 3 and m_next 2,
  // removing 1 leaves 2, 3 and m_next 1, which is still module 3.
  if (static_cast<std::size_t>(found - m_modules.begin()) < m_next) --m_next;
  m_modules.erase(found);
  if (m_asked == address) askNext();
}

void PositionPoller::startRound() {
  m_next = 0;
  askNext();
}

void PositionPoller::askNext() {
  // Cleared before the end-of-list check: a finished round leaves nothing awaited, which is what
  // lets the next tick start another.
  m_asked.reset();
  m_answerLimit.stop();
  if (m_next >= m_modules.size()) return;
  m_asked = m_modules[m_next++];
  m_answerLimit.start();
  m_commands.requestPosition(*m_asked);
}

}  // namespace qx::cli
