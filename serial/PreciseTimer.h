#pragma once

// A one-shot timer on the Qt loop that counts microseconds: a timerfd behind a socket notifier
// (on Windows a high-resolution waitable timer behind an event notifier). QTimer counts whole
// milliseconds, and the quiet window at 115200 baud is a tenth of one. Without a timerfd it
// falls back on a QTimer, rounding up to whole milliseconds.
//
// A sleeping process wakes late, the more the longer it slept (100 to 200 us after a wait of a
// few milliseconds on a virtual machine): the timerfd is armed a little early and the last
// stretch is spun, so that the timer ends on time and not one wake-up later. Arming costs a
// system call that a virtual machine makes dear, so a timer moved to a later end or stopped
// keeps its wake-up and looks again when it comes; and a wake-up already due (a wait shorter
// than the allowance, as the quiet window at high baud rates) is a call queued on the loop, since
// a timerfd set to expire at once costs an interrupt as well.

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <functional>

namespace qx::serial {

class PreciseTimer final : public QObject {
 public:
  // `onTimeout` runs on the loop when a started timer ends.
  explicit PreciseTimer(std::function<void()> onTimeout, QObject* parent = nullptr);
  ~PreciseTimer() override;
  PreciseTimer(const PreciseTimer&) = delete;
  PreciseTimer& operator=(const PreciseTimer&) = delete;

  // Ends `delay` from now (at once when it is not positive); a timer already running ends then
  // instead.
  void start(std::chrono::microseconds delay);
  void stop();
  bool isActive() const { return m_active; }

 private:
  using Clock = std::chrono::steady_clock;

  void timerfdExpired();
  // A wake-up came: ends the timer if its end is near, else waits on.
  void wakeUp();
  // Wakes the loop at `wake` (at once when that has passed) unless a wake-up no later is due.
  void wakeAt(Clock::time_point wake);
  // Where the loop stops sleeping and spins to the end.
  Clock::time_point spinFrom() const;

#ifdef _WIN32
  void* m_waitable = nullptr;  // HANDLE of the waitable timer
  QObject* m_notifier = nullptr;
#else
  int m_descriptor = -1;
  QSocketNotifier* m_notifier = nullptr;
#endif
  QTimer* m_fallback = nullptr;
  std::function<void()> m_onTimeout;
  bool m_active = false;
  bool m_armed = false;   // the timerfd
  bool m_queued = false;  // a call on the loop
  Clock::time_point m_deadline{};
  Clock::time_point m_wake{};  // the timerfd's
};

// How much earlier than its end the timerfd wakes the loop; the rest is spun.
inline constexpr std::chrono::microseconds kPreciseTimerWakeAllowance{200};

}  // namespace qx::serial
