#pragma once

// A connection to the modules on the Qt event loop: the link, the download and control commands,
// their settle timer and give-up. A shell derives from it and shows what the commands
// (DeviceView) and the link (LinkDisplay) have to show; that is the one way events reach it.

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "compiler/Model.h"
#include "link/DeviceCommands.h"
#include "serial/EventLoopLink.h"

namespace qx::serial {

class DeviceConnection : public QObject, public link::DeviceView, public LinkDisplay {
 public:
  // `program` must outlive the host.
  explicit DeviceConnection(CompiledProgram& program, QObject* parent = nullptr);
  ~DeviceConnection() override;

  // DeviceView and LinkDisplay both show a status panel's text; one override serves both.
  void showStatus(link::StatusField field, std::string_view text) override = 0;

  // Empty: the converter is found by its description (see deviceLocation()).
  void setDevicePath(const std::string& path);
  // The connect command at `baud`; true when the link is up afterwards.
  bool connectLink(link::ConnectionType type, std::uint32_t baud);

  EventLoopLink& eventLoopLink() { return m_host; }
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

  EventLoopLink m_host;
  std::unique_ptr<Commands> m_commands;
  QTimer* m_settleTimer = nullptr;
};

}  // namespace qx::serial
