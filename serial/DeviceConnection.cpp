#include "serial/DeviceConnection.h"

namespace qx::serial {

DeviceConnection::DeviceConnection(CompiledProgram& program, link::DeviceView& view)
    : m_view(&view), m_commands(m_host.link(), program, *this->m_view) {
  m_host.setAnswerHandler(&m_commands);
  m_host.setSettleTick([this] { m_commands.settleTick(); });
  m_host.link().setDisplay(m_view);
}

DeviceConnection::~DeviceConnection() {
  // The shell may be on its way out: nothing may hear the last disconnect.
  m_host.setAnswerHandler(nullptr);
  m_host.link().setDisplay(nullptr);
  m_host.setSettleTick({});
  m_host.link().disconnect();
  m_host.link().stopSupervision();
  m_host.simulatedModules().stop();
}

void DeviceConnection::setView(link::DeviceView& view) {
  m_view = &view;
  m_commands.setView(view);
  m_host.link().setDisplay(m_view);
}

void DeviceConnection::setDevicePath(const std::string& path) {
  m_host.setDevicePath(QString::fromStdString(deviceLocation(path)));
}

bool DeviceConnection::connectLink(const link::ConnectOptions& options) {
  return m_host.connectLink(options);
}

bool DeviceConnection::connectLink(link::ConnectionType type, std::uint32_t baud) {
  link::ConnectOptions options;
  options.connectionType = type;
  options.baudRate = baud;
  return m_host.connectLink(options);
}

Result<> DeviceConnection::startSimulatedModules(const sim::SimulatorOptions& options) {
  Result<> started = m_host.simulatedModules().start(options);
  m_host.useSimulatedModules(started.ok());
  return started;
}

void DeviceConnection::stopSimulatedModules() {
  m_host.simulatedModules().stop();
  m_host.useSimulatedModules(false);
}

}  // namespace qx::serial
