// A notification of the port that finds no bytes is no lost device, whatever errno an earlier
// call left behind; the port goes on listening afterwards.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSerialPort>
#include <QSocketNotifier>
#include <cerrno>

#include "Simulation.h"
#include "sim/PseudoTerminal.h"

namespace qx::serial::testing {
namespace {

const Bytes kScan3 = {0xFF, 0xFF, 0xFF, 0x03, 0x08, 0x00, 0x03, 0x08};

// Delivers the port's read notification as the event loop does when the device looked
// readable, with `staleErrno` left by whatever ran before it.
void notifyReadable(SerialDriver& driver, int staleErrno) {
  auto* port = driver.findChild<QSerialPort*>();
  ASSERT_NE(port, nullptr);
  bool delivered = false;
  for (QSocketNotifier* notifier : port->findChildren<QSocketNotifier*>()) {
    if (notifier->type() != QSocketNotifier::Read || !notifier->isEnabled()) continue;
    QEvent activation(QEvent::SockAct);
    errno = staleErrno;
    QCoreApplication::sendEvent(notifier, &activation);
    delivered = true;
  }
  ASSERT_TRUE(delivered) << "the port does not listen for bytes";
}

TEST(SerialDriverReadErrors, ANotificationWithNothingToReadKeepsTheLink) {
  const struct {
    const char* name;
    int staleErrno;
  } rows[] = {
      {"no errno", 0},
      {"EAGAIN, as a non-blocking call elsewhere leaves it", EAGAIN},
      {"EIO", EIO},
      {"EINTR", EINTR},
  };
  for (const auto& row : rows) {
    sim::PseudoTerminal terminal;
    ASSERT_EQ(terminal.open().error, "");
    Wire wire(QString::fromStdString(terminal.slaveName()), PollMode::Notification);
    ASSERT_EQ(wire.openStatus(), link::kStatusOk) << row.name;

    notifyReadable(wire.driver(), row.staleErrno);
    // What a lost device queues has run.
    QCoreApplication::processEvents();
    std::uint32_t waiting = 0, txQueue = 0, events = 0;
    EXPECT_EQ(wire.driver().getStatus(waiting, txQueue, events), link::kStatusOk) << row.name;

    // Bytes that come later are still announced and read.
    ASSERT_EQ(::write(terminal.master(), kScan3.data(), kScan3.size()),
              static_cast<ssize_t>(kScan3.size()));
    EXPECT_EQ(wire.receive(kScan3.size(), Milliseconds(5000), Milliseconds(0)), kScan3)
        << row.name;
  }
}

// A device that hangs up is lost, however its read is reported.
TEST(SerialDriverReadErrors, AHangUpIsALoss) {
  auto terminal = std::make_unique<sim::PseudoTerminal>();
  ASSERT_EQ(terminal->open().error, "");
  Wire wire(QString::fromStdString(terminal->slaveName()), PollMode::Notification);
  ASSERT_EQ(wire.openStatus(), link::kStatusOk);
  terminal.reset();
  EXPECT_NE(wire.waitForFailure(Milliseconds(5000)), link::kStatusOk);
}

}  // namespace
}  // namespace qx::serial::testing
