#pragma once

// A one-shot timer on the Qt loop that counts microseconds: a timerfd behind a socket notifier.
// QTimer counts whole milliseconds, and the quiet window at 115200 baud is a tenth of one.
// Without a timerfd it falls back on a QTimer, rounding up to whole milliseconds.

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
  void expired();
  void arm(std::chrono::nanoseconds delay);

  int m_descriptor = -1;
  QSocketNotifier* m_notifier = nullptr;
  QTimer* m_fallback = nullptr;
  std::function<void()> m_onTimeout;
  bool m_active = false;
};

}  // namespace qx::serial
