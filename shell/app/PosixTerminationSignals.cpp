// The POSIX watcher: the handler writes the signal's number into a pipe, and a socket notifier
// reads it on the event loop. write() is async-signal-safe; nothing of Qt runs in the handler.

#include "shell/app/TerminationRequests.h"

#if defined(__unix__) || defined(__APPLE__)

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

namespace qx::shell {
namespace {

constexpr std::array<int, 3> kWatchedSignals = {SIGTERM, SIGHUP, SIGINT};

// Written by the handler, read by the notifier; -1 while no watcher is installed.
volatile std::sig_atomic_t g_writeEnd = -1;

extern "C" void forwardSignal(int number) {
  const int savedErrno = errno;
  const int fd = g_writeEnd;
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(number);
    // A full pipe already holds a request; this one may be dropped.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

QString signalName(int number) {
  switch (number) {
    case SIGTERM:
      return QStringLiteral("SIGTERM");
    case SIGHUP:
      return QStringLiteral("SIGHUP");
    case SIGINT:
      return QStringLiteral("SIGINT");
    default:
      return QStringLiteral("signal %1").arg(number);
  }
}

class PosixTerminationSignals final : public TerminationRequests {
 public:
  PosixTerminationSignals() {
    if (::pipe(m_pipe.data()) != 0) return;
    for (const int fd : m_pipe) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    g_writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PosixTerminationSignals::readPipe);

    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t watched;
    sigemptyset(&watched);
    for (std::size_t i = 0; i < kWatchedSignals.size(); ++i) {
      ::sigaction(kWatchedSignals[i], &action, &m_previous[i]);
      sigaddset(&watched, kWatchedSignals[i]);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
  }

  ~PosixTerminationSignals() override {
    if (m_pipe[0] < 0) return;
    for (std::size_t i = 0; i < kWatchedSignals.size(); ++i) {
      ::sigaction(kWatchedSignals[i], &m_previous[i], nullptr);
    }
    g_writeEnd = -1;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
  }

 private:
  void readPipe() {
    unsigned char number = 0;
    while (::read(m_pipe[0], &number, 1) == 1) deliver(signalName(number));
  }

  std::array<int, 2> m_pipe{-1, -1};
  std::array<struct sigaction, kWatchedSignals.size()> m_previous{};
  QSocketNotifier* m_notifier = nullptr;
};

}  // namespace

std::unique_ptr<TerminationRequests> watchTerminationRequests() {
  return std::make_unique<PosixTerminationSignals>();
}

}  // namespace qx::shell

#endif
