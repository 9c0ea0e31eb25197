/*
 * Ties the device commands to a link on the Qt event loop and passes their events to a derived
 * shell. The nested Commands object is the link's answer handler: it lets the base class deal with
 * an event and then calls the shell's hook. Construction wires handler, display and settle timer
 * together, and destruction undoes the wiring before the link goes down.
 */
#include "serial/DeviceConnection.h"

namespace qx::serial {

// Routes the give-up of a command and the loss of the link to the host's hooks.
class DeviceConnection::Commands final : public link::DeviceCommands {
 public:
  Commands(link::Link& link, CompiledProgram& program, DeviceConnection& host)
      : DeviceCommands(link, program, host), m_host(host) {}

  void onGiveUp(link::Link& link, std::uint8_t address) override {
    DeviceCommands::onGiveUp(link, address);
    m_host.commandGivenUp(address);
  }
  void onLinkLost(link::Link& link) override {
    DeviceCommands::onLinkLost(link);
    m_host.linkLost();
  }

 private:
  DeviceConnection& m_host;
};

DeviceConnection::DeviceConnection(CompiledProgram& program, QObject* parent)
    : QObject(parent), m_commands(std::make_unique<Commands>(m_host.link(), program, *this)) {
  m_host.setAnswerHandler(m_commands.get());
  m_host.setDisplay(this);
  m_settleTimer =
      m_host.makeTimer(link::kSettleTimerIntervalMs, [this] { m_commands->settleTick(); });
}

DeviceConnection::~DeviceConnection() {
  // The derived shell is gone already: nothing it shows may hear the last disconnect.
  m_host.setDisplay(nullptr);
  // m_commands is declared after m_host and so destroyed before it; the host must not be left with
  // a pointer to it.
  m_host.setAnswerHandler(nullptr);
  m_host.link().disconnect();
}

void DeviceConnection::setDevicePath(const std::string& path) {
  m_host.setDevicePath(QString::fromStdString(deviceLocation(path)));
}

bool DeviceConnection::connectLink(link::ConnectionType type, std::uint32_t baud) {
  link::ConnectOptions options;
  options.connectionType = type;
  options.baudRate = baud;
  return m_host.connectLink(options);
}

// Defined here because Commands is complete only in this file, and the conversion to its base
// needs that.
link::DeviceCommands& DeviceConnection::commands() { return *m_commands; }

void DeviceConnection::setSettleTimerRunning(bool running) {
  if (running) {
    // Starting a QTimer that already runs begins its interval anew.
    m_settleTimer->start();
  } else {
    m_settleTimer->stop();
  }
}

}  // namespace qx::serial
