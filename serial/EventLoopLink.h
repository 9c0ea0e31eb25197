#pragma once

// The device link run on the Qt event loop: it owns the serial driver, the simulated modules of
// this process and the link, polls the link when the driver in use reports bytes (no timer runs
// while the bus is quiet) and drives the supervision, quiet and settle timers. What the link has
// to show goes to the link's display (Link::setDisplay), never through here.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "link/Link.h"
#include "serial/PreciseTimer.h"
#include "serial/SerialDriver.h"
#include "serial/SimulatedModules.h"

namespace qx::serial {

class EventLoopLink final : public QObject, public link::LinkView {
  Q_OBJECT

 public:
  explicit EventLoopLink(QObject* parent = nullptr);
  ~EventLoopLink() override;

  // Empty: the converter is found by its description. Otherwise this device is opened.
  void setDevicePath(const QString& path);
  // Whether the next connect opens the simulated modules instead of the serial device.
  void useSimulatedModules(bool use) { m_useSimulated = use; }
  // The link is up on the simulated modules, or, while down, would open them next.
  bool usesSimulatedModules() const;
  // The connect command; true when the link is up afterwards.
  bool connectLink(const link::ConnectOptions& options);
  // The disconnect command.
  void disconnectLink();

  link::Link& link() { return m_link; }
  const link::Link& link() const { return m_link; }
  SerialDriver& driver() { return m_driver; }
  SimulatedModules& simulatedModules() { return m_simulated; }
  // nullptr restores the link's default handlers. The handler must outlive its use.
  void setAnswerHandler(link::AnswerHandler* handler);

  // What a tick of the settle timer runs (the device commands' settleTick).
  void setSettleTick(std::function<void()> onTick) { m_settleTick = std::move(onTick); }

  // LinkView: the timers and the clock.
  void setSupervisionTimerRunning(bool running) override;
  void startQuietTimer(std::chrono::microseconds window) override;
  void stopQuietTimer() override;
  void expectFrameEnd(std::chrono::microseconds soonest) override;
  void setSettleTimerRunning(bool running) override;
  std::optional<std::chrono::microseconds> clock() const override;

 private:
  void pollNow();
  // A driver reported bytes or a failure: the link polls if that driver is the one it opened.
  void driverAttention(const link::Driver& driver);
  void quietTimeout();
  void endPoll();
  void watchForFrameEnd();

  SerialDriver m_driver;
  SimulatedModules m_simulated;
  bool m_useSimulated = false;
  link::Driver* m_driverInUse = &m_driver;  // the one the link opened last
  link::Link m_link;
  QTimer m_supervisionTimer;
  QTimer m_settleTimer;
  std::function<void()> m_settleTick;
  PreciseTimer m_quietTimer;
  PreciseTimer m_watchTimer;  // a frame can soon be complete
  std::chrono::steady_clock::time_point m_frameEndDue;
  bool m_frameEndExpected = false;  // said during the running poll
  bool m_polling = false;
  std::chrono::steady_clock::time_point m_pollStarted;  // when the running poll began to read
  bool m_quietDeferred = false;                         // the quiet timer ended during a poll
};

}  // namespace qx::serial
