#include "serial/SerialDriver.h"

#include <poll.h>
#include <unistd.h>

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSignalBlocker>
#include <QTimer>
#include <cerrno>
#include <filesystem>

namespace qx::serial {

using link::DriverStatus;
using link::kStatusDeviceNotFound;
using link::kStatusDeviceNotOpened;
using link::kStatusInvalidHandle;
using link::kStatusIoError;
using link::kStatusOk;

namespace {

bool isDeviceFailure(QSerialPort::SerialPortError error) {
  switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
    case QSerialPort::UnknownError:
      return true;
    default:
      return false;
  }
}

// The open port's descriptor (negative when closed), for what QSerialPort does not offer.
int descriptorOf(const QSerialPort& port) { return static_cast<int>(port.handle()); }

// Why the port at `location` did not open, with the fix where there is one.
std::string openFailure(const QString& location, const QSerialPort& port) {
  const std::string path = location.toStdString();
  switch (port.error()) {
    case QSerialPort::DeviceNotFoundError:
      return describeOpenFailure(path, ENOENT);
    case QSerialPort::PermissionError:
      // The port says the same of a device in use and of one the user may not open.
      return describeOpenFailure(
          path, ::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES ? EACCES : EBUSY);
    default:
      return path + ": " + port.errorString().toStdString();
  }
}

// The port's descriptor, asked whether bytes can be read.
pollfd readableQuery(const QSerialPort& port) { return pollfd{descriptorOf(port), POLLIN, 0}; }

}  // namespace

std::string deviceLocation(const std::string& path) {
  std::error_code error;
  if (!path.empty() && std::filesystem::exists(path, error)) {
    return std::filesystem::absolute(path, error).string();
  }
  return path;
}

std::vector<PortEntry> serialPorts() {
  std::vector<PortEntry> ports;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    ports.push_back({info.systemLocation(), info.description()});
  }
  return ports;
}

SerialDriver::SerialDriver(QObject* parent) : SerialDriver(QString(), parent) {}

SerialDriver::SerialDriver(QString devicePath, QObject* parent)
    : QObject(parent), m_port(this), m_devicePath(std::move(devicePath)) {
  connect(&m_port, &QSerialPort::readyRead, this, &SerialDriver::attention);
  connect(&m_port, &QSerialPort::errorOccurred, this, &SerialDriver::onError);
}

SerialDriver::~SerialDriver() = default;

void SerialDriver::setDevicePath(const QString& path) { m_devicePath = path; }

std::uint32_t SerialDriver::deviceCount() {
  if (!m_devicePath.isEmpty()) return QFileInfo::exists(m_devicePath) ? 1 : 0;
  m_enumerated = serialPorts();
  return static_cast<std::uint32_t>(m_enumerated.size());
}

DriverStatus SerialDriver::deviceDetail(std::uint32_t index) {
  if (!m_devicePath.isEmpty()) {
    return index == 0 && QFileInfo::exists(m_devicePath) ? kStatusOk : kStatusDeviceNotFound;
  }
  return index < m_enumerated.size() ? kStatusOk : kStatusDeviceNotFound;
}

DriverStatus SerialDriver::openByDescription(std::string_view description) {
  if (m_port.isOpen()) m_port.close();
  m_lost = false;
  m_port.clearError();
  m_openProblem.clear();
  m_latency = {};

  QString location = m_devicePath;
  if (location.isEmpty()) {
    const QString wanted = QString::fromUtf8(description.data(), qsizetype(description.size()));
    for (const PortEntry& port : serialPorts()) {
      if (port.description == wanted) {
        location = port.location;
        break;
      }
    }
    if (location.isEmpty()) return kStatusDeviceNotFound;
  }
  m_port.setPortName(location);
  if (!m_port.open(QIODevice::ReadWrite)) {
    const bool missing = m_port.error() == QSerialPort::DeviceNotFoundError;
    m_openProblem = openFailure(location, m_port);
    m_port.clearError();
    return missing ? kStatusDeviceNotFound : kStatusDeviceNotOpened;
  }
  // A converter that holds answers back for its latency timer would make every record wait.
  m_latency = requestLowLatency(descriptorOf(m_port), location.toStdString());
  return kStatusOk;
}

DriverStatus SerialDriver::setBaudRate(std::uint32_t baud) {
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  return m_port.setBaudRate(static_cast<qint32>(baud)) ? kStatusOk : kStatusIoError;
}

DriverStatus SerialDriver::setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                                  std::uint8_t parity) {
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  // The bus runs 8N1 only; other framings are refused rather than guessed.
  if (wordLength != 8 || stopBits != 0 || parity != 0) return kStatusIoError;
  const bool ok = m_port.setDataBits(QSerialPort::Data8) &&
                  m_port.setStopBits(QSerialPort::OneStop) &&
                  m_port.setParity(QSerialPort::NoParity);
  return ok ? kStatusOk : kStatusIoError;
}

DriverStatus SerialDriver::setFlowControl(std::uint16_t mode, std::uint8_t, std::uint8_t) {
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  if (mode != 0) return kStatusIoError;
  return m_port.setFlowControl(QSerialPort::NoFlowControl) ? kStatusOk : kStatusIoError;
}

DriverStatus SerialDriver::purge(std::uint32_t mask) {
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  QSerialPort::Directions directions;
  if (mask & link::kPurgeReceive) directions |= QSerialPort::Input;
  if (mask & link::kPurgeTransmit) directions |= QSerialPort::Output;
  return m_port.clear(directions) ? kStatusOk : kStatusIoError;
}

DriverStatus SerialDriver::getStatus(std::uint32_t& rxQueueLength, std::uint32_t& txQueueLength,
                                     std::uint32_t& eventStatus) {
  rxQueueLength = 0;
  txQueueLength = 0;
  eventStatus = 0;
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  if (m_port.bytesAvailable() == 0) takeWaitingBytes();
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  rxQueueLength = static_cast<std::uint32_t>(m_port.bytesAvailable());
  txQueueLength = static_cast<std::uint32_t>(m_port.bytesToWrite());
  return kStatusOk;
}

DriverStatus SerialDriver::readByte(std::uint8_t& byte) {
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  char c = 0;
  if (!m_port.getChar(&c)) return kStatusIoError;
  byte = static_cast<std::uint8_t>(c);
  return kStatusOk;
}

DriverStatus SerialDriver::write(const std::uint8_t* data, std::size_t count) {
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  // Straight to the device while nothing waits in the port's buffer: the port's own write takes
  // a round through its buffer, a write notifier and a wake-up of the event loop.
  std::size_t done = 0;
  if (m_port.bytesToWrite() == 0) {
    while (done < count) {
      const ssize_t written = ::write(descriptorOf(m_port), data + done, count - done);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && errno == EAGAIN) break;
      if (written < 0) {
        markLost();
        return kStatusIoError;
      }
      done += static_cast<std::size_t>(written);
    }
  }
  // A full device, or bytes already waiting: the rest goes after them once the device takes
  // more, when the port is told it can write.
  if (done < count) {
    const auto rest = static_cast<qint64>(count - done);
    if (m_port.write(reinterpret_cast<const char*>(data + done), rest) != rest) {
      return kStatusIoError;
    }
  }
  return portStatus();
}

bool SerialDriver::watchUntil(std::chrono::steady_clock::time_point until) {
  if (m_port.bytesAvailable() > 0) return true;
  pollfd device = readableQuery(m_port);
  if (device.fd < 0) return false;
  do {
    if (::poll(&device, 1, 0) != 0) return true;
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

DriverStatus SerialDriver::close() {
  const bool wasInUse = m_port.isOpen() || m_lost;
  if (m_port.isOpen()) m_port.close();
  m_lost = false;
  m_port.clearError();
  return wasInUse ? kStatusOk : kStatusInvalidHandle;
}

void SerialDriver::onError(QSerialPort::SerialPortError error) {
  if (!isDeviceFailure(error)) return;
  // A read that finds nothing is reported as an error too: a serial device in raw mode returns
  // no bytes when none wait, as when a poll took the bytes a notification was about to read,
  // and the error's kind then comes from whatever errno an earlier call left (EAGAIN reads as a
  // resource error). Only a device that reports a hang-up or an error is gone.
  const bool readFoundNothing =
      error == QSerialPort::ReadError || error == QSerialPort::ResourceError;
  if (readFoundNothing && !deviceReportsFailure()) {
    m_port.clearError();
    // The port may have stopped listening for bytes after a resource error; listen again.
    m_port.setReadBufferSize(m_port.readBufferSize());
    return;
  }
  markLost();
}

bool SerialDriver::deviceReportsFailure() const {
  pollfd device = readableQuery(m_port);
  if (device.fd < 0) return true;
  return ::poll(&device, 1, 0) > 0 && (device.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void SerialDriver::markLost() {
  if (m_lost) return;
  m_lost = true;
  // Queued: the error may be raised inside a write the link is still in the middle of. Closing
  // also stops the port from reporting the same hang-up over and over.
  QTimer::singleShot(0, this, [this] {
    if (m_lost && m_port.isOpen()) m_port.close();
    emit attention();
  });
}

// Without a running event loop nothing moves bytes from the device into the port's buffer, so
// a poll that finds the buffer empty looks at the device itself.
void SerialDriver::takeWaitingBytes() {
  pollfd device = readableQuery(m_port);
  if (device.fd < 0 || ::poll(&device, 1, 0) <= 0) return;
  if (device.revents & POLLNVAL) {
    markLost();
    return;
  }
  {
    // The caller is already polling; a nested readyRead would poll again inside this one.
    const QSignalBlocker blocker(&m_port);
    m_port.waitForReadyRead(0);
  }
  if (isDeviceFailure(m_port.error())) markLost();
}

DriverStatus SerialDriver::portStatus() const {
  if (m_lost) return kStatusIoError;
  return m_port.isOpen() ? kStatusOk : kStatusInvalidHandle;
}

}  // namespace qx::serial
