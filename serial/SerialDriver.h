#pragma once

// The link's driver seam over the system's serial ports: Qt SerialPort on Linux, the Win32 COM
// port driver on Windows (Qt SerialPort cannot read there under wine, and is not built for it).
// The converter shows up as a serial device whose USB product text is what "open by
// description" matches; an explicit device path (a real port, a pseudo-terminal or a symlink to
// one; COM3 on Windows) is opened instead when it is set.

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include "serial/windows/ComPortDriver.h"
#else
#include <QSerialPort>
#endif

#include "link/Driver.h"
#include "serial/PortAccess.h"

namespace qx::serial {

struct PortEntry {
  QString location;     // e.g. /dev/ttyUSB0
  QString description;  // the USB product text
};

// Every serial port the system lists, in the system's order.
std::vector<PortEntry> serialPorts();

// The device a user's --port or setting names. On Linux a relative path that exists names a
// file here, not a port under /dev; on Windows a name is a port (COM3) and stays as it is.
std::string deviceLocation(const std::string& path);

class SerialDriver final : public QObject, public link::Driver {
  Q_OBJECT

 public:
  explicit SerialDriver(QObject* parent = nullptr);
  explicit SerialDriver(QString devicePath, QObject* parent = nullptr);
  ~SerialDriver() override;

  // Empty: find the converter by description. Otherwise this device is counted and opened.
  void setDevicePath(const QString& path);
  const QString& devicePath() const { return m_devicePath; }

  std::uint32_t deviceCount() override;
  link::DriverStatus deviceDetail(std::uint32_t index) override;
  link::DriverStatus openByDescription(std::string_view description) override;
  link::DriverStatus setBaudRate(std::uint32_t baud) override;
  link::DriverStatus setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                            std::uint8_t parity) override;
  link::DriverStatus setFlowControl(std::uint16_t mode, std::uint8_t xon,
                                    std::uint8_t xoff) override;
  link::DriverStatus purge(std::uint32_t mask) override;
  // Non-zero once the device has failed or vanished (unplugged, far side of a pty closed).
  link::DriverStatus getStatus(std::uint32_t& rxQueueLength, std::uint32_t& txQueueLength,
                               std::uint32_t& eventStatus) override;
  link::DriverStatus readByte(std::uint8_t& byte) override;
  link::DriverStatus write(const std::uint8_t* data, std::size_t count) override;
  link::DriverStatus close() override;

  // Why the last open failed, with what fixes it; empty after an open that worked.
  const std::string& openProblem() const { return m_openProblem; }
  // What the device's driver holds received bytes for, as the last open left it.
  const ReceiveLatency& receiveLatency() const { return m_latency; }

  // Looks at the device without sleeping until it has bytes to read or fails, or until
  // `until`. True when there is something to read.
  bool watchUntil(std::chrono::steady_clock::time_point until);

 signals:
  // Bytes arrived or the device failed: the owner should run the link's poll now.
  void attention();

 private:
#ifdef _WIN32
  // Called on the port's reader thread: one queued attention at a time reaches the loop.
  void postAttention();

  std::unique_ptr<ComPortDriver> m_port;
  std::atomic<bool> m_attentionPosted = false;
#else
  void onError(QSerialPort::SerialPortError error);
  bool deviceReportsFailure() const;
  void markLost();
  void takeWaitingBytes();
  link::DriverStatus portStatus() const;

  QSerialPort m_port;
  bool m_lost = false;
#endif
  QString m_devicePath;
  std::vector<PortEntry> m_enumerated;
  std::string m_openProblem;
  ReceiveLatency m_latency;
};

}  // namespace qx::serial
