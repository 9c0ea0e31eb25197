#pragma once

// Where `qx simulate` serves its modules: behind a pseudo-terminal (POSIX) or on a serial port.

#include <string>

#include "sim/WireSchedule.h"

namespace qx::cli {

struct SimOptions : sim::SimulatorOptions {
  std::string link;  // --link PATH
  std::string port;  // --port DEVICE
  std::string inputsPath;
};

// Each serves until Ctrl+C or SIGTERM and returns the verb's exit code.
int serveOnLink(const SimOptions& options);
int serveOnPort(const SimOptions& options);

}  // namespace qx::cli
