// Commands, their supervision by time-out ticks, and the scan walk.

#include <functional>

#include "tests/link/LinkFixture.h"

namespace qx::link::test {
namespace {

// Exercises sending over a connected link, with a scripted driver and a recording view standing in
// for the hardware and the window. A send writes a frame, keeps it and starts the supervision
// timer; each tick() then plays one time-out, and feed() hands in received bytes. Up to three
// ticks re-send the kept frame, and the fourth gives up or, during a scan, moves on to the next
// address. A valid frame or a lost link ends the wait early. The driver, view and link keep their
// state within a test, so looping tests clear it or stop the supervision between cases.
class Sender : public LinkTest {
 protected:
  // The exact checks on written frames, the timer log and the TX counter rely on connecting to
  // leave all of these empty.
  void SetUp() override { connectLink(); }

  void send(std::uint8_t address, std::uint8_t code, const Bytes& payload = {},
            ScanFlag flag = ScanFlag::Off) {
    // The helper takes the address before the code, while sendCommand wants the payload first and
    // the code before the address. Both are plain bytes, so swapping them would still compile.
    link.sendCommand(payload, code, address, flag);
  }
  // The owner ticks only while the timer runs.
  void tick() {
    // A fatal assertion in a helper leaves only the helper: the tick is skipped, but the calling
    // test runs on.
    ASSERT_TRUE(view.supervisionTimer) << "ticked a stopped supervision timer";
    link.timeoutTick();
  }
};

TEST_F(Sender, SendComposesKeepsWritesListsAndSupervises) {
  const Bytes step = {0x00, 0x00, 0x00, 0x40};
  send(0, 9, step);
  // Three 0xFF bytes, address 0, length 0x0C counting the whole frame, code 9, four payload bytes,
  // then the sum of all bytes before it, high byte first: 3 * 255 + 12 + 9 + 64 = 850 = 0x0352.
  const Bytes expected = {0xFF, 0xFF, 0xFF, 0x00, 0x0C, 0x09, 0x00, 0x00, 0x00, 0x40, 0x03, 0x52};
  EXPECT_EQ(driver.written, std::vector<Bytes>{expected});
  EXPECT_EQ(Bytes(link.keptFrame().begin(), link.keptFrame().end()), expected);
  EXPECT_EQ(link.sender().txLength, 12u);
  EXPECT_EQ(link.sender().lastAddress, 0);
  EXPECT_EQ(link.sender().scanFlag, ScanFlag::Off);
  EXPECT_EQ(link.sender().retryCount, 0);
  EXPECT_TRUE(link.isSupervising());
  EXPECT_EQ(view.timerLog, std::vector<std::string>{"timeout on"});
  EXPECT_EQ(view.txLabel, "TX frames:  1");
  EXPECT_EQ(view.linesOf(PreviewKind::Written), std::vector<std::string>{frameText(expected)});
  EXPECT_GE(driver.getStatusCalls, 1);
}

TEST_F(Sender, ThreeResendsThenGiveUp) {
  send(5, 10);
  const Bytes goHome = frame(5, 10);
  for (int k = 1; k <= 3; ++k) {
    // Clearing the view empties its records so that each round sees just its own lines, but leaves
    // supervisionTimer set, which tick() checks next.
    view.clear();
    tick();
    ASSERT_EQ(view.preview.size(), 2u);
    EXPECT_EQ(view.preview[0], noteLine("Timeout: send data to  - " + std::to_string(k)));
    EXPECT_EQ(view.preview[1].kind, PreviewKind::Written);
    EXPECT_EQ(view.preview[1].text, frameText(goHome));
    EXPECT_EQ(view.panel[StatusField::Message], "Re-send data - " + std::to_string(k));
    EXPECT_EQ(view.txLabel, "TX frames:  " + std::to_string(k + 1));
    EXPECT_EQ(link.sender().retryCount, k);
  }
  view.clear();
  // The fourth tick writes nothing more. It reports the silent device and stops the timer, which
  // leaves four writes in all: the first send and three re-sends.
  tick();
  EXPECT_EQ(view.panel[StatusField::Message], "Device 5 not corresponse");
  EXPECT_TRUE(view.preview.empty());
  EXPECT_FALSE(link.isSupervising());
  EXPECT_EQ(view.timerLog, std::vector<std::string>{"timeout off"});
  EXPECT_EQ(driver.written, std::vector<Bytes>(4, goHome));
}

TEST_F(Sender, NotesAreListedWithTheTxBoxUnticked) {
  // The tick box hides written frames only; the time-out note is still listed and the re-send
  // still counted.
  view.txListed = false;
  send(2, 8, {0, 0, 0x80, 0x3F});
  tick();
  EXPECT_EQ(view.preview, std::vector<PreviewLine>{noteLine("Timeout: send data to  - 1")});
  EXPECT_EQ(view.txLabel, "TX frames:  2");
  EXPECT_EQ(driver.written.size(), 2u);
}

TEST_F(Sender, GroupAddressIsNeverSupervised) {
  // The expected frame carries address 20, the group address. No wait starts for it, so the timer
  // log stays empty.
  send(kGroupAddress, 3, {0x05, 0x00});
  EXPECT_EQ(driver.written, std::vector<Bytes>{frame(20, 3, {0x05, 0x00})});
  EXPECT_FALSE(link.isSupervising());
  EXPECT_TRUE(view.timerLog.empty());
}

TEST_F(Sender, AnyValidFrameEndsTheSupervision) {
  // Neither the address nor the code of the answer has to match the command sent to device 4 with
  // code 10; only a frame that fails its checksum leaves the wait running.
  struct Case {
    Bytes answer;
    bool ends;
  };
  const std::vector<Case> cases = {
      {frame(4, 9), true},   // meaningless code
      {frame(11, 0), true},  // another module
      {frame(4, 200, {1, 2, 3}), true},
      {[] {
         Bytes b = frame(4, 10);
         b.back() ^= 0x01;
         return b;
       }(),
       false},  // broken checksum
  };
  for (const Case& c : cases) {
    send(4, 10);
    ASSERT_TRUE(link.isSupervising());
    feed(c.answer);
    EXPECT_EQ(link.isSupervising(), !c.ends) << frameText(c.answer);
    // The broken frame leaves the supervision on, so it is stopped here to let each case begin
    // from its own send.
    link.stopSupervision();
  }
}

TEST_F(Sender, DroppedAnswerMeansAResendAtTheNextTick) {
  send(4, 10);
  Bytes broken = frame(4, 10);
  // With no payload the frame has eight bytes, and index 6 is the high checksum byte. The sum 765
  // + 4 + 8 + 10 = 787 = 0x0313, so 0x03 becomes 0x13 and the frame is dropped.
  broken[6] ^= 0x10;
  feed(broken);
  tick();
  EXPECT_EQ(driver.written.size(), 2u);
  EXPECT_EQ(view.panel[StatusField::Message], "Re-send data - 1");
  feed(frame(4, 10));
  EXPECT_FALSE(link.isSupervising());
}

TEST_F(Sender, NewCommandTakesOverTheWait) {
  send(1, 10);
  tick();
  tick();
  // Two re-sends for device 1 are already used up. The new send resets the count to 0, so device 2
  // gets its full three re-sends and is reported at the fourth tick below.
  send(2, 10);
  EXPECT_EQ(link.sender().retryCount, 0);
  // Still one start: a running timer keeps running.
  EXPECT_EQ(view.timerLog, std::vector<std::string>{"timeout on"});
  tick();
  tick();
  tick();
  tick();
  EXPECT_EQ(view.panel[StatusField::Message], "Device 2 not corresponse");
  EXPECT_EQ(driver.written.back(), frame(2, 10));
}

TEST_F(Sender, LinkDroppedWhileWaitingShowsConnectionError) {
  send(3, 10);
  link.disconnectCommand();
  EXPECT_TRUE(link.isSupervising()) << "the disconnect command leaves the wait alone";
  // The retries are counted down although the link is closed: each tick shows the connection error
  // instead of writing, and the fourth still ends the wait. The single write is the one made
  // before the disconnect.
  for (int k = 1; k <= 3; ++k) {
    tick();
    EXPECT_EQ(view.panel[StatusField::Message], "Connection error");
  }
  tick();
  EXPECT_EQ(view.panel[StatusField::Message], "Device 3 not corresponse");
  EXPECT_EQ(driver.written.size(), 1u);
  EXPECT_FALSE(link.isSupervising());
}

TEST_F(Sender, SendWhileDownShowsTheLossAndSendsNothing) {
  link.disconnect();
  view.clear();
  send(3, 10);
  EXPECT_EQ(view.panel[StatusField::Message], "The connection was terminated");
  EXPECT_EQ(view.panel[StatusField::LinkState], "Disconnected");
  EXPECT_TRUE(driver.written.empty());
  EXPECT_FALSE(link.isSupervising());
}

TEST_F(Sender, StatusQueryIsRepeatedBeforeTheWriteButBounded) {
  struct Case {
    int failures;
    bool sent;
  };
  // Below the limit the query is repeated until it succeeds, so one failure means two calls. When
  // every attempt fails the calls stop at kStatusQueryAttempts, nothing is written and the link is
  // closed.
  for (const Case c : {Case{0, true}, Case{1, true}, Case{kStatusQueryAttempts - 1, true},
                       Case{kStatusQueryAttempts, false}}) {
    SCOPED_TRACE(c.failures);
    if (!link.isConnected()) connectLink();
    driver.written.clear();
    driver.getStatusCalls = 0;
    view.clear();
    // One entry is queued per failing query; once they are used up the status is good again.
    driver.statusResults.assign(static_cast<std::size_t>(c.failures), kStatusIoError);
    send(6, 10);
    EXPECT_EQ(driver.getStatusCalls, std::min(c.failures + 1, kStatusQueryAttempts));
    EXPECT_EQ(driver.written.size(), c.sent ? 1u : 0u);
    EXPECT_EQ(link.isConnected(), c.sent);
    EXPECT_EQ(link.isSupervising(), c.sent);
    if (!c.sent) {
      EXPECT_EQ(view.panel[StatusField::Message], "The connection was terminated");
      EXPECT_EQ(view.panel[StatusField::LinkState], "Disconnected");
      EXPECT_FALSE(link.isPolling());
      EXPECT_EQ(driver.calls.back(), "close");
    }
    link.stopSupervision();
  }
}

TEST_F(Sender, PayloadLimit) {
  // The largest payload fills the transmit buffer exactly, the other eight bytes being preamble,
  // address, length, code and checksum.
  send(1, 2, Bytes(kMaxCommandPayload, 0x22));
  ASSERT_EQ(driver.written.size(), 1u);
  EXPECT_EQ(driver.written[0].size(), kTxBufferSize);
  EXPECT_TRUE(isFrameValid(driver.written[0]));
  // Without this stop, the last check could not tell the first command's wait from one started by
  // the oversized send.
  link.stopSupervision();
  // One byte too many is refused as a whole, not cut short: no second write and no wait.
  send(1, 2, Bytes(kMaxCommandPayload + 1, 0x22));
  EXPECT_EQ(driver.written.size(), 1u);
  EXPECT_FALSE(link.isSupervising());
}

TEST_F(Sender, TxFrameCountNeverShows4294967290) {
  // The counter restarts well before 32 bits overflow: 4294967288 + 1 is shown as 4294967289, and
  // the next step, which would give 4294967290, gives 0.
  link.setFrameCounts(4294967288u, 0);
  send(20, 5, {0, 0});
  EXPECT_EQ(view.txLabel, "TX frames:  4294967289");
  send(20, 5, {0, 0});
  EXPECT_EQ(view.txLabel, "TX frames:  0");
  EXPECT_EQ(link.state().txFrameCount, 0u);
}

TEST_F(Sender, WrittenFramesNotListedWithTheTxBoxUntickedButCounted) {
  view.txListed = false;
  send(20, 4, {1, 0});
  send(20, 4, {1, 0});
  EXPECT_TRUE(view.preview.empty());
  EXPECT_EQ(view.txLabel, "TX frames:  2");
}

TEST_F(Sender, FailedWriteIsStillCountedAndListedAndTakesTheLinkDown) {
  driver.writeResult = kStatusIoError;
  send(7, 10);
  EXPECT_EQ(view.txLabel, "TX frames:  1");
  EXPECT_EQ(view.linesOf(PreviewKind::Written).size(), 1u);
  EXPECT_FALSE(link.isConnected());
  EXPECT_EQ(view.panel[StatusField::LinkState], "Disconnected");
  EXPECT_EQ(view.panel[StatusField::Message], "The connection was terminated");
  // The loss ends the wait before it begins: no supervision, and the handler hears of it.
  EXPECT_EQ(view.timerLog, (std::vector<std::string>{"usb off"}));
  EXPECT_EQ(answers.linksLost, 1);
}

TEST_F(Sender, OnlyAFailureWhileUpIsALostLink) {
  struct Case {
    const char* name;
    std::function<void()> act;
    int linksLost;
  };
  const std::vector<Case> cases = {
      {"failed poll",
       [this] {
         driver.statusResult = kStatusIoError;
         link.poll();
       },
       1},
      {"failed status query before a write",
       [this] {
         driver.statusResult = kStatusIoError;
         send(7, 10);
       },
       1},
      {"failed re-send",
       [this] {
         // The first write succeeds and starts the wait; only the re-send made by the tick fails,
         // and that loss has to end the wait too.
         send(7, 10);
         driver.writeResult = kStatusIoError;
         tick();
       },
       1},
      {"the Disconnect command", [this] { link.disconnectCommand(); }, 0},
      {"a failed connect",
       [this] {
         // Disconnecting by command counts no loss, so the one loss expected comes from the
         // connect whose purge fails.
         link.disconnectCommand();
         driver.purgeResult = kStatusIoError;
         link.connect({});
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh driver drops the failures scripted by the case before, which would otherwise spoil
    // the connect below.
    driver = ScriptedDriver{};
    answers.linksLost = 0;
    link.connect({});
    ASSERT_TRUE(link.isConnected());
    c.act();
    EXPECT_FALSE(link.isConnected());
    EXPECT_FALSE(link.isSupervising());
    EXPECT_EQ(answers.linksLost, c.linksLost);
  }
}

// The scan walk on time-outs only: four ticks per silent address, finishScan after 15.
TEST_F(Sender, ScanOfAnEmptyBusWalksAllAddressesAndFinishes) {
  link.scanNext(0);
  for (int address = 0; address <= 15; ++address) {
    SCOPED_TRACE(address);
    EXPECT_EQ(link.sender().lastAddress, address);
    EXPECT_EQ(link.sender().scanFlag, ScanFlag::On);
    EXPECT_EQ(driver.written.back(), frame(static_cast<std::uint8_t>(address), 0));
    // Three ticks re-send to this address; the fourth moves the scan on, or finishes it after
    // address 15.
    for (int k = 0; k < 4; ++k) tick();
  }
  EXPECT_EQ(answers.finishedScans, 1);
  EXPECT_FALSE(link.isSupervising());
  // One timer start covers the whole walk, because going to the next address does not restart it.
  EXPECT_EQ(view.timerLog, (std::vector<std::string>{"timeout on", "timeout off"}));
  // Sixteen addresses, each with one first write and three re-sends, make 64 frames.
  EXPECT_EQ(driver.written.size(), 16u * 4u);
  EXPECT_EQ(view.countStatus(StatusField::Message, "Device 15 not corresponse"), 0);
}

TEST_F(Sender, ScanWithoutAHandlerStillEndsTheSupervision) {
  link.setAnswerHandler(nullptr);
  // Starting at the last address makes the fourth tick finish the scan, here with no handler to be
  // told.
  link.scanNext(15);
  for (int k = 0; k < 4; ++k) tick();
  EXPECT_FALSE(link.isSupervising());
}

TEST_F(Sender, ScanAnswerCanAdvanceTheScan) {
  struct Advancing : RecordingAnswers {
    void onModulePresent(Link& l, const ReceivedFrame& f) override {
      RecordingAnswers::onModulePresent(l, f);
      // Advancing from inside the callback sends the next scan frame while the answer is still
      // being handled, so the wait seen afterwards belongs to address 1.
      l.advanceScan();
    }
  } advancing;
  link.setAnswerHandler(&advancing);
  link.scanNext(0);
  feed(frame(0, 0));
  EXPECT_EQ(driver.written.back(), frame(1, 0));
  EXPECT_EQ(link.sender().lastAddress, 1);
  EXPECT_TRUE(link.isSupervising());
  // Jumps to the last address, where advancing has nowhere to go and finishes the scan instead.
  link.scanNext(15);
  feed(frame(15, 0));
  EXPECT_EQ(advancing.finishedScans, 1);
  EXPECT_FALSE(link.isSupervising());
}

}  // namespace
}  // namespace qx::link::test
