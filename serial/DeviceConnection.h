#pragma once

// A connection to the modules on the Qt event loop, with no widget: the link with its drivers
// and the simulated modules of this process, the download and control commands, and their
// timers. Everything the link and the commands show goes to one link::DeviceView, which a shell
// adapts to its windows or its console.

#include <cstdint>
#include <string>

#include "compiler/Model.h"
#include "result/Result.h"
#include "link/DeviceCommands.h"
#include "serial/EventLoopLink.h"
#include "sim/WireSchedule.h"

namespace qx::serial {

class DeviceConnection final {
 public:
  // `program` and `view` must outlive the connection.
  DeviceConnection(CompiledProgram& program, link::DeviceView& view);
  ~DeviceConnection();
  DeviceConnection(const DeviceConnection&) = delete;
  DeviceConnection& operator=(const DeviceConnection&) = delete;

  // Where everything shown goes from now on; it must outlive its use.
  void setView(link::DeviceView& view);
  link::DeviceView& view() { return *m_view; }

  // Empty: the converter is found by its description (see deviceLocation()).
  void setDevicePath(const std::string& path);
  // The connect command; true when the link is up afterwards.
  bool connectLink(const link::ConnectOptions& options);
  bool connectLink(link::ConnectionType type, std::uint32_t baud);
  // The disconnect command.
  void disconnectLink() { m_host.disconnectLink(); }
  // Starts the simulated modules of this process (a running set is replaced) and has the next
  // connect open them; else says what failed.
  Result<> startSimulatedModules(const sim::SimulatorOptions& options);
  // Stops them; the next connect opens the serial device.
  void stopSimulatedModules();

  EventLoopLink& eventLoopLink() { return m_host; }
  link::Link& link() { return m_host.link(); }
  link::DeviceCommands& commands() { return m_commands; }
  SimulatedModules& simulatedModules() { return m_host.simulatedModules(); }
  const SerialDriver& serialDriver() { return m_host.driver(); }

 private:
  EventLoopLink m_host;
  link::DeviceView* m_view;
  link::DeviceCommands m_commands;
};

}  // namespace qx::serial
