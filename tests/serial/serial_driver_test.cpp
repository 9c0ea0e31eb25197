// SerialDriver on its own: opening, configuring, reading in each way the shell may drive it,
// writing in order when the device fills up, and noticing a vanished device.

#include "serial/SerialDriver.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "Simulation.h"
#include "serial/PreciseTimer.h"
#include "sim/PseudoTerminal.h"

namespace qx::serial::testing {
namespace {

const Bytes kScan3 = {0xFF, 0xFF, 0xFF, 0x03, 0x08, 0x00, 0x03, 0x08};

const char* modeName(PollMode mode) {
  switch (mode) {
    case PollMode::Timer:
      return "timer";
    case PollMode::Notification:
      return "notification";
    case PollMode::NoEventLoop:
      return "no event loop";
  }
  return "?";
}

// Polls the device, no event loop running, until it has bytes to read; false after kEventLimit.
bool waitUntilReadable(SerialDriver& driver) {
  QElapsedTimer clock;
  clock.start();
  while (!driver.watchUntil(std::chrono::steady_clock::now())) {
    if (clock.elapsed() >= kEventLimit.count()) return false;
    ::usleep(1000);
  }
  return true;
}

// Runs the event loop until `attention` has been emitted or the time is up.
bool waitForAttention(SerialDriver& driver, Milliseconds timeout) {
  bool seen = false;
  QEventLoop loop;
  QObject::connect(&driver, &SerialDriver::attention, &loop, [&] {
    seen = true;
    loop.quit();
  });
  QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
  loop.exec();
  return seen;
}

TEST(SerialDriver, ReadsAndNoticesTheLossInEveryPollMode) {
  for (PollMode mode : {PollMode::Timer, PollMode::Notification, PollMode::NoEventLoop}) {
    Simulation simulation({"--modules", "3"});
    ASSERT_TRUE(simulation.isReady());
    Wire wire(simulation.linkPath(), mode);
    ASSERT_EQ(wire.openStatus(), link::kStatusOk) << modeName(mode);
    // Two rounds: the second one finds the port's buffer empty again.
    EXPECT_EQ(wire.exchange(kScan3, 8), kScan3) << modeName(mode);
    EXPECT_EQ(wire.exchange(kScan3, 8), kScan3) << modeName(mode);

    ASSERT_TRUE(simulation.stop(SIGTERM));
    if (mode == PollMode::Notification) {
      EXPECT_TRUE(waitForAttention(wire.driver(), kEventLimit)) << "no signal of the loss";
    }
    EXPECT_NE(wire.waitForFailure(), link::kStatusOk) << modeName(mode);
    EXPECT_EQ(wire.driver().close(), link::kStatusOk) << modeName(mode);
  }
}

// The link's quiet timer may take the bytes a notification of the port was about to read: the
// port then reads nothing, which it reports as a read error. That is no lost device.
TEST(SerialDriver, BytesTakenBeforeTheirNotificationAreNoLoss) {
  Simulation simulation({"--modules", "3"});
  ASSERT_TRUE(simulation.isReady());
  Bytes taken;
  std::function<void()> take;
  // Set up before the port opens, so that it is handled first when both are ready at once.
  PreciseTimer takeFirst([&] { take(); });
  Wire wire(simulation.linkPath(), PollMode::Notification);
  ASSERT_EQ(wire.openStatus(), link::kStatusOk);
  take = [&] {
    std::uint32_t waiting = 0, txQueue = 0, events = 0;
    if (wire.driver().getStatus(waiting, txQueue, events) != link::kStatusOk) return;
    for (std::uint32_t i = 0; i < waiting; ++i) {
      std::uint8_t byte = 0;
      if (wire.driver().readByte(byte) == link::kStatusOk) taken.push_back(byte);
    }
  };
  for (int round = 1; round <= 10; ++round) {
    wire.send(kScan3);
    // The answer waits in the device, and nothing has been told yet: no event loop runs. The
    // simulator writes an answer in one piece, so readable means all of it is there.
    ASSERT_TRUE(waitUntilReadable(wire.driver())) << "round " << round;
    takeFirst.start(std::chrono::microseconds(1));
    runUntil([&] { return taken.size() >= 8u * round; }, kEventLimit);
    ASSERT_EQ(taken.size(), 8u * round) << "round " << round;
    // The port's notification of the same bytes comes in this turn of the loop or the next.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    std::uint32_t waiting = 0, txQueue = 0, events = 0;
    ASSERT_EQ(wire.driver().getStatus(waiting, txQueue, events), link::kStatusOk)
        << "round " << round;
  }
  EXPECT_EQ(taken.size(), 80u);
}

// Writes go straight to the device while nothing waits in the port's buffer. A device that
// takes only part of a frame leaves the rest queued, and every later frame must wait behind it.
TEST(SerialDriver, FramesLeaveInOrderWhenTheDeviceFillsUp) {
  sim::PseudoTerminal terminal;
  ASSERT_EQ(terminal.open().error, "");
  Wire wire(QString::fromStdString(terminal.slaveName()));
  ASSERT_EQ(wire.openStatus(), link::kStatusOk);

  // Far more than a pseudo-terminal holds; the far end reads less than is written, so that
  // room comes and goes while frames are still queued.
  constexpr int kFrames = 12'000;
  constexpr std::size_t kFrameLength = 23;
  Bytes sent;
  Bytes received;
  const auto readSome = [&](std::size_t most) {
    std::uint8_t buffer[4096];
    const ssize_t count = ::read(terminal.master(), buffer, std::min(most, sizeof buffer));
    if (count > 0) received.insert(received.end(), buffer, buffer + count);
  };
  for (int i = 0; i < kFrames; ++i) {
    Bytes frame(kFrameLength);
    for (std::size_t j = 0; j < kFrameLength; ++j) {
      frame[j] = static_cast<std::uint8_t>((i * 7 + static_cast<int>(j)) & 0xFF);
    }
    ASSERT_EQ(wire.driver().write(frame.data(), frame.size()), link::kStatusOk) << "frame " << i;
    sent.insert(sent.end(), frame.begin(), frame.end());
    readSome(16);
  }
  runUntil(
      [&] {
        readSome(4096);
        return received.size() >= sent.size();
      },
      kEventLimit);
  ASSERT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent) << "the bytes arrived out of order";
}

TEST(SerialDriver, RefusesCallsWithoutAnOpenDevice) {
  SerialDriver driver;
  std::uint32_t rx = 7, tx = 7, events = 7;
  std::uint8_t byte = 0;
  EXPECT_EQ(driver.getStatus(rx, tx, events), link::kStatusInvalidHandle);
  EXPECT_EQ(rx, 0u);
  EXPECT_EQ(driver.readByte(byte), link::kStatusInvalidHandle);
  EXPECT_EQ(driver.write(kScan3.data(), kScan3.size()), link::kStatusInvalidHandle);
  EXPECT_EQ(driver.setBaudRate(9600), link::kStatusInvalidHandle);
  EXPECT_EQ(driver.purge(link::kPurgeReceive), link::kStatusInvalidHandle);
  EXPECT_EQ(driver.close(), link::kStatusInvalidHandle);
}

TEST(SerialDriver, CountsAndOpensTheDevicePathOrTheDescription) {
  QTemporaryDir directory;
  SerialDriver missing(directory.filePath("nothing-here"));
  EXPECT_EQ(missing.deviceCount(), 0u);
  EXPECT_NE(missing.deviceDetail(0), link::kStatusOk);
  EXPECT_EQ(missing.openByDescription("UsbToRs485"), link::kStatusDeviceNotFound);

  SerialDriver byDescription;
  EXPECT_EQ(byDescription.deviceCount(), serialPorts().size());
  EXPECT_NE(byDescription.deviceDetail(byDescription.deviceCount()), link::kStatusOk);
  EXPECT_EQ(byDescription.openByDescription("no converter has this description"),
            link::kStatusDeviceNotFound);

  Simulation simulation({"--modules", "3"});
  ASSERT_TRUE(simulation.isReady());
  SerialDriver present(simulation.linkPath());
  EXPECT_EQ(present.deviceCount(), 1u);
  EXPECT_EQ(present.deviceDetail(0), link::kStatusOk);
  EXPECT_NE(present.deviceDetail(1), link::kStatusOk);
  // The explicit device wins over the description.
  EXPECT_EQ(present.openByDescription("USB <-> Serial Cable"), link::kStatusOk);
  EXPECT_EQ(present.close(), link::kStatusOk);
}

TEST(SerialDriver, AcceptsOnlyTheBusFraming) {
  Simulation simulation({"--modules", "3"});
  ASSERT_TRUE(simulation.isReady());
  Wire wire(simulation.linkPath());
  ASSERT_EQ(wire.openStatus(), link::kStatusOk);
  SerialDriver& driver = wire.driver();
  for (std::uint32_t baud : {9600u, 19200u, 38400u, 57600u, 115200u}) {
    EXPECT_EQ(driver.setBaudRate(baud), link::kStatusOk) << baud;
  }
  EXPECT_NE(driver.setDataCharacteristics(7, 0, 0), link::kStatusOk);
  EXPECT_NE(driver.setDataCharacteristics(8, 2, 0), link::kStatusOk);
  EXPECT_NE(driver.setDataCharacteristics(8, 0, 2), link::kStatusOk);
  EXPECT_NE(driver.setFlowControl(0x0100, 0, 0), link::kStatusOk);
  EXPECT_EQ(driver.setDataCharacteristics(8, 0, 0), link::kStatusOk);
  EXPECT_EQ(driver.setFlowControl(0, 0, 0), link::kStatusOk);
  EXPECT_EQ(wire.exchange(kScan3, 8), kScan3);
}

TEST(SerialDriver, PurgeDropsWhatWasReceived) {
  Simulation simulation({"--modules", "3"});
  ASSERT_TRUE(simulation.isReady());
  Wire wire(simulation.linkPath(), PollMode::NoEventLoop);
  ASSERT_EQ(wire.openStatus(), link::kStatusOk);
  wire.send(kScan3);
  std::uint32_t rx = 0, tx = 0, events = 0;
  QElapsedTimer clock;
  clock.start();
  while (rx < 8 && clock.elapsed() < kEventLimit.count()) {
    ASSERT_EQ(wire.driver().getStatus(rx, tx, events), link::kStatusOk);
    ::usleep(1000);
  }
  ASSERT_EQ(rx, 8u);
  EXPECT_EQ(wire.driver().purge(link::kPurgeReceive | link::kPurgeTransmit), link::kStatusOk);
  EXPECT_EQ(wire.receive(0, Milliseconds(0), Milliseconds(100)), Bytes{});
  EXPECT_EQ(wire.exchange(kScan3, 8), kScan3);
}

TEST(SerialDriver, ReopensAfterClose) {
  Simulation simulation({"--modules", "3"});
  ASSERT_TRUE(simulation.isReady());
  Wire wire(simulation.linkPath());
  ASSERT_EQ(wire.openStatus(), link::kStatusOk);
  EXPECT_EQ(wire.exchange(kScan3, 8), kScan3);
  EXPECT_EQ(wire.driver().close(), link::kStatusOk);
  std::uint32_t rx = 0, tx = 0, events = 0;
  EXPECT_EQ(wire.driver().getStatus(rx, tx, events), link::kStatusInvalidHandle);
  ASSERT_EQ(wire.driver().openByDescription("UsbToRs485"), link::kStatusOk);
  EXPECT_EQ(wire.exchange(kScan3, 8), kScan3);
}

}  // namespace
}  // namespace qx::serial::testing
