#pragma once

// Test fixtures over real pseudo-terminals: a `qx simulate` child process, the serial driver
// opened on its link the way the link object opens it, and a record of what a EventLoopLink emits.

#include <QMetaObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serial/EventLoopLink.h"
#include "serial/SerialDriver.h"

namespace qx::serial::testing {

using Bytes = std::vector<std::uint8_t>;
using Milliseconds = std::chrono::milliseconds;

// The longest a test waits for something that is bound to happen: only a failure takes this long,
// and a machine busy with other work never does.
inline constexpr Milliseconds kEventLimit{20000};

// A running `qx simulate --link <tmp>/bus ARGUMENTS`; stopped with SIGTERM when destroyed.
class Simulation {
 public:
  explicit Simulation(const QStringList& arguments = {});
  // The link at `link` instead of in a folder of its own.
  Simulation(const QString& link, const QStringList& arguments);
  ~Simulation();

  // True once the simulator has printed its ready line.
  bool isReady() const { return m_ready; }
  QString linkPath() const { return m_linkPath; }
  QString directory() const { return m_directory.path(); }
  QProcess& process() { return m_process; }
  // Sends `signal` and waits for the exit; false when it did not exit in time.
  bool stop(int signal);

 private:
  QTemporaryDir m_directory;
  QString m_linkPath;
  QProcess m_process;
  bool m_ready = false;
};

// Runs `qx ARGUMENTS` to its end.
struct RunResult {
  int exitCode = -1;
  QByteArray out;
  QByteArray error;
};
RunResult runQx(const QStringList& arguments);

// How the received bytes are picked up.
enum class PollMode {
  Timer,         // a 1 ms timer on a running event loop, as the link's poll timer
  Notification,  // the driver's attention signal on a running event loop
  NoEventLoop,   // status queries only, nothing else runs
};

// SerialDriver opened on a device path and configured 8N1 at 115200 baud.
class Wire {
 public:
  explicit Wire(const QString& path, PollMode mode = PollMode::Timer);

  link::DriverStatus openStatus() const { return m_openStatus; }
  SerialDriver& driver() { return m_driver; }

  void send(const Bytes& frame);
  // Collects until `count` bytes are in or `timeout` has passed, then for `quiet` longer so
  // that anything extra shows too.
  Bytes receive(std::size_t count, Milliseconds timeout = kEventLimit,
                Milliseconds quiet = Milliseconds(60));
  // send, then receive.
  Bytes exchange(const Bytes& frame, std::size_t expectedCount);
  // Runs the event loop until getStatus reports a failure; that status, or 0 after `timeout`.
  link::DriverStatus waitForFailure(Milliseconds timeout = kEventLimit);

 private:
  // Reads what the driver reports as waiting; false once getStatus fails.
  bool drain(Bytes& into);

  SerialDriver m_driver;
  PollMode m_mode;
  link::DriverStatus m_openStatus = link::kStatusOk;
};

// Runs the event loop until `done` says so or `timeout` has passed.
void runUntil(const std::function<bool()>& done, Milliseconds timeout);

// Everything an EventLoopLink shows, in order, as a window would receive it.
class HostLog final : public link::LinkDisplay {
 public:
  explicit HostLog(EventLoopLink& host);
  ~HostLog();
  HostLog(const HostLog&) = delete;
  HostLog& operator=(const HostLog&) = delete;

  int count(link::StatusField panel, std::string_view text) const;
  int countStartingWith(link::StatusField panel, std::string_view prefix) const;
  std::string last(link::StatusField panel) const;
  // The texts shown on one panel, in order.
  std::vector<std::string> texts(link::StatusField panel) const;

  std::vector<std::pair<link::StatusField, std::string>> statuses;
  std::vector<bool> connectionBox;
  std::vector<std::string> txLabels;
  std::vector<std::string> rxLabels;
  std::vector<link::PreviewLine> previewLines;
  std::vector<std::string> messageLines;

  void showStatus(link::StatusField panel, std::string_view text) override {
    statuses.emplace_back(panel, std::string(text));
  }
  void setConnectionSettingsEnabled(bool enabled) override { connectionBox.push_back(enabled); }
  void setTxLabel(std::string_view text) override { txLabels.emplace_back(text); }
  void setRxLabel(std::string_view text) override { rxLabels.emplace_back(text); }
  void appendPreviewLine(const link::PreviewLine& line) override { previewLines.push_back(line); }
  void appendMessageLine(std::string_view text) override { messageLines.emplace_back(text); }
  bool isTxListed() const override { return txListed; }
  bool isRxListed() const override { return rxListed; }

  // The preview's TXenable and RXenable boxes.
  bool txListed = true;
  bool rxListed = true;

 private:
  EventLoopLink& m_host;
};

// Composes a frame with the shared frame module.
Bytes frame(std::uint8_t address, std::uint8_t code, const Bytes& payload = {});
// Position report as the simulator sends it: float32 LE, then 0xFF on the last report.
Bytes positionReport(std::uint8_t address, float position, bool last);
// The frames of a whole download of the program `lines`, module after module.
Bytes downloadOf(const std::vector<std::string>& lines);

}  // namespace qx::serial::testing
