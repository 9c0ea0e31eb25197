/*
 * Starts the real qx program as a child process, talks to its simulated bus through a serial
 * driver and builds the frames that the tests send. Simulation owns the child and is ready once
 * the expected line has arrived; Wire opens the driver on the link path and collects bytes until a
 * count and a quiet period are reached. Waiting is done in short steps against a clock, mostly
 * inside a Qt event loop, so that timers and notifications are served. HostLog records the status
 * texts of a link for as long as it lives.
 */
#include "Simulation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "compiler/Compiler.h"
#include "link/Frame.h"

namespace qx::serial::testing {

namespace {

constexpr int kStartTimeoutMs = static_cast<int>(kEventLimit.count());

// Runs an event loop until `finished` says so, calling `step` on every 1 ms tick.
void runLoop(const std::function<bool()>& finished, const std::function<void()>& step) {
  QEventLoop loop;
  QTimer tick;
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    // An empty step is allowed and has to be skipped, since calling an empty std::function throws.
    // The step runs before the check, so its result counts in the same tick.
    if (step) step();
    if (finished()) loop.quit();
  });
  tick.start();
  loop.exec();
}

}  // namespace

Simulation::Simulation(const QStringList& arguments) : Simulation(QString(), arguments) {}

Simulation::Simulation(const QString& link, const QStringList& arguments) : m_linkPath(link) {
  if (m_linkPath.isEmpty()) m_linkPath = m_directory.filePath("bus");
  // The child's error output goes straight to the test's own, while its standard output stays
  // readable for the ready line.
  m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  m_process.start(QStringLiteral(QX_BINARY),
                  QStringList{"simulate", "--link", linkPath()} + arguments);
  if (!m_process.waitForStarted(kStartTimeoutMs)) return;
  const QByteArray expected = "ready " + linkPath().toUtf8() + "\n";
  QByteArray output;
  QElapsedTimer clock;
  clock.start();
  // The line may arrive in pieces, so output is gathered up to the first newline. Waiting 100 ms
  // at a time lets the loop notice when the child ends early or the time is up.
  while (!output.contains('\n') && clock.elapsed() < kStartTimeoutMs &&
         m_process.state() == QProcess::Running) {
    m_process.waitForReadyRead(100);
    output += m_process.readAllStandardOutput();
  }
  // The whole output must match: another path or extra text after the line means not ready.
  m_ready = output == expected;
}

Simulation::~Simulation() {
  if (m_process.state() != QProcess::NotRunning) stop(SIGTERM);
  // Reached when SIGTERM did not end the child within the limit; it is then killed, so that it
  // does not outlive the test.
  if (m_process.state() != QProcess::NotRunning) {
    m_process.kill();
    m_process.waitForFinished(1000);
  }
}

// Tells whether the child has ended. A child that was already gone counts as success, and false
// means it is still running after the limit.
bool Simulation::stop(int signal) {
  if (m_process.state() == QProcess::NotRunning) return true;
  ::kill(static_cast<pid_t>(m_process.processId()), signal);
  return m_process.waitForFinished(kStartTimeoutMs);
}

RunResult runQx(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(QX_BINARY), arguments);
  RunResult result;
  if (!process.waitForFinished(kStartTimeoutMs)) {
    process.kill();
    process.waitForFinished(1000);
    // On a timeout the result keeps its initial values; the output so far is not read.
    return result;
  }
  // The exit code means nothing after a crash, so -1 stands in for it.
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = process.readAllStandardOutput();
  result.error = process.readAllStandardError();
  return result;
}

Wire::Wire(const QString& path, PollMode mode) : m_driver(path), m_mode(mode) {
  using namespace link;
  // All five calls are made, in this order, while the array is filled, even if opening fails. The
  // loop below then keeps the first status that is not OK.
  const DriverStatus steps[] = {
      m_driver.openByDescription("UsbToRs485"),       m_driver.setBaudRate(115200),
      m_driver.setDataCharacteristics(8, 0, 0),       m_driver.setFlowControl(0, 0, 0),
      m_driver.purge(kPurgeReceive | kPurgeTransmit),
  };
  for (DriverStatus status : steps) {
    if (status != kStatusOk) {
      m_openStatus = status;
      break;
    }
  }
}

void Wire::send(const Bytes& frame) { m_driver.write(frame.data(), frame.size()); }

bool Wire::drain(Bytes& into) {
  std::uint32_t waiting = 0, txQueue = 0, events = 0;
  // Only a failed status query counts as failure; a byte that cannot be read is left out of the
  // result.
  if (m_driver.getStatus(waiting, txQueue, events) != link::kStatusOk) return false;
  for (std::uint32_t i = 0; i < waiting; ++i) {
    std::uint8_t byte = 0;
    if (m_driver.readByte(byte) == link::kStatusOk) into.push_back(byte);
  }
  return true;
}

Bytes Wire::receive(std::size_t count, Milliseconds timeout, Milliseconds quiet) {
  Bytes received;
  bool failed = false;
  QElapsedTimer clock;
  clock.start();
  qint64 quietEnd = -1;
  const auto finished = [&] {
    if (failed) return true;
    // Once enough bytes are there, the quiet period starts and the timeout no longer matters. If 8
    // bytes are complete at 12 ms and quiet is 60, the wait ends at 72 ms, with any extra bytes
    // included. A count of 0 starts the quiet period at the first check.
    if (quietEnd < 0 && received.size() >= count) quietEnd = clock.elapsed() + quiet.count();
    if (quietEnd >= 0) return clock.elapsed() >= quietEnd;
    return clock.elapsed() >= timeout.count();
  };
  // After a failure the driver is not asked again, and finished ends the wait with what has come
  // so far.
  const auto step = [&] { failed = failed || !drain(received); };

  switch (m_mode) {
    case PollMode::Timer:
      runLoop(finished, step);
      break;
    case PollMode::Notification: {
      // Here bytes are read on the driver's notification alone; the loop's tick merely checks
      // whether to end. The connection must be cut before returning, because step refers to local
      // variables.
      const auto connection = QObject::connect(&m_driver, &SerialDriver::attention, step);
      runLoop(finished, {});
      QObject::disconnect(connection);
      break;
    }
    case PollMode::NoEventLoop:
      // Without an event loop no notification handler can help, so the driver is polled about once
      // a millisecond.
      while (!finished()) {
        step();
        ::usleep(1000);
      }
      break;
  }
  return received;
}

Bytes Wire::exchange(const Bytes& frame, std::size_t expectedCount) {
  send(frame);
  // Silence is only believed after a while; extra bytes after an answer show up quickly.
  return receive(expectedCount, kEventLimit,
                 expectedCount == 0 ? Milliseconds(250) : Milliseconds(60));
}

// Returns the first status that is not OK, or OK if none came in time. Waiting bytes are read and
// thrown away.
link::DriverStatus Wire::waitForFailure(Milliseconds timeout) {
  link::DriverStatus status = link::kStatusOk;
  QElapsedTimer clock;
  clock.start();
  const auto finished = [&] {
    return status != link::kStatusOk || clock.elapsed() >= timeout.count();
  };
  const auto step = [&] {
    std::uint32_t waiting = 0, txQueue = 0, events = 0;
    status = m_driver.getStatus(waiting, txQueue, events);
    for (std::uint32_t i = 0; status == link::kStatusOk && i < waiting; ++i) {
      std::uint8_t byte = 0;
      m_driver.readByte(byte);
    }
  };
  if (m_mode == PollMode::NoEventLoop) {
    while (!finished()) {
      step();
      ::usleep(1000);
    }
  } else {
    runLoop(finished, step);
  }
  return status;
}

void runUntil(const std::function<bool()>& done, Milliseconds timeout) {
  QElapsedTimer clock;
  clock.start();
  // Returns nothing about which of the two ended the wait, so callers test their condition again.
  runLoop([&] { return done() || clock.elapsed() >= timeout.count(); }, {});
}

HostLog::HostLog(EventLoopLink& host) : m_host(host) { m_host.link().setDisplay(this); }

// Takes the log out of the link before it is destroyed, which also means that the host must
// outlive the log.
HostLog::~HostLog() { m_host.link().setDisplay(nullptr); }

int HostLog::count(link::StatusField panel, std::string_view text) const {
  int n = 0;
  for (const auto& [p, t] : statuses) n += p == panel && t == text;
  return n;
}

int HostLog::countStartingWith(link::StatusField panel, std::string_view prefix) const {
  int n = 0;
  for (const auto& [p, t] : statuses) n += p == panel && t.starts_with(prefix);
  return n;
}

std::string HostLog::last(link::StatusField panel) const {
  const std::vector<std::string> shown = texts(panel);
  return shown.empty() ? std::string() : shown.back();
}

std::vector<std::string> HostLog::texts(link::StatusField panel) const {
  std::vector<std::string> shown;
  for (const auto& [p, t] : statuses) {
    if (p == panel) shown.push_back(t);
  }
  return shown;
}

Bytes frame(std::uint8_t address, std::uint8_t code, const Bytes& payload) {
  return link::composeFrame(address, code, payload);
}

Bytes positionReport(std::uint8_t address, float position, bool last) {
  const auto value = link::encodeFloat(position);
  // The payload is the four bytes of the float followed by 0xFF for the last report of a move or
  // 0x00 for one in between.
  return frame(address, static_cast<std::uint8_t>(link::Answer::PositionReport),
               {value[0], value[1], value[2], value[3], std::uint8_t(last ? 0xFF : 0x00)});
}

// Gives the frames of a whole download in one run of bytes: for each module a header with the
// record count, then its records in order. A module with 3 records adds 4 frames.
Bytes downloadOf(const std::vector<std::string>& lines) {
  CompiledProgram comp;
  CompileOptions options;
  compile(comp, lines, options);
  EXPECT_EQ(comp.errorCount, 0u);
  Bytes frames;
  const auto append = [&](const Bytes& part) {
    frames.insert(frames.end(), part.begin(), part.end());
  };
  for (int module = 0; module < kModuleCount; ++module) {
    const std::uint32_t count = comp.moduleRecordCount[static_cast<std::size_t>(module)];
    // A module without a program gets no header at all.
    if (count == 0) continue;
    const auto address = static_cast<std::uint8_t>(module);
    const auto header = link::encodeU32(count);
    append(frame(address, 1, Bytes(header.begin(), header.end())));
    for (std::uint32_t r = 0; r < count; ++r) {
      const auto index = link::encodeU32(r);
      const DeviceRecord& record = comp.record(module, static_cast<int>(r));
      // The index goes before the record, so that the receiver can place each record whatever the
      // order of arrival.
      Bytes payload(index.size() + record.size());
      std::copy(index.begin(), index.end(), payload.begin());
      std::copy(record.begin(), record.end(), payload.begin() + index.size());
      append(frame(address, 2, payload));
    }
  }
  return frames;
}

}  // namespace qx::serial::testing
