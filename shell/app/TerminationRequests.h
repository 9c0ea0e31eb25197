#pragma once

// Requests from outside the editor to end it: a signal from `kill`, the terminal closing, the
// desktop's logout or shutdown. Each platform turns its own kind into `requested` on the event
// loop, where the application can store what it keeps and close without asking.

#include <QObject>
#include <QString>
#include <memory>

namespace qx::shell {

class TerminationRequests : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // The first request so far, for a receiver connected after it came; empty while none came.
  QString firstRequest() const { return m_first; }

 signals:
  // `what` names the request ("SIGTERM"), for the record.
  void requested(const QString& what);

 protected:
  void deliver(const QString& what) {
    if (m_first.isEmpty()) m_first = what;
    emit requested(what);
  }

 private:
  QString m_first;
};

// The platform's watcher, installed now: on POSIX, SIGTERM, SIGHUP and SIGINT (a self-pipe read
// on the event loop; nothing but write() in the handler). Also unblocks them, since a launcher
// that blocked them would leave the editor deaf. One watcher per process.
std::unique_ptr<TerminationRequests> watchTerminationRequests();

}  // namespace qx::shell
