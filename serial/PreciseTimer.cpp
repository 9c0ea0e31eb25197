/*
 * Ends a timer on its microsecond by waking the loop early and spinning up to the deadline. A
 * start stores the deadline and asks for a wake-up, which comes from the timerfd or from a queued
 * call. Both lead to wakeUp(), which goes by the state it finds then: stopped, moved later or due.
 * With the QTimer fallback none of that path runs.
 */
#include "serial/PreciseTimer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace qx::serial {

PreciseTimer::PreciseTimer(std::function<void()> onTimeout, QObject* parent)
    : QObject(parent),
      m_descriptor(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)),
      m_onTimeout(std::move(onTimeout)) {
  if (m_descriptor < 0) {
    m_fallback = new QTimer(this);
    m_fallback->setSingleShot(true);
    m_fallback->setTimerType(Qt::PreciseTimer);
    connect(m_fallback, &QTimer::timeout, this, [this] {
      m_active = false;
      m_onTimeout();
    });
    return;
  }
  m_notifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &PreciseTimer::timerfdExpired);
}

PreciseTimer::~PreciseTimer() {
  // Deleted by hand because QObject would delete its children only after this body, when the
  // descriptor they watch is already closed.
  delete m_notifier;
  if (m_descriptor >= 0) ::close(m_descriptor);
}

void PreciseTimer::start(std::chrono::microseconds delay) {
  m_active = true;
  if (m_fallback != nullptr) {
    m_fallback->start(std::chrono::ceil<std::chrono::milliseconds>(
        std::max(delay, std::chrono::microseconds::zero())));
    return;
  }
  m_deadline = Clock::now() + delay;
  wakeAt(spinFrom());
}

void PreciseTimer::stop() {
  if (!m_active) return;
  m_active = false;
  if (m_fallback != nullptr) m_fallback->stop();
}

void PreciseTimer::wakeAt(Clock::time_point wake) {
  // A wake-up due no later serves: it looks again when it comes.
  if (m_queued || (m_armed && m_wake <= wake)) return;
  const Clock::time_point now = Clock::now();
  if (wake <= now) {
    m_queued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          m_queued = false;
          wakeUp();
        },
        Qt::QueuedConnection);
    return;
  }
  // Above zero here, since wake is later than now; a zero it_value would disarm the timerfd.
  const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now);
  itimerspec setting{};
  setting.it_value.tv_sec = static_cast<time_t>(delay.count() / 1'000'000'000);
  setting.it_value.tv_nsec = static_cast<long>(delay.count() % 1'000'000'000);
  ::timerfd_settime(m_descriptor, 0, &setting, nullptr);
  m_armed = true;
  m_wake = wake;
}

// A 5 ms wait sleeps until 4.8 ms; for 150 us this point has already passed, so wakeAt() queues a
// call.
PreciseTimer::Clock::time_point PreciseTimer::spinFrom() const {
  return m_deadline - kPreciseTimerWakeAllowance;
}

void PreciseTimer::timerfdExpired() {
  std::uint64_t expirations = 0;
  // Nothing to read: the wake-up was moved after it had come.
  if (::read(m_descriptor, &expirations, sizeof expirations) != sizeof expirations) return;
  // Cleared before wakeUp(), or wakeAt() would take the spent wake-up for a pending one and arm
  // nothing.
  m_armed = false;
  wakeUp();
}

void PreciseTimer::wakeUp() {
  if (!m_active) return;
  if (Clock::now() < spinFrom()) {
    wakeAt(spinFrom());  // moved to a later end since it was armed
    return;
  }
  while (Clock::now() < m_deadline) {
  }
  // Cleared before the callback, so that a start() made inside it stays in force.
  m_active = false;
  m_onTimeout();
}

}  // namespace qx::serial
