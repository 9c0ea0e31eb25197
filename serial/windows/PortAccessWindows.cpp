// Port access on Windows: a COM port's latency timer is a setting of its driver, read where
// SetupAPI lists the port.

#include "serial/PortAccess.h"
#include "serial/windows/ComPortDriver.h"

namespace qx::serial {

std::optional<int> latencyTimerMs(const std::string& devicePath, const std::string&) {
  for (const ComPortEntry& port : comPorts()) {
    if (port.name == devicePath) return port.latencyTimerMs;
  }
  return std::nullopt;
}

}  // namespace qx::serial
