/*
 * Runs the device commands over a LinkHost on the Qt event loop and gives a derived shell its
 * hooks. Answers go from the link to the nested Commands object, whose base class handles a
 * give-up or a lost link before the hook is called. The settle timer ticks back into the same
 * object, and the commands must be detached from the link host before they are destroyed.
 */
#include "serial/DeviceHost.h"

#include <filesystem>

namespace qx::serial {

// Routes the give-up of a command and the loss of the link to the host's hooks.
class DeviceHost::Commands final : public link::DeviceCommands {
 public:
  Commands(link::Link& link, CompiledProgram& program, DeviceHost& host)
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
  DeviceHost& m_host;
};

DeviceHost::DeviceHost(CompiledProgram& program, QObject* parent)
    : QObject(parent), m_commands(std::make_unique<Commands>(m_host.link(), program, *this)) {
  m_host.setAnswerHandler(m_commands.get());
  m_settleTimer =
      m_host.makeTimer(link::kSettleTimerIntervalMs, [this] { m_commands->settleTick(); });
}

DeviceHost::~DeviceHost() {
  // The derived shell is gone already: nothing it connected may hear the last disconnect.
  QObject::disconnect(&m_host, nullptr, this, nullptr);
  m_host.setAnswerHandler(nullptr);
  m_host.link().disconnect();
}

void DeviceHost::setDevicePath(const std::string& path) {
  std::string device = path;
  std::error_code error;
  // An empty path stays empty, and one that does not exist is passed on as written. With a file
  // "port0" in the working directory /tmp, "port0" becomes "/tmp/port0".
  if (!device.empty() && std::filesystem::exists(device, error)) {
    device = std::filesystem::absolute(device, error).string();
  }
  m_host.setDevicePath(QString::fromStdString(device));
}

bool DeviceHost::connectLink(link::ConnectionType type, std::uint32_t baud) {
  link::ConnectOptions options;
  options.connectionType = type;
  options.baudRate = baud;
  return m_host.connectLink(options);
}

link::DeviceCommands& DeviceHost::commands() { return *m_commands; }

void DeviceHost::setSettleTimerRunning(bool running) {
  if (running) {
    m_settleTimer->start();
  } else {
    m_settleTimer->stop();
  }
}

}  // namespace qx::serial
