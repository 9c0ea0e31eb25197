#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <QMetaObject>
#include <QPointer>
#include <csignal>
#include <cstdio>
#include <mutex>

#include "cli/SystemConsole.h"

namespace qx::cli {

namespace {

// The console's handler runs on a thread of its own: it queues the call on the context's loop.
std::mutex g_mutex;
QPointer<QObject> g_context;
std::function<void(int)> g_onInterrupt;

BOOL WINAPI onConsoleEvent(DWORD event) {
  const int signal = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
  const std::lock_guard lock(g_mutex);
  if (g_context.isNull()) return FALSE;  // no loop listens: the system's default, the end
  QObject* context = g_context.data();
  QMetaObject::invokeMethod(
      context,
      [signal] {
        std::function<void(int)> onInterrupt;
        {
          const std::lock_guard lock(g_mutex);
          onInterrupt = g_onInterrupt;
        }
        if (onInterrupt) onInterrupt(signal);
      },
      Qt::QueuedConnection);
  // Closing the console ends the process once this returns: give the loop a moment to finish.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    ::Sleep(2000);
  }
  return TRUE;
}

}  // namespace

void useBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

void watchInterrupts(QObject* context, std::function<void(int signal)> onInterrupt) {
  static const bool installed = ::SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
  static_cast<void>(installed);
  const std::lock_guard lock(g_mutex);
  g_context = context;
  g_onInterrupt = std::move(onInterrupt);
}

}  // namespace qx::cli
