#pragma once

// Runs the program checker on a thread of its own: the program's bytes are compiled in memory
// there (the build files and the application's compiled program stay as they are) and checked.
// Only the newest request's findings come back; older ones are dropped, unfinished or not.

#include <QByteArray>
#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>
#include <vector>

#include "checker/ProgramChecker.h"

namespace qx::shell {

class CheckWorker;

class BackgroundChecker final : public QObject {
  Q_OBJECT

 public:
  explicit BackgroundChecker(QObject* parent = nullptr);
  ~BackgroundChecker() override;

  // Starts checking `text` (the program as the compiler reads it); returns at once.
  void check(const QByteArray& text);
  // The thread the checks run on (tests).
  [[nodiscard]] const QThread* checkThread() const { return &m_thread; }

 signals:
  // The findings of the newest request, on the thread this object lives on.
  void checked(const std::vector<qx::Finding>& findings);

 private:
  // The number of the newest request, shared with the worker, which gives up on older ones.
  std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
  QThread m_thread;
  CheckWorker* m_worker = nullptr;
};

}  // namespace qx::shell
