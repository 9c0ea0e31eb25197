// qx simulate --link: the modules behind a pseudo-terminal, on the simulator's own loop.

#include <atomic>
#include <csignal>
#include <cstdio>

#include "cli/SimulateServe.h"
#include "cli/Verb.h"
#include "sim/PseudoTerminal.h"
#include "sim/Simulator.h"

namespace qx::cli {

namespace {

std::atomic<bool> g_stopRequested = false;
// A handler may interrupt the thread that is using the flag; an atomic built on a lock could then
// deadlock.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void requestStop(int) { g_stopRequested = true; }

}  // namespace

int serveOnLink(const SimOptions& options) {
  // Stop signals stay blocked except while waiting, so none is lost between checks.
  sigset_t stopSignals, waitMask;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // waitMask receives the mask in force before the block. Both stop signals are then taken out of
  // it, so they get through during the wait even if the parent process had started this one with
  // them blocked.
  sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
  sigdelset(&waitMask, SIGINT);
  sigdelset(&waitMask, SIGTERM);
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  sim::PseudoTerminal terminal;
  if (const Result opened = terminal.open(); !opened.ok()) {
    std::fprintf(stderr, "qx simulate: %s\n", opened.error.c_str());
    return kExitFailed;
  }
  // The link points at the slave side, whose name is asked for only after the terminal has been
  // opened.
  if (const Result placed = sim::placeLink(options.link, terminal.slaveName()); !placed.ok()) {
    std::fprintf(stderr, "qx simulate: %s\n", placed.error.c_str());
    return kExitUsage;
  }
  std::printf("ready %s\n", options.link.c_str());
  // Stdout is fully buffered when it goes to a pipe or file, so without the flush a script waiting
  // for the ready line would not see it while the simulator runs.
  std::fflush(stdout);

  sim::Simulator simulator(options, terminal.master(), [](const std::string& problem) {
    std::fprintf(stderr, "qx simulate: %s\n", problem.c_str());
  });
  const bool served = simulator.run(g_stopRequested, &waitMask);
  // Done whether the run succeeded or failed, so the link is taken away on both ways out.
  sim::removeLink(options.link, terminal.slaveName());
  return served ? kExitOk : kExitFailed;
}

}  // namespace qx::cli
