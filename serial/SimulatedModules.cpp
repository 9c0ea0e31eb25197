/*
 * Runs simulated modules inside the process and offers them to the link as a driver. start()
 * builds a sim::InProcessDriver with three hooks, and the driver calls are forwarded to it, or
 * answered with a fixed result while none exists. The hooks come in on the modules' thread and
 * cross to this object's thread as queued calls, where they turn into signals. Attention calls are
 * merged through m_attentionPosted, so a burst of them costs one event.
 */
#include "serial/SimulatedModules.h"

#include <QMetaObject>
#include <filesystem>
#include <system_error>

#include "sim/InProcessDriver.h"

namespace qx::serial {

using link::DriverStatus;

SimulatedModules::SimulatedModules(QObject* parent) : QObject(parent) {}

// The modules' thread ends before the object it posts to.
SimulatedModules::~SimulatedModules() { m_modules.reset(); }

Result<> SimulatedModules::start(const sim::SimulatorOptions& options) {
  // A link open on the modules replaced hears at once that its device is gone.
  if (m_modules) {
    m_modules.reset();
    postAttention();
  }
  // An empty directory name skips this step, and a directory that already exists is no error. On a
  // failure the earlier modules are already gone and m_options still holds the earlier options.
  if (!options.dumpDirectory.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.dumpDirectory, error);
    if (error) return Result<>::failure(options.dumpDirectory + ": " + error.message());
  }
  m_options = options;
  // The hooks run on the modules' thread: each crosses to this object's thread as a queued call.
  sim::InProcessHooks hooks;
  hooks.attention = [this] { postAttention(); };
  hooks.report = [this](const std::string& text) {
    // The text is copied into a QString held by the queued call, since the reference need not
    // outlive the hook.
    QMetaObject::invokeMethod(
        this, [this, text = QString::fromStdString(text)] { emit problem(text); },
        Qt::QueuedConnection);
  };
  hooks.ended = [this] {
    QMetaObject::invokeMethod(
        this, [this] { emit ended(); }, Qt::QueuedConnection);
  };
  m_modules = std::make_unique<sim::InProcessDriver>(m_options, std::move(hooks));
  return {};
}

void SimulatedModules::stop() {
  // The driver object is kept, not reset, so later calls still reach it and get its own answers.
  if (m_modules) m_modules->end();
}

void SimulatedModules::endWithFailure(const QString& why) {
  if (m_modules) m_modules->endWithFailure(why.toStdString());
}

bool SimulatedModules::isRunning() const { return m_modules && m_modules->isRunning(); }

void SimulatedModules::postAttention() {
  // exchange() returns the old value: the first call finds false and queues an event, and further
  // calls before that event runs find true and return.
  if (m_attentionPosted.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the signal, so news that comes while a slot runs queues another event
        // instead of being lost.
        m_attentionPosted = false;
        emit attention();
      },
      Qt::QueuedConnection);
}

bool SimulatedModules::waitForBytes(std::chrono::steady_clock::time_point until) {
  return m_modules && m_modules->waitForBytes(until);
}

std::uint32_t SimulatedModules::deviceCount() { return m_modules ? m_modules->deviceCount() : 0; }

DriverStatus SimulatedModules::deviceDetail(std::uint32_t index) {
  // With no modules, lookups and opens answer device not found, while calls that need an open
  // device answer invalid handle.
  return m_modules ? m_modules->deviceDetail(index) : link::kStatusDeviceNotFound;
}

DriverStatus SimulatedModules::openByDescription(std::string_view description) {
  return m_modules ? m_modules->openByDescription(description) : link::kStatusDeviceNotFound;
}

DriverStatus SimulatedModules::setBaudRate(std::uint32_t baud) {
  return m_modules ? m_modules->setBaudRate(baud) : link::kStatusInvalidHandle;
}

DriverStatus SimulatedModules::setDataCharacteristics(std::uint8_t wordLength,
                                                      std::uint8_t stopBits, std::uint8_t parity) {
  return m_modules ? m_modules->setDataCharacteristics(wordLength, stopBits, parity)
                   : link::kStatusInvalidHandle;
}

DriverStatus SimulatedModules::setFlowControl(std::uint16_t mode, std::uint8_t xon,
                                              std::uint8_t xoff) {
  return m_modules ? m_modules->setFlowControl(mode, xon, xoff) : link::kStatusInvalidHandle;
}

DriverStatus SimulatedModules::purge(std::uint32_t mask) {
  return m_modules ? m_modules->purge(mask) : link::kStatusInvalidHandle;
}

DriverStatus SimulatedModules::getStatus(std::uint32_t& rxQueueLength, std::uint32_t& txQueueLength,
                                         std::uint32_t& eventStatus) {
  rxQueueLength = 0;
  txQueueLength = 0;
  eventStatus = 0;
  return m_modules ? m_modules->getStatus(rxQueueLength, txQueueLength, eventStatus)
                   : link::kStatusInvalidHandle;
}

DriverStatus SimulatedModules::readByte(std::uint8_t& byte) {
  return m_modules ? m_modules->readByte(byte) : link::kStatusInvalidHandle;
}

DriverStatus SimulatedModules::write(const std::uint8_t* data, std::size_t count) {
  return m_modules ? m_modules->write(data, count) : link::kStatusInvalidHandle;
}

DriverStatus SimulatedModules::close() {
  return m_modules ? m_modules->close() : link::kStatusInvalidHandle;
}

}  // namespace qx::serial
