// The two engine hooks the device commands rely on: the idle poll and the give-up.

#include <string>

#include "tests/link/DeviceFixture.h"

namespace qx::link::device_test {
namespace {

class HookRecorder : public AnswerHandler {
 public:
  std::vector<std::string> events;
  // Must be set before a command can be given up, since onGiveUp reads through it.
  const LinkRecorder* view = nullptr;

  void onReceiveIdle(Link&) override { events.push_back("idle"); }
  // Reads the panel at the moment of the call, so the recorded text also proves that the give-up
  // message was shown before the hook ran.
  void onGiveUp(Link&, std::uint8_t address) override {
    events.push_back("give up " + std::to_string(address) + ": " +
                     view->panel.at(StatusField::Message));
  }
  void onRecordAccepted(Link&, const ReceivedFrame& frame) override {
    events.push_back("record " + std::to_string(frame.address));
  }
};

class EngineHooks : public ::testing::Test {
 protected:
  BusDriver driver;
  LinkRecorder linkView;
  HookRecorder hooks;
  // Built from driver and linkView, so it has to stay declared after them.
  Link link{driver, linkView};

  EngineHooks() {
    hooks.view = &linkView;
    link.setAnswerHandler(&hooks);
  }
  void SetUp() override {
    link.connect({});
    ASSERT_TRUE(link.isConnected());
  }
};

TEST_F(EngineHooks, IdleOnlyWhenAPollFindsNothingWaiting) {
  driver.queue(frame(3, 2));
  link.poll();
  EXPECT_EQ(hooks.events, std::vector<std::string>{"record 3"}) << "bytes were waiting";
  // The first poll emptied the queue, so these two find nothing and each reports idle once.
  link.poll();
  link.poll();
  EXPECT_EQ(hooks.events, (std::vector<std::string>{"record 3", "idle", "idle"}));
}

TEST_F(EngineHooks, NoIdleWhileTheLinkIsDown) {
  link.disconnectCommand();
  link.poll();
  EXPECT_TRUE(hooks.events.empty());
  driver.statusResult = kStatusIoError;
  link.connect({});
  link.poll();  // the failing status query takes the link down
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
    link.sendCommand({}, 10, c.address, c.scan);
    // Six ticks bound the loop if supervision never ends; the group address is not supervised, so
    // its loop body never runs.
    for (int tick = 0; tick < 6 && link.isSupervising(); ++tick) link.timeoutTick();
    EXPECT_FALSE(link.isSupervising());
    // int{} prints the address as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(hooks.events, c.expected) << int{c.address};
  }
}

}  // namespace
}  // namespace qx::link::device_test
