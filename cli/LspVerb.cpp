/*
 * Runs a language server over standard input and output. Bytes read from the client go to the
 * server in chunks of whatever size arrives, and the server hands its framed replies to a callback
 * that writes them out in full. The callback and the read loop share one flag: a failed write sets
 * it, and the loop ends at its next check.
 */
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "cli/Verb.h"
#include "lsp/LanguageServer.h"

namespace qx::cli {

namespace {

constexpr const char* kUsage =
    "Usage: qx lsp\n"
    "\n"
    "Serves the Language Server Protocol on standard input and output, for editors that\n"
    "speak it: diagnostics (compile errors and the checker's findings) as a program is\n"
    "typed, completion of commands, labels, messages and named parameters, hover help,\n"
    "signature help, go to definition, references and the outline of module sections and\n"
    "labels. The editor starts it; see README for the lines an editor's configuration needs.\n"
    "\n"
    "Exit status: 0 after the client's shutdown and exit; 1 when the client ends without a\n"
    "shutdown (exit, or standard input closed); 2 bad arguments or standard output lost.\n";

// Writes all of `bytes` to standard output; false once it cannot.
bool writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take only part of the bytes: with 4 of 10 taken, the remaining 6 go round again.
    // A write interrupted by a signal took nothing and is simply repeated.
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

int runLsp(const Arguments& arguments) {
  if (!arguments.empty()) {
    std::fprintf(stderr, "qx lsp: takes no arguments\n\n%s", kUsage);
    return kExitUsage;
  }
#ifdef SIGPIPE
  // A client that goes away is an ended session, not a signal that kills the server.
  ::signal(SIGPIPE, SIG_IGN);
#endif
  bool outputLost = false;
  lsp::LanguageServer server([&outputLost](std::string_view framed) {
    // After the first failed write further messages are dropped, so one receive call that yields
    // several does not keep writing to a lost output.
    if (!outputLost && !writeAll(framed)) outputLost = true;
  });
  char buffer[65536];
  while (!server.exited() && !outputLost) {
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return kExitFailed;  // the client ended without exit
    server.receive(std::string_view(buffer, static_cast<std::size_t>(count)));
  }
  // Checked before the server's own exit code, so a loss while the last reply was written yields 2
  // even if the server has exited by then.
  if (outputLost) {
    std::fprintf(stderr, "qx lsp: standard output lost\n");
    return kExitUsage;
  }
  return server.exitCode();
}

const VerbRegistration registration({"lsp", "serve the Language Server Protocol for editors",
                                     kUsage, runLsp});

}  // namespace
}  // namespace qx::cli
