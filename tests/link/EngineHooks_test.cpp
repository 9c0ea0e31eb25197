// The two engine hooks the device commands rely on: the idle poll and the give-up.

#include <string>

#include "tests/link/DeviceFixture.h"

namespace qx::link::device_test {
namespace {

class HookRecorder : public AnswerHandler {
 public:
  std::vector<std::string> events;
  const LinkRecorder* view = nullptr;

  void onReceiveIdle(CFtdi&) override { events.push_back("idle"); }
  void onGiveUp(CFtdi&, std::uint8_t address) override {
    events.push_back("give up " + std::to_string(address) + ": " + view->panel[kMessagePanel]);
  }
  void onRecordAccepted(CFtdi&, const ReceivedFrame& frame) override {
    events.push_back("record " + std::to_string(frame.address));
  }
};

class EngineHooks : public ::testing::Test {
 protected:
  BusDriver driver;
  LinkRecorder linkView;
  HookRecorder hooks;
  CFtdi link{driver, linkView};

  EngineHooks() {
    hooks.view = &linkView;
    link.setAnswerHandler(&hooks);
  }
  void SetUp() override {
    link.Connect({});
    ASSERT_TRUE(link.isConnected());
  }
};

TEST_F(EngineHooks, IdleOnlyWhenAPollFindsNothingWaiting) {
  driver.queue(frame(3, 2));
  link.UsbTimerTimer();
  EXPECT_EQ(hooks.events, std::vector<std::string>{"record 3"}) << "bytes were waiting";
  link.UsbTimerTimer();
  link.UsbTimerTimer();
  EXPECT_EQ(hooks.events, (std::vector<std::string>{"record 3", "idle", "idle"}));
}

TEST_F(EngineHooks, NoIdleWhileTheLinkIsDown) {
  link.DisconnectCommand();
  link.UsbTimerTimer();
  EXPECT_TRUE(hooks.events.empty());
  driver.statusResult = kStatusIoError;
  link.Connect({});
  link.UsbTimerTimer();  // the failing status query takes the link down
  EXPECT_FALSE(link.isConnected());
  EXPECT_TRUE(hooks.events.empty());
}

TEST_F(EngineHooks, GiveUpNamesTheAddressOnlyForSupervisedNonScanCommands) {
  struct Case {
    std::uint8_t address;
    ScanFlag scan;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {6, ScanFlag::Off, {"give up 6: Device 6 not corresponse"}},
      {15, ScanFlag::On, {}},  // the scan moves on instead
      {kGroupAddress, ScanFlag::Off, {}},
  };
  for (const Case& c : cases) {
    hooks.events.clear();
    link.SendCommand({}, 10, c.address, c.scan);
    for (int tick = 0; tick < 6 && link.isSupervising(); ++tick) link.TimeoutTimerTimer();
    EXPECT_FALSE(link.isSupervising());
    EXPECT_EQ(hooks.events, c.expected) << int{c.address};
  }
}

}  // namespace
}  // namespace qx::link::device_test
