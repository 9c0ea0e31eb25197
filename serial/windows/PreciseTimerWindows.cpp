// PreciseTimer on Windows: a waitable timer (high resolution where the system has it) wakes the
// loop through an event notifier, and the last stretch is spun, as the timerfd does on Linux.

#include <windows.h>

#include <QWinEventNotifier>

#include "serial/PreciseTimer.h"

namespace qx::serial {

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

HANDLE createWaitableTimer() {
  // Older systems refuse the high-resolution flag: a plain timer then, as fine as the system's
  // timer period.
  HANDLE timer = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
  if (timer == nullptr) timer = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  return timer;
}

}  // namespace

PreciseTimer::PreciseTimer(std::function<void()> onTimeout, QObject* parent)
    : QObject(parent), m_waitable(createWaitableTimer()), m_onTimeout(std::move(onTimeout)) {
  if (m_waitable == nullptr) {
    m_fallback = new QTimer(this);
    m_fallback->setSingleShot(true);
    m_fallback->setTimerType(Qt::PreciseTimer);
    connect(m_fallback, &QTimer::timeout, this, [this] {
      m_active = false;
      m_onTimeout();
    });
    return;
  }
  auto* notifier = new QWinEventNotifier(m_waitable, this);
  connect(notifier, &QWinEventNotifier::activated, this, &PreciseTimer::timerfdExpired);
  m_notifier = notifier;
}

PreciseTimer::~PreciseTimer() {
  delete m_notifier;
  if (m_waitable != nullptr) ::CloseHandle(m_waitable);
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
  // Relative due times are negative, in units of 100 ns.
  const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now);
  LARGE_INTEGER due;
  due.QuadPart = -std::max<LONGLONG>(1, delay.count() / 100);
  ::SetWaitableTimer(m_waitable, &due, 0, nullptr, nullptr, FALSE);
  m_armed = true;
  m_wake = wake;
}

PreciseTimer::Clock::time_point PreciseTimer::spinFrom() const {
  return m_deadline - kPreciseTimerWakeAllowance;
}

// The waitable timer was signalled (the name is the Linux one's: a timer expired).
void PreciseTimer::timerfdExpired() {
  // A manual-reset timer stays signalled until it is set again.
  if (!m_armed) return;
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
  m_active = false;
  m_onTimeout();
}

}  // namespace qx::serial
