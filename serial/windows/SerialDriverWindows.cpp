// SerialDriver on Windows: the Win32 COM port driver, its reader thread's news queued onto the
// Qt loop. Ports and their USB descriptions come from SetupAPI.

#include <QMetaObject>

#include "serial/SerialDriver.h"

namespace qx::serial {

using link::DriverStatus;

namespace {

constexpr int kLowestLatencyMs = 1;

}  // namespace

std::string deviceLocation(const std::string& path) { return path; }

std::vector<PortEntry> serialPorts() {
  std::vector<PortEntry> ports;
  for (const ComPortEntry& port : comPorts()) {
    ports.push_back({QString::fromStdString(port.name), QString::fromStdString(port.description)});
  }
  return ports;
}

SerialDriver::SerialDriver(QObject* parent) : SerialDriver(QString(), parent) {}

SerialDriver::SerialDriver(QString devicePath, QObject* parent)
    : QObject(parent), m_devicePath(std::move(devicePath)) {
  // Builds m_port, so the calls below can use it without a null check.
  setDevicePath(m_devicePath);
}

SerialDriver::~SerialDriver() {
  // The reader thread ends before the object its hook posts to.
  m_port.reset();
}

void SerialDriver::setDevicePath(const QString& path) {
  m_devicePath = path;
  ComPortHooks hooks;
  hooks.attention = [this] { postAttention(); };
  // The new driver is built before the old one is destroyed, and the old one closes its port as it
  // goes. The new one has nothing open, so the link must open again after a change of path. An
  // empty path leaves the search to the description.
  m_port = std::make_unique<ComPortDriver>(path.toStdString(), std::move(hooks));
}

void SerialDriver::postAttention() {
  // May run on the reader thread. The first call queues an event and the rest are held back until
  // it runs: three reads before the loop gets to it give one signal.
  if (m_attentionPosted.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared first, so bytes that arrive while a slot runs bring another signal.
        m_attentionPosted = false;
        emit attention();
      },
      Qt::QueuedConnection);
}

std::uint32_t SerialDriver::deviceCount() {
  return m_port->deviceCount();
}

// Without a path, deviceCount() has to run first, as it makes the list the index is checked
// against.
DriverStatus SerialDriver::deviceDetail(std::uint32_t index) { return m_port->deviceDetail(index); }

DriverStatus SerialDriver::openByDescription(std::string_view description) {
  // An open that fails must not leave the latency and advice of the port before it.
  m_latency = {};
  const DriverStatus status = m_port->openByDescription(description);
  m_openProblem = m_port->openProblem();
  if (status != link::kStatusOk) return status;
  // The converter's latency timer is a setting of its Windows driver, changed in the Device
  // Manager only: said, not lowered.
  m_latency.beforeMs = m_port->openedLatencyTimerMs();
  // A timer of 16 ms gets the advice; one of 1 ms, or a port without such a timer, gets none.
  if (m_latency.beforeMs && *m_latency.beforeMs > kLowestLatencyMs) {
    m_latency.advice =
        "every answer waits that long; lower it to 1 ms in the Device Manager: the port's "
        "Properties > Port Settings > Advanced > Latency Timer (msec)";
  }
  return status;
}

DriverStatus SerialDriver::setBaudRate(std::uint32_t baud) { return m_port->setBaudRate(baud); }

DriverStatus SerialDriver::setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                                  std::uint8_t parity) {
  return m_port->setDataCharacteristics(wordLength, stopBits, parity);
}

DriverStatus SerialDriver::setFlowControl(std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) {
  return m_port->setFlowControl(mode, xon, xoff);
}

DriverStatus SerialDriver::purge(std::uint32_t mask) { return m_port->purge(mask); }

DriverStatus SerialDriver::getStatus(std::uint32_t& rxQueueLength, std::uint32_t& txQueueLength,
                                     std::uint32_t& eventStatus) {
  return m_port->getStatus(rxQueueLength, txQueueLength, eventStatus);
}

DriverStatus SerialDriver::readByte(std::uint8_t& byte) { return m_port->readByte(byte); }

DriverStatus SerialDriver::write(const std::uint8_t* data, std::size_t count) {
  return m_port->write(data, count);
}

DriverStatus SerialDriver::close() { return m_port->close(); }

bool SerialDriver::watchUntil(std::chrono::steady_clock::time_point until) {
  // Blocks the calling thread, so attention signals queued to it wait until its event loop runs
  // again. The result is also true when the port was lost.
  return m_port->waitForBytes(until);
}

}  // namespace qx::serial
