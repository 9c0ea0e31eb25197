// The link object over SerialDriver and qx simulate: the whole road below the shell.

#include <gtest/gtest.h>

#include <bitset>

#include "Simulation.h"
#include "link/Link.h"
#include "serial/EventLoopLink.h"

namespace qx::serial::testing {
namespace {

using link::Link;

// The scan bookkeeping of the main window, reduced to what the link needs.
class ScanRecorder : public link::AnswerHandler {
 public:
  void onModulePresent(Link& link, const link::ReceivedFrame& frame) override {
    if (frame.address < kModuleCount) found.set(frame.address);
    // A late answer from an address already passed says nothing of the one probed now.
    if (frame.address == link.sender().lastAddress) link.advanceScan();
  }
  void finishScan(Link& link) override {
    finished = true;
    link.stopSupervision();
  }

  std::bitset<kModuleCount> found;
  bool finished = false;
};

const link::ConnectOptions kOptions{link::ConnectionType::Usb, 115200};

TEST(LinkOverSerial, ScanFindsEveryModuleThroughLostAndCorruptAnswers) {
  Simulation simulation({"--modules", "0-15", "--drop-every", "5", "--corrupt-every", "7"});
  ASSERT_TRUE(simulation.isReady());
  EventLoopLink host;
  HostLog view(host);
  host.setDevicePath(simulation.linkPath());
  ScanRecorder scan;
  host.setAnswerHandler(&scan);
  Link& link = host.link();

  ASSERT_TRUE(host.connectLink(kOptions));
  EXPECT_EQ(view.last(link::StatusField::LinkState), link::kTextConnected);
  EXPECT_EQ(view.last(link::StatusField::Message), link::kTextTryingToConnect);

  link.scanNext(0);
  runUntil([&] { return scan.finished; }, kEventLimit);
  EXPECT_TRUE(scan.finished);
  EXPECT_TRUE(scan.found.all()) << scan.found;
  // Answers 5, 7, 10, 14, 15, 20 and 21 are lost or corrupt; each costs one re-send. A host
  // too busy to read an answer within the 100 ms tick re-sends once more, and that answer comes
  // twice.
  const int resends = view.countStartingWith(link::StatusField::Message, "Re-send data - ");
  EXPECT_GE(resends, 7);
  EXPECT_EQ(link.state().txFrameCount, 16u + static_cast<std::uint32_t>(resends));
  EXPECT_GE(link.state().rxFrameCount, 16u);
  EXPECT_LE(link.state().rxFrameCount, 16u + static_cast<std::uint32_t>(resends - 7));
  EXPECT_FALSE(link.isSupervising());
  EXPECT_TRUE(link.isConnected());
}

TEST(LinkOverSerial, ConnectWithoutTheSimulatorStaysDown) {
  QTemporaryDir directory;
  EventLoopLink host;
  HostLog view(host);
  host.setDevicePath(directory.filePath("bus"));

  EXPECT_FALSE(host.connectLink(kOptions));
  EXPECT_FALSE(host.link().isPolling());
  EXPECT_EQ(view.last(link::StatusField::LinkState), link::kTextDisconnected);
  EXPECT_EQ(view.last(link::StatusField::Message), link::kTextTryingToConnect);
}

}  // namespace
}  // namespace qx::serial::testing
