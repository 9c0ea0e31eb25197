// Run, pause, stop, move, home, search, change address, and what the modules send on their own.

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "link/DeviceTexts.h"
#include "tests/link/DeviceFixture.h"

namespace qx::link::device_test {
namespace {

class DeviceControl : public DeviceTest {
 protected:
  void SetUp() override { connectLink(); }
};

// The mask holds one bit for each box, low byte first: boxes 0 and 2 give 1 + 4 = 5, sent as 05
// 00, and boxes 8 and 15 give 00 81. With no box ticked the command still goes out, with a zero
// mask and no warning.
TEST_F(DeviceControl, GroupCommandsSendTheMaskOfTheTickedBoxes) {
  struct Case {
    std::function<void(DeviceCommands&)> command;
    std::vector<int> boxes;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {&DeviceCommands::runPrograms,
       {0, 2},
       {0xFF, 0xFF, 0xFF, 0x14, 0x0A, 0x03, 0x05, 0x00, 0x03, 0x23}},
      {&DeviceCommands::runPrograms,
       {},
       {0xFF, 0xFF, 0xFF, 0x14, 0x0A, 0x03, 0x00, 0x00, 0x03, 0x1E}},
      {&DeviceCommands::pausePrograms, {8, 15}, frame(20, 4, {0x00, 0x81})},
      {&DeviceCommands::stopPrograms, {1, 7, 9}, frame(20, 5, {0x82, 0x02})},
  };
  for (const Case& c : cases) {
    select(c.boxes);
    c.command(commands);
    EXPECT_EQ(takeWritten(), std::vector<Bytes>{c.expected});
    EXPECT_FALSE(link.isSupervising()) << "the group address is never supervised";
  }
  EXPECT_TRUE(view.boxes.empty());
}

TEST_F(DeviceControl, EveryCommandIsRefusedWhileTheLinkIsDown) {
  link.disconnectCommand();
  // One ticked box satisfies the target commands, so the link is the only reason left for the
  // refusal.
  select({4});
  const std::vector<std::function<void()>> commandsToTry = {
      [&] { commands.runPrograms(); },       [&] { commands.pausePrograms(); },
      [&] { commands.stopPrograms(); },      [&] { commands.moveLeft("1", "."); },
      [&] { commands.moveRight("1", "."); }, [&] { commands.goHome(); },
      [&] { commands.scanBus(); },           [&] { EXPECT_FALSE(commands.openAddressChange()); },
  };
  for (std::size_t i = 0; i < commandsToTry.size(); ++i) {
    view.boxes.clear();
    commandsToTry[i]();
    EXPECT_EQ(view.boxes,
              (std::vector<MessageBox>{{"No connection", "Connection", MessageIcon::Warning}}))
        << "command " << i;
  }
  EXPECT_TRUE(driver.written.empty());
  EXPECT_FALSE(commands.isScanning());
}

// The link is up here, so the selection alone causes the refusal, and nothing is written.
TEST_F(DeviceControl, TargetCommandsNeedExactlyOneTickedBox) {
  const std::vector<std::function<void()>> commandsToTry = {
      [&] { commands.goHome(); },
      [&] { commands.moveLeft("3", "."); },
      [&] { commands.moveRight("3", "."); },
  };
  struct Case {
    std::vector<int> boxes;
    std::string text;
  };
  for (const Case& c :
       {Case{{2, 9}, "Too many devices selected"}, Case{{}, "No device selected"}}) {
    for (const auto& command : commandsToTry) {
      view.boxes.clear();
      select(c.boxes);
      command();
      EXPECT_EQ(view.boxes, (std::vector<MessageBox>{{c.text, "Control", MessageIcon::Warning}}));
    }
  }
  EXPECT_TRUE(driver.written.empty());
}

// Module 0 is a valid result, so kind has to be checked before module is used.
TEST_F(DeviceControl, SingleSelectedModule) {
  using Kind = ModuleSelection::Kind;
  struct Case {
    std::vector<int> boxes;
    ModuleSelection expected;
  };
  for (const Case& c :
       {Case{{}, {Kind::None}}, Case{{0}, {Kind::One, 0}}, Case{{15}, {Kind::One, 15}},
        Case{{0, 15}, {Kind::Several}}, Case{{3, 4, 5}, {Kind::Several}}}) {
    select(c.boxes);
    const ModuleSelection got = commands.singleSelectedModule();
    EXPECT_TRUE(got == c.expected) << int(got.kind) << " " << int(got.module);
  }
}

// No answer is given between the three commands, so an awaited one does not hold back the next.
// The distance is sent as a 32-bit float, low byte first: 2 is 0x40000000, sent as 00 00 00 40,
// and 1.5 is 0x3FC00000, sent as 00 00 C0 3F.
TEST_F(DeviceControl, MovesAndHomeGoToTheTickedModule) {
  select({0});
  commands.moveRight("2", ".");
  EXPECT_EQ(takeWritten(), (std::vector<Bytes>{{0xFF, 0xFF, 0xFF, 0x00, 0x0C, 0x09, 0x00, 0x00,
                                                0x00, 0x40, 0x03, 0x52}}));
  EXPECT_TRUE(link.isSupervising());
  select({4});
  commands.goHome();
  EXPECT_EQ(takeWritten(), (std::vector<Bytes>{{0xFF, 0xFF, 0xFF, 0x04, 0x08, 0x0A, 0x03, 0x13}}));
  select({11});
  // Spaces around the number are accepted, and the comma counts as decimal separator because it is
  // the one passed in.
  commands.moveLeft(" 1,5 ", ",");
  EXPECT_EQ(takeWritten(), std::vector<Bytes>{frame(11, 8, {0x00, 0x00, 0xC0, 0x3F})});
  EXPECT_EQ(commands.step(), 1.5f);
  EXPECT_TRUE(view.boxes.empty());
}

TEST_F(DeviceControl, StepThatIsNotANumberTurnsTheComboRedAndSendsNothing) {
  // The order matters: the link is dropped for the second round and not brought up again.
  for (bool linkUp : {true, false}) {
    if (!linkUp) link.disconnectCommand();
    for (const auto& command : {&DeviceCommands::moveLeft, &DeviceCommands::moveRight}) {
      select({1, 2});  // would be refused too, but the step is read first
      view.stepInvalid = false;
      (commands.*command)("abc", ".");
      EXPECT_TRUE(view.stepInvalid);
      EXPECT_TRUE(view.boxes.empty()) << "no box, not even No connection";
      commands.stepTextEdited();
      EXPECT_FALSE(view.stepInvalid);
    }
  }
  EXPECT_TRUE(driver.written.empty());
}

// The whole text has to be one decimal number; spaces are allowed around it but not inside. Only
// the given separator counts, so 2.5 with a comma separator gives nothing. inf, nan and 0x10 are
// refused although strtof would read them, and 1e39 is refused because it is larger than the
// greatest float, about 3.4028e38, while 3,4e38 still fits.
TEST(parseStep, ReadsDecimalNumbersWithTheGivenSeparator) {
  struct Case {
    const char* text;
    const char* separator;
    std::optional<float> expected;
  };
  const std::vector<Case> cases = {
      {"1", ".", 1.0f},       {"20", ".", 20.0f}, {"2.5", ".", 2.5f},       {"2,5", ",", 2.5f},
      {"2.5", ",", {}},       {"2,5", ".", {}},   {" 7 ", ".", 7.0f},       {"-0.25", ".", -0.25f},
      {"+3", ".", 3.0f},      {".5", ".", 0.5f},  {"5.", ".", 5.0f},        {"1e2", ".", 100.0f},
      {"1,5E-1", ",", 0.15f}, {"", ".", {}},      {"   ", ".", {}},         {"abc", ".", {}},
      {"1a", ".", {}},        {".", ".", {}},     {"1e", ".", {}},          {"--1", ".", {}},
      {"1 2", ".", {}},       {"inf", ".", {}},   {"nan", ".", {}},         {"0x10", ".", {}},
      {"1e39", ".", {}},      {"1.2.3", ".", {}}, {"3,4e38", ",", 3.4e38f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseStep(c.text, c.separator), c.expected) << '"' << c.text << '"';
  }
}

// Values are rounded to two decimals from the exact float, and a result of zero loses its minus
// sign, so -0.001 gives 0.00. Large values change to exponent form with 15 significant digits:
// 999999986991104, just below 1e15, is still written out, while 2^50, about 1.126e15, is not. The
// separator is used in both forms, and infinities and NaN become words.
TEST(PositionText, TwoDecimalsWithTheSeparator) {
  struct Case {
    float value;
    const char* separator;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {0.0f, ".", "0.00"},
      {2.5f, ",", "2,50"},
      {-12.75f, ".", "-12.75"},
      {0.125f, ".", "0.13"},  // a float that is exactly a tie rounds away from zero
      {-0.125f, ".", "-0.13"},
      {0.1f, ".", "0.10"},
      {-0.001f, ".", "0.00"},
      {1234567.0f, ".", "1234567.00"},
      {1.005f, ".", "1.00"},     // the float lies just below the tie
      {99.995f, ".", "100.00"},  // and this one just above
      {1.0e20f, ",", "1,00000002004088E20"},
      {1.0e15f, ".", "999999986991104.00"},
      {-3.0e30f, ".", "-2.99999989402667E30"},
      {1125899906842624.0f, ".", "1.12589990684262E15"},  // 2^50
      {std::numeric_limits<float>::infinity(), ".", "INF"},
      {-std::numeric_limits<float>::infinity(), ".", "-INF"},
      {std::numeric_limits<float>::quiet_NaN(), ".", "NAN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(positionNumber(c.value, c.separator), c.expected) << c.value;
  }
}

// Answers the scan requests as the modules at `present` would, promptly; the others are silent.
class Scan : public DeviceControl {
 protected:
  void runScan(const std::set<int>& present) {
    commands.scanBus();
    // A silent bus takes 16 * 4 = 64 ticks, so 200 rounds only stop a scan that never ends.
    for (int guard = 0; guard < 200 && commands.isScanning(); ++guard) {
      // The kept frame is the last one sent, so it tells which address is being probed now; the
      // copy stays intact when the answer below makes the link send the next one.
      const Bytes out(link.keptFrame().begin(), link.keptFrame().end());
      // Every frame of a scan is a probe with code 0. A failure here leaves only runScan, not the
      // calling test.
      ASSERT_EQ(out[kCodeOffset], 0);
      if (present.count(out[kAddressOffset]) != 0 && linkView.supervisionTimer) {
        answer(out[kAddressOffset], 0);
      } else {
        timeoutTick();
      }
    }
  }
  std::vector<std::uint8_t> probed() const {
    std::vector<std::uint8_t> addresses;
    for (const Bytes& out : driver.written) addresses.push_back(out[kAddressOffset]);
    return addresses;
  }
};

TEST_F(Scan, FoundModulesAreCountedListedAndExactlyTheirBoxesTicked) {
  // These ticks differ from the result on purpose: 0 and 7 must be cleared, 3 kept and 15 added.
  select({0, 3, 7});
  runScan({3, 15});
  // The digits run from module 0 on the left to module 15 on the right.
  EXPECT_EQ(view.panel[StatusField::ScanResult], "Devices: 2 [0001000000000001]");
  EXPECT_EQ(view.panel[StatusField::Message], "Searching for devices was completed");
  std::array<bool, kModuleCount> expected{};
  expected[3] = expected[15] = true;
  EXPECT_EQ(view.selected, expected);
  std::array<std::uint8_t, kModuleCount> found{};
  found[3] = found[15] = 1;
  EXPECT_EQ(commands.moduleFound(), found);
  EXPECT_EQ(view.scanOutcomes, std::vector<ScanOutcome>{ScanOutcome::Completed});
  EXPECT_FALSE(linkView.supervisionTimer);
  // Each silent address written four times, each present one once.
  EXPECT_EQ(driver.written.size(), 14u * 4u + 2u);
}

TEST_F(Scan, EmptyBusAndTheFlagsOfAnEarlierScanAreCleared) {
  // Fills all sixteen flags first, so the second scan shows that old flags do not survive into its
  // result.
  runScan({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  ASSERT_EQ(commands.moduleFound(), (std::array<std::uint8_t, kModuleCount>{
                                        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  select({5});
  runScan({});
  EXPECT_EQ(view.panel[StatusField::ScanResult], "Devices: 0 [0000000000000000]");
  EXPECT_EQ(view.selected, (std::array<bool, kModuleCount>{}));
}

TEST_F(Scan, LateAnswerSetsItsFlagWithoutSkippingTheProbedAddress) {
  commands.scanBus();
  // The first write and three re-sends go unanswered, and the fourth tick moves on to address 1.
  for (int t = 0; t < 4; ++t) timeoutTick();  // 0 silent
  timeoutTick();                              // 1 re-sent once
  answer(1, 0);                               // the answer to the first write
  EXPECT_EQ(link.sender().lastAddress, 2);
  takeWritten();

  answer(1, 0);  // the answer to the re-send arrives while 2 is probed
  // Only an answer from the probed address moves the scan on; if any answer did, 2 would be
  // skipped and reported as absent.
  EXPECT_EQ(link.sender().lastAddress, 2);
  EXPECT_TRUE(driver.written.empty());
  answer(9, 0);  // a module that was not asked at all
  EXPECT_EQ(commands.moduleFound()[9], 1);
  EXPECT_EQ(link.sender().lastAddress, 2);
  poll();
  EXPECT_TRUE(driver.written.empty()) << "answers may still be arriving";
  // The stray answers put the scan on hold: poll alone sends nothing, and only after quiet is the
  // probe of 2 repeated.
  quiet();
  EXPECT_EQ(takeWritten(), std::vector<Bytes>{frame(2, 0)}) << "2 is probed again";

  answer(2, 0);
  EXPECT_EQ(link.sender().lastAddress, 3);
  // Address 9 stays silent when its turn comes, yet its flag from the stray answer is kept, which
  // makes the count 3 (1, 2 and 9).
  for (int address = 3; address <= 15; ++address) {
    for (int t = 0; t < 4; ++t) timeoutTick();
  }
  EXPECT_EQ(view.panel[StatusField::ScanResult], "Devices: 3 [0110000001000000]");
  EXPECT_EQ(view.scanOutcomes, std::vector<ScanOutcome>{ScanOutcome::Completed});
  // A straggler after the end starts nothing.
  answer(14, 0);
  quiet();
  EXPECT_EQ(view.scanOutcomes, std::vector<ScanOutcome>{ScanOutcome::Completed});
  EXPECT_FALSE(link.isSupervising());
  // The flag is still set after the end, though the end of the scan is not reported again.
  EXPECT_EQ(commands.moduleFound()[14], 1);
}

TEST_F(Scan, AnswerFromTheLastAddressFinishesOnce) {
  runScan({15});
  answer(15, 0);
  quiet();
  EXPECT_EQ(view.scanOutcomes, std::vector<ScanOutcome>{ScanOutcome::Completed});
  EXPECT_EQ(view.panel[StatusField::ScanResult], "Devices: 1 [0000000000000001]");
  EXPECT_FALSE(linkView.supervisionTimer);
}

TEST_F(Scan, VanishedDeviceEndsTheScanWithoutResults) {
  select({0, 7});
  commands.scanBus();
  timeoutTick();
  driver.statusResult = kStatusIoError;
  // The failing status query in poll takes the link down, and that ends the scan before the last
  // address is reached.
  poll();
  EXPECT_EQ(view.scanOutcomes, std::vector<ScanOutcome>{ScanOutcome::ConnectionLost});
  EXPECT_FALSE(commands.isScanning());
  EXPECT_FALSE(linkView.supervisionTimer);
  EXPECT_EQ(linkView.panel[StatusField::Message], "The connection was terminated");
  EXPECT_EQ(view.panel.count(StatusField::ScanResult), 0u) << "no result of half a scan";
  std::array<bool, kModuleCount> boxes{};
  boxes[0] = boxes[7] = true;
  EXPECT_EQ(view.selected, boxes);
}

// Probes after a Disconnect would go nowhere: the scan ends there, its supervision with it,
// rather than ticking on over a closed port.
TEST_F(Scan, DisconnectEndsTheScanWithoutResults) {
  select({0, 7});
  commands.scanBus();
  timeoutTick();
  // disconnectCommand leaves the supervision of an ordinary command running, but a scan stops its
  // own.
  link.disconnectCommand();
  EXPECT_EQ(view.scanOutcomes, std::vector<ScanOutcome>{ScanOutcome::ConnectionLost});
  EXPECT_FALSE(commands.isScanning());
  EXPECT_FALSE(linkView.supervisionTimer);
  EXPECT_EQ(view.panel.count(StatusField::ScanResult), 0u) << "no result of half a scan";
}

TEST_F(Scan, NewAddressThatAnsweredTheLastScanIsWarnedAboutBeforeItIsSent) {
  // Sets the found flags that changeAddress looks up; no answer to the change follows, so the same
  // flags serve both calls below.
  runScan({3, 5});
  view.boxes.clear();
  takeWritten();
  // The box only warns: the call still returns true and the frame is sent.
  EXPECT_TRUE(commands.changeAddress(3, 5));
  EXPECT_EQ(view.boxes, (std::vector<MessageBox>{
                            {"Device address 5 answered the last search: two devices will share it",
                             "Change address", MessageIcon::Warning}}));
  EXPECT_EQ(takeWritten(),
            (std::vector<Bytes>{{0xFF, 0xFF, 0xFF, 0x03, 0x09, 0x07, 0x05, 0x03, 0x15}}));

  view.boxes.clear();
  EXPECT_TRUE(commands.changeAddress(3, 6));
  EXPECT_TRUE(view.boxes.empty()) << "6 did not answer";
  EXPECT_EQ(takeWritten().size(), 1u);
}

TEST_F(DeviceControl, ChangeAddress) {
  EXPECT_TRUE(commands.openAddressChange());
  EXPECT_FALSE(commands.changeAddress(7, 7));
  EXPECT_EQ(view.boxes, (std::vector<MessageBox>{
                            {"Addresses can not be equal", "Change address", MessageIcon::Error}}));
  EXPECT_TRUE(driver.written.empty());

  view.boxes.clear();
  select({3, 6});
  // No scan ran in this test, so no flag is set for 5 and no warning precedes the change.
  EXPECT_TRUE(commands.changeAddress(3, 5));
  EXPECT_EQ(takeWritten(),
            (std::vector<Bytes>{{0xFF, 0xFF, 0xFF, 0x03, 0x09, 0x07, 0x05, 0x03, 0x15}}));
  EXPECT_TRUE(link.isSupervising());
  // The old address comes from the frame and the new one from its payload; success is reported on
  // this answer, not on sending.
  answer(3, 7, {5});
  EXPECT_EQ(view.boxes, (std::vector<MessageBox>{{"Device address 3 was changed to 5",
                                                  "Change address", MessageIcon::Information}}));
  EXPECT_EQ(view.addressChanges, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{3, 5}}));
  std::array<bool, kModuleCount> boxes{};
  boxes[3] = boxes[6] = true;
  EXPECT_EQ(view.selected, boxes) << "the boxes keep their states";

  view.boxes.clear();
  answer(3, 7);  // no payload: no new address to tell
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(view.addressChanges.size(), 1u);
}

// The text is made exactly four characters long: AB gets two spaces, an empty payload becomes four
// spaces, and ABCDEF is cut to ABCD. Nothing is sent in reply.
TEST_F(DeviceControl, ModuleMessagesGoToThePreviewPaddedToFour) {
  struct Case {
    Bytes payload;
    const char* line;
  };
  const std::vector<Case> cases = {
      {{'A', 'B'}, "Message: AB  "},
      {{'S', 'T', 'O', 'P'}, "Message: STOP"},
      {{}, "Message:     "},
      {{'A', 'B', 'C', 'D', 'E', 'F'}, "Message: ABCD"},
  };
  for (const Case& c : cases) {
    linkView.messages.clear();
    answer(6, 6, c.payload);
    EXPECT_EQ(linkView.messages, std::vector<std::string>{c.line});
  }
  EXPECT_TRUE(driver.written.empty());
}

// A report holds a float, low byte first, and a flag byte: 0x00 makes the commands ask the module
// again, while 0xFF ends the series. Four bytes lack the flag, so that report changes nothing.
TEST_F(DeviceControl, PositionReportsShowThePositionAndAskForMoreUntilTheLast) {
  commands.setDecimalSeparator(",");
  answer(4, 11, {0x00, 0x00, 0x20, 0x40, 0x00});  // 2.5, more follow
  EXPECT_EQ(view.positionCaption, "X = 2,50");
  EXPECT_EQ(takeWritten(), (std::vector<Bytes>{{0xFF, 0xFF, 0xFF, 0x04, 0x08, 0x0B, 0x03, 0x14}}));
  EXPECT_TRUE(link.isSupervising());
  EXPECT_TRUE(view.seriesFinished.empty());

  answer(4, 11, {0x00, 0x00, 0x48, 0xC2, 0xFF});  // -50, the last
  EXPECT_EQ(view.positionCaption, "X = -50,00");
  EXPECT_TRUE(driver.written.empty());
  EXPECT_EQ(view.seriesFinished, (std::vector<std::pair<std::uint8_t, float>>{{4, -50.0f}}));

  answer(4, 11, {0x00, 0x00, 0x80, 0x3F});  // too short to read
  EXPECT_EQ(view.positionCaption, "X = -50,00");
  EXPECT_TRUE(driver.written.empty());

  commands.moduleBoxClicked();
  EXPECT_EQ(view.positionCaption, "X = ");
  EXPECT_EQ(view.positionReports, (std::vector<std::string>{"4 2.5 more", "4 -50 last"}));
}

// A caller that polls asks for a position itself and leaves a moving axis's next report to its
// own pace.
TEST_F(DeviceControl, APollingCallerAsksForPositionsAndPacesTheReports) {
  // With LeaveToCaller a report that says more follow is shown but not followed by a request.
  commands.setMovingReports(MovingReports::LeaveToCaller);
  commands.requestPosition(4);
  EXPECT_EQ(takeWritten(), (std::vector<Bytes>{{0xFF, 0xFF, 0xFF, 0x04, 0x08, 0x0B, 0x03, 0x14}}));
  EXPECT_TRUE(link.isSupervising());
  answer(4, 11, {0x00, 0x00, 0x20, 0x40, 0x00});  // 2.5, more follow
  EXPECT_TRUE(driver.written.empty());
  // The answer ended the supervision of the request, and with no new one sent nothing is awaited.
  EXPECT_FALSE(link.isSupervising());
  EXPECT_EQ(view.positionReports, std::vector<std::string>{"4 2.5 more"});
  EXPECT_TRUE(view.seriesFinished.empty());
}

}  // namespace
}  // namespace qx::link::device_test
