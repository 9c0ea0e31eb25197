#pragma once

// The simulated modules of this process (sim::InProcessDriver) on the Qt event loop: a driver
// the link opens in place of a port, whose hooks arrive as queued signals on the owner's thread.

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>

#include "link/Driver.h"
#include "result/Result.h"
#include "sim/WireSchedule.h"

namespace qx::sim {
class InProcessDriver;
}

namespace qx::serial {

class SimulatedModules final : public QObject, public link::Driver {
  Q_OBJECT

 public:
  explicit SimulatedModules(QObject* parent = nullptr);
  ~SimulatedModules() override;

  // Ends the modules that run (a link open on them sees its device fail) and starts modules
  // with `options`; else says what failed. A dump directory is created when missing.
  Result<> start(const sim::SimulatorOptions& options);
  // Ends the modules: a link open on them sees its device fail. Harmless when none run.
  void stop();
  // Ends the modules as a wire that failed would: problem(), then ended().
  void endWithFailure(const QString& why);
  bool isRunning() const;
  const sim::SimulatorOptions& options() const { return m_options; }

  // Waits without the event loop until the open link has something to read, or until `until`.
  bool waitForBytes(std::chrono::steady_clock::time_point until);

  // The driver seam, handed to the modules that run; with none started, no device is there.
  std::uint32_t deviceCount() override;
  link::DriverStatus deviceDetail(std::uint32_t index) override;
  link::DriverStatus openByDescription(std::string_view description) override;
  link::DriverStatus setBaudRate(std::uint32_t baud) override;
  link::DriverStatus setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                            std::uint8_t parity) override;
  link::DriverStatus setFlowControl(std::uint16_t mode, std::uint8_t xon,
                                    std::uint8_t xoff) override;
  link::DriverStatus purge(std::uint32_t mask) override;
  link::DriverStatus getStatus(std::uint32_t& rxQueueLength, std::uint32_t& txQueueLength,
                               std::uint32_t& eventStatus) override;
  link::DriverStatus readByte(std::uint8_t& byte) override;
  link::DriverStatus write(const std::uint8_t* data, std::size_t count) override;
  link::DriverStatus close() override;

 signals:
  // Bytes arrived, or the modules ended under the open link: the owner should poll now.
  void attention();
  // A dump could not be written, or why the modules ended on their own.
  void problem(const QString& text);
  // The modules ended on their own.
  void ended();

 private:
  void postAttention();

  sim::SimulatorOptions m_options;
  std::unique_ptr<sim::InProcessDriver> m_modules;
  std::atomic<bool> m_attentionPosted = false;  // one queued attention at a time is enough
};

}  // namespace qx::serial
