// qx ports: the serial ports the system offers, with the product text "open by description"
// matches.

#include <cstdio>

#include "cli/Verb.h"
#include "serial/SerialDriver.h"

namespace qx::cli {
namespace {

constexpr const char* kUsage =
    R"(Usage: qx ports

Lists every serial port, one a line: the device, two spaces, its description (for a
USB-serial converter the USB product text, e.g. "USB <-> Serial Cable").
)";

int runPorts(const Arguments& arguments) {
  if (!arguments.empty()) {
    std::fprintf(stderr, "qx ports: unexpected argument '%s'\nRun 'qx ports --help' for usage.\n",
                 arguments.front().c_str());
    return kExitUsage;
  }
  for (const serial::PortEntry& port : serial::serialPorts()) {
    if (port.description.isEmpty()) {
      std::printf("%s\n", qPrintable(port.location));
    } else {
      std::printf("%s  %s\n", qPrintable(port.location), qPrintable(port.description));
    }
  }
  return kExitOk;
}

const VerbRegistration registration({"ports", "list the serial ports and their descriptions",
                                     kUsage, runPorts});

}  // namespace
}  // namespace qx::cli
