// qx simulate --link needs a pseudo-terminal, which Windows has not.

#include <cstdio>

#include "cli/SimulateServe.h"
#include "cli/Verb.h"

namespace qx::cli {

int serveOnLink(const SimOptions&) {
  std::fprintf(stderr,
               "qx simulate: --link needs a pseudo-terminal, which Windows has not; serve a "
               "serial port with --port DEVICE, or use --port sim:LIST in the other verbs\n");
  return kExitUsage;
}

}  // namespace qx::cli
