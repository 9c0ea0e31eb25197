// qx ports: the serial ports the system offers, with the product text "open by description"
// matches.

#include <cstdio>
#include <string>

#include "cli/Verb.h"
#include "serial/PortAccess.h"
#include "serial/SerialDriver.h"

namespace qx::cli {
namespace {

constexpr const char* kUsage =
    R"(Usage: qx ports

Lists every serial port, one a line: the device, two spaces, its description (for a
USB-serial converter the USB product text, e.g. "USB <-> Serial Cable"), and for a
converter whose driver holds received bytes back, two spaces and "latency N ms" (qx and the
editor ask for 1 ms when they open the port).
)";

int runPorts(const Arguments& arguments) {
  if (!arguments.empty()) {
    std::fprintf(stderr, "qx ports: unexpected argument '%s'\nRun 'qx ports --help' for usage.\n",
                 arguments.front().c_str());
    return kExitUsage;
  }
  // A system without ports gives an empty listing and still exits with success. Each line is built
  // up whole before it is printed, since two of its three parts are optional.
  for (const serial::PortEntry& port : serial::serialPorts()) {
    std::string line = port.location.toStdString();
    if (!port.description.isEmpty()) line += "  " + port.description.toStdString();
    // The lookup goes by device, not by description, and no value means no latency part. A device
    // ttyUSB0 with the description "Serial Cable" and a latency of 16 prints as "ttyUSB0  Serial
    // Cable  latency 16 ms"; without either extra, only "ttyUSB0" is left.
    if (const auto latency = serial::latencyTimerMs(port.location.toStdString())) {
      line += "  latency " + std::to_string(*latency) + " ms";
    }
    std::printf("%s\n", line.c_str());
  }
  return kExitOk;
}

const VerbRegistration registration({"ports", "list the serial ports and their descriptions",
                                     kUsage, runPorts});

}  // namespace
}  // namespace qx::cli
