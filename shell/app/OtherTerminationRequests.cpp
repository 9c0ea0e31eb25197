// Platforms without POSIX signals: nothing is watched yet; a platform plugs its own watcher here
// (on Windows, the console's control handler and WM_ENDSESSION).

#include "shell/app/TerminationRequests.h"

#if !(defined(__unix__) || defined(__APPLE__))

namespace qx::shell {

std::unique_ptr<TerminationRequests> watchTerminationRequests() {
  return std::make_unique<TerminationRequests>();
}

}  // namespace qx::shell

#endif
