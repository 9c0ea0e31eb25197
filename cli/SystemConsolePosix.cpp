/*
 * Brings SIGINT and SIGTERM to the Qt event loop: the handler writes the signal's number as one
 * byte into a pipe, and a socket notifier reads it back on the loop, where ordinary code may run.
 */
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

#include "cli/SystemConsole.h"

namespace qx::cli {

namespace {

// SIGINT and SIGTERM reach the event loop through a pipe.
int g_signalPipe[2] = {-1, -1};

void onSignal(int signal) {
  // A signal handler may call only async-signal-safe functions; write is one of them.
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

void useBinaryStandardStreams() {}

void watchInterrupts(QObject* context, std::function<void(int signal)> onInterrupt) {
  if (g_signalPipe[0] < 0 && ::pipe(g_signalPipe) == 0) {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
  }
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context,
                   [onInterrupt = std::move(onInterrupt)] {
                     char byte = 0;
                     if (::read(g_signalPipe[0], &byte, 1) != 1 || byte == 0) byte = SIGINT;
                     onInterrupt(static_cast<unsigned char>(byte));
                   });
}

}  // namespace qx::cli
