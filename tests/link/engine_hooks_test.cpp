// The engine hooks the device commands rely on: the quiet window, the supervision a handler
// keeps, and the give-up.

#include <chrono>
#include <optional>
#include <string>

#include "tests/link/DeviceFixture.h"

namespace qx::link::device_test {
namespace {

class HookRecorder : public AnswerHandler {
 public:
  std::vector<std::string> events;
  const LinkRecorder* view = nullptr;
  bool keep = false;  // what keepsSupervision answers

  bool keepsSupervision(Link&, const ReceivedFrame&) override { return keep; }
  void onReceiveQuiet(Link&) override { events.push_back("quiet"); }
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

TEST_F(EngineHooks, QuietOnlyWhenTheWindowEndsWithNothingRead) {
  using std::chrono::microseconds;
  link.awaitQuiet();
  EXPECT_TRUE(linkView.quietTimer);
  link.poll();  // nothing waiting: the window keeps its end
  EXPECT_EQ(linkView.quietStarts, std::vector<microseconds>{link.quietWindow()});

  driver.queue(frame(3, 2));
  link.poll();
  EXPECT_EQ(linkView.quietStarts.size(), 2u) << "a byte received starts the window again";
  driver.queue(frame(3, 2));  // arrived, not yet reported when the window ends
  link.quietTimeout();
  EXPECT_EQ(linkView.quietStarts.size(), 3u);
  EXPECT_EQ(hooks.events, (std::vector<std::string>{"record 3", "record 3"}));

  link.quietTimeout();
  link.quietTimeout();  // once only
  link.poll();
  EXPECT_EQ(hooks.events, (std::vector<std::string>{"record 3", "record 3", "quiet"}));
  EXPECT_EQ(linkView.quietStarts.size(), 3u) << "no window is counted when none is awaited";
}

TEST_F(EngineHooks, FrameBegunWhenTheWindowEndsIsWaitedForOnce) {
  link.awaitQuiet();
  driver.queue({0xFF, 0xFF, 0xFF, 0x03});
  link.poll();
  link.quietTimeout();
  EXPECT_TRUE(hooks.events.empty());
  EXPECT_EQ(linkView.quietStarts.back(), characterTime(9600, 60) + link.quietWindow())
      << "the rest of the longest frame";
  // A fragment that never ends holds the link no longer than that.
  link.quietTimeout();
  EXPECT_EQ(hooks.events, std::vector<std::string>{"quiet"});
}

// The host may sleep until shortly before a frame can end; announcing it late, or not at all,
// would only cost time, but announcing it too early would make the host watch in vain.
TEST_F(EngineHooks, FrameEndsAreAnnouncedForWritesAndBegunFrames) {
  using Ends = std::vector<std::chrono::microseconds>;
  const Bytes record(15, 0x11);
  link.sendCommand(record, 2, 3, ScanFlag::Off);
  EXPECT_EQ(linkView.frameEnds, Ends{characterTime(9600, 23 + 8)})
      << "the 23-byte frame, then the shortest answer";
  link.sendCommand({}, 3, kGroupAddress, ScanFlag::Off);
  EXPECT_EQ(linkView.frameEnds.size(), 1u) << "nothing answers the group address";

  link.sendCommand(record, 2, 3, ScanFlag::Off);
  link.timeoutTick();  // the re-send
  EXPECT_EQ(linkView.frameEnds, Ends(3, characterTime(9600, 31)));

  linkView.frameEnds.clear();
  const Bytes answer = frame(3, 2);
  driver.queue({answer[0]});
  link.poll();
  driver.queue({answer[1], answer[2], answer[3], answer[4]});
  link.poll();
  driver.queue(Bytes(answer.begin() + 5, answer.end()));
  link.poll();
  EXPECT_EQ(linkView.frameEnds, (Ends{characterTime(9600, 7), characterTime(9600, 3)}))
      << "the shortest frame's rest, then the rest its length byte gives; none once complete";
}

TEST_F(EngineHooks, QuietWindowIsOneAndAHalfCharactersAtTheLinksRate) {
  using std::chrono::microseconds;
  struct Case {
    std::optional<std::uint32_t> baud;
    microseconds window;
  };
  // 15 bit times, rounded up; a converter left at its own rate is taken as the slowest.
  const Case cases[] = {{9600, microseconds(1563)},
                        {19200, microseconds(782)},
                        {115200, microseconds(131)},
                        {std::nullopt, microseconds(1563)}};
  for (const Case& c : cases) {
    link.disconnectCommand();
    link.connect({ConnectionType::Usb, c.baud});
    EXPECT_EQ(link.quietWindow(), c.window) << c.baud.value_or(0);
  }
  EXPECT_EQ(quietWindow(1'000'000), kQuietWindowFloor) << "never below what timers measure";
}

TEST_F(EngineHooks, NoQuietWhileTheLinkIsDown) {
  link.awaitQuiet();
  link.disconnectCommand();
  EXPECT_FALSE(linkView.quietTimer) << "disconnecting stops the window";
  link.quietTimeout();
  link.awaitQuiet();
  EXPECT_FALSE(linkView.quietTimer);
  EXPECT_TRUE(hooks.events.empty());
  driver.statusResult = kStatusIoError;
  link.connect({});
  link.poll();  // the failing status query takes the link down
  EXPECT_FALSE(link.isConnected());
  EXPECT_TRUE(hooks.events.empty());
}

TEST_F(EngineHooks, HandlerDecidesWhetherAFrameEndsTheWait) {
  for (const bool keep : {false, true}) {
    hooks.keep = keep;
    hooks.events.clear();
    driver.written.clear();
    link.sendCommand({}, 10, 6, ScanFlag::Off);
    driver.queue(frame(6, 9));
    link.poll();
    EXPECT_EQ(link.isSupervising(), keep);
    for (int tick = 0; tick < 6 && link.isSupervising(); ++tick) link.timeoutTick();
    EXPECT_EQ(driver.written.size(), keep ? 4u : 1u) << "kept: re-sent three times";
    EXPECT_EQ(hooks.events.size(), keep ? 1u : 0u) << "kept: given up";
  }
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
    for (int tick = 0; tick < 6 && link.isSupervising(); ++tick) link.timeoutTick();
    EXPECT_FALSE(link.isSupervising());
    EXPECT_EQ(hooks.events, c.expected) << int{c.address};
  }
}

}  // namespace
}  // namespace qx::link::device_test
