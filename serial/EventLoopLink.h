#pragma once

// The device link run on the Qt event loop: it owns the serial driver, the simulated modules of
// this process and the link, polls the link when the driver in use reports bytes (no timer runs
// while the bus is quiet) and drives the supervision and quiet timers. What the link has to show
// goes to a LinkDisplay: the editor's windows or the console of a command-line verb.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "link/Link.h"
#include "serial/PreciseTimer.h"
#include "serial/SerialDriver.h"
#include "serial/SimulatedModules.h"

namespace qx::serial {

// What a link shows. Each call has an empty default, so a display takes only what it shows;
// both directions of the transmission preview are listed unless it says otherwise.
class LinkDisplay {
 public:
  virtual ~LinkDisplay() = default;

  virtual void showStatus(link::StatusField /*field*/, std::string_view /*text*/) {}
  virtual void setConnectionSettingsEnabled(bool /*enabled*/) {}
  virtual void setTxLabel(std::string_view /*text*/) {}
  virtual void setRxLabel(std::string_view /*text*/) {}
  virtual void appendPreviewLine(const link::PreviewLine& /*line*/) {}
  virtual void appendMessageLine(std::string_view /*text*/) {}
  virtual bool isTxListed() const { return true; }
  virtual bool isRxListed() const { return true; }
};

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

  // A stopped timer owned by the host whose ticks call `onTick`; the caller starts and stops it.
  // For the link-side timers that are not the link's own, such as the settle pause of a command.
  QTimer* makeTimer(int intervalMs, std::function<void()> onTick);

  // Where the link's texts and lines go; nullptr shows nothing. It must outlive its use.
  void setDisplay(LinkDisplay* display) { m_display = display ? display : &m_noDisplay; }

  // LinkView.
  void showStatus(link::StatusField field, std::string_view text) override;
  void setConnectionSettingsEnabled(bool enabled) override;
  void setSupervisionTimerRunning(bool running) override;
  void startQuietTimer(std::chrono::microseconds window) override;
  void stopQuietTimer() override;
  void expectFrameEnd(std::chrono::microseconds soonest) override;
  void setTxLabel(std::string_view text) override;
  void setRxLabel(std::string_view text) override;
  void appendPreviewLine(const link::PreviewLine& line) override;
  void appendMessageLine(std::string_view text) override;
  std::optional<std::chrono::microseconds> clock() const override;
  bool isTxListed() const override { return m_display->isTxListed(); }
  bool isRxListed() const override { return m_display->isRxListed(); }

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
  PreciseTimer m_quietTimer;
  PreciseTimer m_watchTimer;  // a frame can soon be complete
  std::chrono::steady_clock::time_point m_frameEndDue;
  bool m_frameEndExpected = false;  // said during the running poll
  LinkDisplay m_noDisplay;
  LinkDisplay* m_display = &m_noDisplay;
  bool m_polling = false;
  std::chrono::steady_clock::time_point m_pollStarted;  // when the running poll began to read
  bool m_quietDeferred = false;                         // the quiet timer ended during a poll
};

}  // namespace qx::serial
