#pragma once

// The one POSIX piece of the simulator: a pseudo-terminal whose slave end a program opens as
// its serial port, and the symbolic link that gives that end a fixed name.

#include <string>

#include "result/Result.h"

namespace qx::sim {

// The master side of a new pseudo-terminal. The slave stays open here too, so the master never
// sees a hang-up while no client has the port open, and carries a write lock that tells other
// simulators this terminal is served.
class PseudoTerminal {
 public:
  PseudoTerminal() = default;
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal();

  // Opens a raw, non-blocking pair; else says what failed and why.
  Result<> open();

  int master() const { return m_master; }
  const std::string& slaveName() const { return m_slaveName; }

 private:
  int m_master = -1;
  int m_slave = -1;
  std::string m_slaveName;
};

// Makes `link` a symbolic link to `target`. A path that exists is refused, unless it is the
// stale link of a simulator that no longer runs (a link to a pseudo-terminal that is gone or
// no longer served), which is replaced.
Result<> placeLink(const std::string& link, const std::string& target);
// Removes `link` if it still points at `target`: only the link this simulator made.
void removeLink(const std::string& link, const std::string& target);

}  // namespace qx::sim
