#pragma once

// What a console program gets from its system, one source per system: the standard streams as
// bytes, and Ctrl+C (and SIGTERM, or closing the console window) brought to the Qt loop.

#include <QObject>
#include <functional>

namespace qx::cli {

// Standard input and output pass bytes unchanged: the same output on every system.
void useBinaryStandardStreams();

// From now on an interrupt calls `onInterrupt` on `context`'s thread through its event loop,
// with the signal's number (SIGINT for Ctrl+C, SIGTERM for a request to end), instead of ending
// the process. One context at a time: a later call takes over.
void watchInterrupts(QObject* context, std::function<void(int signal)> onInterrupt);

}  // namespace qx::cli
