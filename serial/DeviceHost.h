#pragma once

// The device commands on the Qt event loop: a link host, the download and control commands,
// their settle timer and give-up. A shell derives from it and shows what DeviceView asks for.

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "compiler/Model.h"
#include "link/DeviceCommands.h"
#include "serial/LinkHost.h"

namespace qx::serial {

class DeviceHost : public QObject, public link::DeviceView {
 public:
  // `program` must outlive the host.
  explicit DeviceHost(CompiledProgram& program, QObject* parent = nullptr);
  ~DeviceHost() override;

  // Empty: the converter is found by its description. A relative path that exists names a
  // file here, not a port under /dev.
  void setDevicePath(const std::string& path);
  // The connect command at `baud`; true when the link is up afterwards.
  bool connectLink(link::ConnectionType type, std::uint32_t baud);

  LinkHost& host() { return m_host; }
  link::Link& link() { return m_host.link(); }
  link::DeviceCommands& commands();

  // Runs the settle timer on the loop; a shell has nothing to show for it.
  void setSettleTimerRunning(bool running) final;

 protected:
  // A command went unanswered through its re-sends (the give-up text is already shown).
  virtual void commandGivenUp(std::uint8_t /*address*/) {}
  // The device failed or vanished and the link went down (the texts are already shown; a
  // download or scan has already ended with its ConnectionLost outcome).
  virtual void linkLost() {}

 private:
  class Commands;

  LinkHost m_host;
  std::unique_ptr<Commands> m_commands;
  QTimer* m_settleTimer = nullptr;
};

}  // namespace qx::serial
