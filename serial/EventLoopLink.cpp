#include "serial/EventLoopLink.h"

#include <utility>

#include "link/DeviceCommands.h"

namespace qx::serial {

namespace {

// A frame's end is watched for from this long before it can come at the soonest (the wake-up
// after a long sleep is late by about as much) until this long after (the way across a
// pseudo-terminal or a converter): the poll then runs as the bytes arrive. Outside that span
// the loop sleeps until the port reports bytes.
constexpr std::chrono::microseconds kWatchLead{500};
constexpr std::chrono::microseconds kWatchSpan{500};

// A running timer keeps its phase: QTimer::start() on an active timer would restart it.
void setRunning(QTimer& timer, bool running) {
  if (running && !timer.isActive()) timer.start();
  if (!running) timer.stop();
}

}  // namespace

EventLoopLink::EventLoopLink(QObject* parent)
    : QObject(parent),
      m_link(m_driver, *this),
      m_quietTimer([this] { quietTimeout(); }, this),
      m_watchTimer([this] { watchForFrameEnd(); }, this) {
  m_supervisionTimer.setInterval(link::kSupervisionIntervalMs);
  connect(&m_supervisionTimer, &QTimer::timeout, this, [this] { m_link.timeoutTick(); });
  m_settleTimer.setInterval(link::kSettleTimerIntervalMs);
  connect(&m_settleTimer, &QTimer::timeout, this, [this] {
    if (m_settleTick) m_settleTick();
  });
  // The poll runs when the port reports bytes or a failure (an unplugged converter, a closed
  // pseudo-terminal), not on a timer: a quiet bus costs no time at all.
  connect(&m_driver, &SerialDriver::attention, this, [this] { driverAttention(m_driver); });
  connect(&m_simulated, &SimulatedModules::attention, this,
          [this] { driverAttention(m_simulated); });
}

EventLoopLink::~EventLoopLink() = default;

void EventLoopLink::setDevicePath(const QString& path) { m_driver.setDevicePath(path); }

bool EventLoopLink::usesSimulatedModules() const {
  return m_link.isConnected() ? m_driverInUse == &m_simulated : m_useSimulated;
}

bool EventLoopLink::connectLink(const link::ConnectOptions& options) {
  if (!m_link.isConnected()) {
    m_driverInUse = m_useSimulated ? static_cast<link::Driver*>(&m_simulated) : &m_driver;
    m_link.setDriver(*m_driverInUse);
  }
  m_link.connectCommand(options);
  return m_link.isConnected();
}

void EventLoopLink::disconnectLink() { m_link.disconnectCommand(); }

void EventLoopLink::setAnswerHandler(link::AnswerHandler* handler) {
  m_link.setAnswerHandler(handler);
}

void EventLoopLink::setSupervisionTimerRunning(bool running) {
  setRunning(m_supervisionTimer, running);
}

void EventLoopLink::setSettleTimerRunning(bool running) {
  // Each start counts a whole interval from now, as the download expects of a new pause.
  if (running) {
    m_settleTimer.start();
  } else {
    m_settleTimer.stop();
  }
}

void EventLoopLink::startQuietTimer(std::chrono::microseconds window) {
  // The window counts from the bytes the running poll read, not from the end of handling them.
  const auto handling = m_polling ? std::chrono::steady_clock::now() - m_pollStarted
                                  : std::chrono::steady_clock::duration::zero();
  m_quietTimer.start(std::chrono::duration_cast<std::chrono::microseconds>(window - handling));
}

void EventLoopLink::stopQuietTimer() { m_quietTimer.stop(); }

std::optional<std::chrono::microseconds> EventLoopLink::clock() const {
  // Bytes being handled arrived when the poll began to read them.
  const auto now = m_polling ? m_pollStarted : std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch());
}

void EventLoopLink::expectFrameEnd(std::chrono::microseconds soonest) {
  m_frameEndExpected = true;
  const auto now = std::chrono::steady_clock::now();
  const auto due = now + soonest;
  // An earlier end still awaited comes first: the watch then goes on past it.
  if (m_watchTimer.isActive() && m_frameEndDue <= due) return;
  m_frameEndDue = due;
  m_watchTimer.start(std::chrono::duration_cast<std::chrono::microseconds>(soonest - kWatchLead));
}

void EventLoopLink::pollNow() {
  // A slot that spins an event loop inside a poll must not start a second one: the outer poll
  // has already counted the bytes it is about to read.
  if (m_polling) return;
  m_polling = true;
  m_frameEndExpected = false;
  m_pollStarted = std::chrono::steady_clock::now();
  m_link.poll();
  endPoll();
}

void EventLoopLink::driverAttention(const link::Driver& driver) {
  if (m_link.isConnected() && m_driverInUse == &driver) pollNow();
}

void EventLoopLink::watchForFrameEnd() {
  if (m_polling || !m_link.isConnected()) return;
  const auto until = m_frameEndDue + kWatchSpan;
  // The simulated modules' thread wakes this one as it hands bytes over: no need to spin.
  const bool readable =
      m_driverInUse == &m_simulated ? m_simulated.waitForBytes(until) : m_driver.watchUntil(until);
  if (readable) pollNow();
}

void EventLoopLink::quietTimeout() {
  // Bytes are still being read: the window starts again once they are.
  if (m_polling) {
    m_quietDeferred = true;
    return;
  }
  m_polling = true;
  m_frameEndExpected = false;
  m_pollStarted = std::chrono::steady_clock::now();
  m_link.quietTimeout();
  endPoll();
}

void EventLoopLink::endPoll() {
  m_polling = false;
  // A frame ended and nothing new is awaited: no watch is needed.
  if (!m_frameEndExpected && m_link.receiver().position() == 0) m_watchTimer.stop();
  if (!m_quietDeferred) return;
  m_quietDeferred = false;
  if (m_link.isAwaitingQuiet()) m_quietTimer.start(m_link.quietWindow());
}

}  // namespace qx::serial
