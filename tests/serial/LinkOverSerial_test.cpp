// The link object over SerialDriver and qx simulate: the whole road below the shell.

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <bitset>
#include <functional>
#include <string>
#include <utility>

#include "Simulation.h"
#include "link/ftdi.h"

namespace qx::serial::testing {
namespace {

using link::CFtdi;

// The shell's part in small: the two timers on the Qt loop, the driver's notification as an
// extra poll, and every status text kept in order.
class QtLinkView : public link::LinkView {
 public:
  QtLinkView() {
    m_usbTimer.setInterval(link::kUsbTimerIntervalMs);
    m_timeoutTimer.setInterval(link::kTimeoutTimerIntervalMs);
  }

  // The lambdas hold link by reference and have no context object, so destroying the link does not
  // disconnect them. The event loop must not run once the link is gone.
  void attach(CFtdi& link, SerialDriver& driver) {
    QObject::connect(&m_usbTimer, &QTimer::timeout, [&link] { link.UsbTimerTimer(); });
    QObject::connect(&m_timeoutTimer, &QTimer::timeout, [&link] { link.TimeoutTimerTimer(); });
    QObject::connect(&driver, &SerialDriver::attention, [&link] { link.UsbTimerTimer(); });
  }

  void showStatus(int panel, std::string_view text) override {
    statuses.emplace_back(panel, std::string(text));
  }
  void setUsbTimerRunning(bool running) override {
    // Starting a QTimer that is already running begins its interval anew.
    running ? m_usbTimer.start() : m_usbTimer.stop();
  }
  void setTimeoutTimerRunning(bool running) override {
    running ? m_timeoutTimer.start() : m_timeoutTimer.stop();
  }

  int count(int panel, std::string_view text) const {
    int n = 0;
    // Each match adds 1, because the comparison is a bool that is added to an int.
    for (const auto& [p, t] : statuses) n += p == panel && t == text;
    return n;
  }
  int countStartingWith(int panel, std::string_view prefix) const {
    int n = 0;
    for (const auto& [p, t] : statuses) n += p == panel && t.starts_with(prefix);
    return n;
  }
  std::string last(int panel) const {
    // Searches from the newest text backwards; a panel that has shown nothing gives an empty
    // string.
    for (auto it = statuses.rbegin(); it != statuses.rend(); ++it) {
      if (it->first == panel) return it->second;
    }
    return {};
  }

  std::vector<std::pair<int, std::string>> statuses;

 private:
  QTimer m_usbTimer;
  QTimer m_timeoutTimer;
};

// The scan bookkeeping of the main window, reduced to what the link needs.
class ScanRecorder : public link::AnswerHandler {
 public:
  void onModulePresent(CFtdi& link, const link::ReceivedFrame& frame) override {
    // The bitset throws on an index outside its size, so an address beyond the modules is left
    // out, yet the scan still moves on.
    if (frame.address < kModuleCount) found.set(frame.address);
    link.AdvanceScan();
  }
  void FinishScan(CFtdi& link) override {
    finished = true;
    // Without this the timeout timer would go on supervising after the last module; the scan test
    // checks that it does not.
    link.StopTimeoutTimer();
  }

  std::bitset<kModuleCount> found;
  bool finished = false;
};

// Looks at the condition every 5 ms while the loop serves timers and notifications. It returns the
// same way on success and on timeout, so the caller must check the condition again afterwards.
void runUntil(const std::function<bool()>& done, Milliseconds timeout) {
  QEventLoop loop;
  QTimer check;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done() || clock.elapsed() >= timeout.count()) loop.quit();
  });
  check.start(5);
  loop.exec();
}

const link::ConnectOptions kOptions{link::ConnectionType::Usb, 4};

TEST(LinkOverSerial, ScanFindsEveryModuleThroughLostAndCorruptAnswers) {
  // Two fault patterns overlap here, so the scan passes only if the link repeats a request both
  // after silence and after a damaged answer.
  Simulation simulation({"--modules", "0-15", "--drop-every", "5", "--corrupt-every", "7"});
  ASSERT_TRUE(simulation.isReady());
  SerialDriver driver(simulation.linkPath());
  QtLinkView view;
  CFtdi link(driver, view);
  view.attach(link, driver);
  ScanRecorder scan;
  link.setAnswerHandler(&scan);

  link.ConnectCommand(kOptions);
  ASSERT_TRUE(link.isConnected());
  EXPECT_EQ(view.last(link::kLinkPanel), link::kTextConnected);
  EXPECT_EQ(view.last(link::kMessagePanel), link::kTextTryingToConnect);

  // Asks for the first module; from then on each answer moves the scan forward through
  // onModulePresent, until FinishScan ends the wait.
  link.ScanNext(0);
  runUntil([&] { return scan.finished; }, Milliseconds(5000));
  EXPECT_TRUE(scan.finished);
  EXPECT_TRUE(scan.found.all()) << scan.found;
  // Answers 5, 7, 10, 14, 15, 20 and 21 are lost or corrupt; each costs one re-send.
  EXPECT_EQ(link.state().rxFrameCount, 16u);
  // Of 23 requests, 4 lose their answer (5, 10, 15, 20) and 3 get a corrupt one (7, 14, 21), which
  // leaves 16 good frames, one for each module.
  EXPECT_EQ(link.state().txFrameCount, 23u);
  EXPECT_EQ(view.countStartingWith(link::kMessagePanel, "Re-send data - "), 7);
  EXPECT_FALSE(link.isSupervising());
  // The end of a scan stops the supervision but leaves the connection open.
  EXPECT_TRUE(link.isConnected());
}

TEST(LinkOverSerial, LinkGoesDownOnceWhenTheSimulatorEnds) {
  Simulation simulation({"--modules", "3"});
  ASSERT_TRUE(simulation.isReady());
  SerialDriver driver(simulation.linkPath());
  QtLinkView view;
  CFtdi link(driver, view);
  view.attach(link, driver);
  ScanRecorder scan;
  link.setAnswerHandler(&scan);

  link.ConnectCommand(kOptions);
  ASSERT_TRUE(link.isConnected());
  link.SendCommand({}, static_cast<std::uint8_t>(link::Command::ScanRequest), 3,
                   link::ScanFlag::Off);
  runUntil([&] { return scan.found.test(3); }, Milliseconds(2000));
  // An answer must have come through first, or the loss below would prove nothing about a working
  // link.
  ASSERT_TRUE(scan.found.test(3));

  ASSERT_TRUE(simulation.stop(SIGTERM));
  // No command is under way, so the link has to notice the loss through its polling or the
  // driver's notification.
  runUntil([&] { return !link.isConnected(); }, Milliseconds(2000));
  EXPECT_FALSE(link.isConnected());
  EXPECT_FALSE(link.isPolling());
  // Let any further poll or notification happen: the texts must not come again.
  runUntil([] { return false; }, Milliseconds(200));
  // The timer and the notification both lead to the same poll, so the loss could be seen twice; it
  // must be reported once.
  EXPECT_EQ(view.count(link::kMessagePanel, link::kTextConnectionTerminated), 1);
  EXPECT_EQ(view.count(link::kLinkPanel, link::kTextDisconnected), 1);
  EXPECT_EQ(view.last(link::kLinkPanel), link::kTextDisconnected);
}

TEST(LinkOverSerial, ConnectWithoutTheSimulatorStaysDown) {
  QTemporaryDir directory;
  // The directory is new and empty, so there is nothing to open at this path.
  SerialDriver driver(directory.filePath("bus"));
  QtLinkView view;
  CFtdi link(driver, view);
  view.attach(link, driver);

  link.ConnectCommand(kOptions);
  EXPECT_FALSE(link.isConnected());
  EXPECT_EQ(view.last(link::kLinkPanel), link::kTextDisconnected);
  // The message panel keeps the text of the attempt; the failure shows in the link panel.
  EXPECT_EQ(view.last(link::kMessagePanel), link::kTextTryingToConnect);
}

}  // namespace
}  // namespace qx::serial::testing
