#include "shell/checking/BackgroundChecker.h"

#include <string_view>

#include "compiler/Compile.h"

namespace qx::shell {

// Lives on the checking thread; keeps one compiled program there, as its tables are large.
class CheckWorker final : public QObject {
 public:
  explicit CheckWorker(std::shared_ptr<std::atomic<quint64>> latest)
      : m_latest(std::move(latest)) {}

  // Nothing when a newer request came in meanwhile.
  std::optional<std::vector<Finding>> check(quint64 request, const QByteArray& text) {
    if (request != m_latest->load()) return std::nullopt;
    if (!m_program) m_program = std::make_unique<CompiledProgram>();
    compile(*m_program, splitProgramText(std::string_view(text.constData(), text.size())), {});
    if (request != m_latest->load()) return std::nullopt;
    return checkProgram(*m_program);
  }

 private:
  std::shared_ptr<std::atomic<quint64>> m_latest;
  std::unique_ptr<CompiledProgram> m_program;
};

BackgroundChecker::BackgroundChecker(QObject* parent)
    : QObject(parent), m_worker(new CheckWorker(m_latest)) {
  m_thread.setObjectName(QStringLiteral("ProgramChecker"));
  m_worker->moveToThread(&m_thread);
  m_thread.start(QThread::LowPriority);
}

BackgroundChecker::~BackgroundChecker() {
  m_latest->store(0);  // a check under way ends at its next look
  m_thread.quit();
  m_thread.wait();
  delete m_worker;
}

void BackgroundChecker::check(const QByteArray& text) {
  const quint64 request = m_latest->fetch_add(1) + 1;
  CheckWorker* worker = m_worker;
  QMetaObject::invokeMethod(
      worker,
      [this, worker, request, text] {
        auto findings = worker->check(request, text);
        if (!findings) return;
        // Back on the object's own thread; dropped there with the object if it is gone.
        QMetaObject::invokeMethod(
            this,
            [this, request, found = std::move(*findings)] {
              if (request == m_latest->load()) emit checked(found);
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

}  // namespace qx::shell
