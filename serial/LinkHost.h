#pragma once

// The Qt side of the device link: a serial port under the link's driver seam, the link run on
// the Qt event loop, and the locale texts that any Qt shell shows.
//
// LinkHost owns the serial driver and the link, polls the link when the port reports bytes (no
// timer runs while the bus is quiet), drives the supervision and quiet timers, and turns every
// other LinkView call into a signal; the editor and the command-line verbs connect to those
// signals.

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "link/Link.h"
#include "serial/PreciseTimer.h"
#include "serial/SerialDriver.h"

Q_DECLARE_METATYPE(qx::link::PreviewLine)

namespace qx::serial {

class LinkHost final : public QObject, public link::LinkView {
  Q_OBJECT
  // The TXenable and RXenable boxes; both ticked until told otherwise.
  Q_PROPERTY(bool txListed READ isTxListed WRITE setTxListed)
  Q_PROPERTY(bool rxListed READ isRxListed WRITE setRxListed)

 public:
  explicit LinkHost(QObject* parent = nullptr);
  ~LinkHost() override;

  // Empty: the converter is found by its description. Otherwise this device is opened.
  void setDevicePath(const QString& path);
  // The connect command; true when the link is up afterwards.
  bool connectLink(const link::ConnectOptions& options);
  // The disconnect command.
  void disconnectLink();

  link::Link& link() { return m_link; }
  const link::Link& link() const { return m_link; }
  SerialDriver& driver() { return m_driver; }
  // nullptr restores the link's default handlers. The handler must outlive its use.
  void setAnswerHandler(link::AnswerHandler* handler);

  // A stopped timer owned by the host whose ticks call `onTick`; the caller starts and stops it.
  // For the link-side timers that are not the link's own, such as the settle pause of a command.
  QTimer* makeTimer(int intervalMs, std::function<void()> onTick);

  void setTxListed(bool listed) { m_txListed = listed; }
  void setRxListed(bool listed) { m_rxListed = listed; }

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
  bool isTxListed() const override { return m_txListed; }
  bool isRxListed() const override { return m_rxListed; }

 signals:
  void statusShown(qx::link::StatusField field, const QString& text);
  void connectionSettingsEnabled(bool enabled);
  void txLabel(const QString& text);
  void rxLabel(const QString& text);
  void previewLine(const qx::link::PreviewLine& line);
  void messageLine(const QString& text);

 private:
  void pollNow();
  void quietTimeout();
  void endPoll();
  void watchForFrameEnd();

  SerialDriver m_driver;
  link::Link m_link;
  QTimer m_supervisionTimer;
  PreciseTimer m_quietTimer;
  PreciseTimer m_watchTimer;  // a frame can soon be complete
  std::chrono::steady_clock::time_point m_frameEndDue;
  bool m_frameEndExpected = false;  // said during the running poll
  bool m_txListed = true;
  bool m_rxListed = true;
  bool m_polling = false;
  std::chrono::steady_clock::time_point m_pollStarted;  // when the running poll began to read
  bool m_quietDeferred = false;                         // the quiet timer ended during a poll
};

}  // namespace qx::serial
