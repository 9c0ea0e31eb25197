// The download: report lines, frames, and the answers that must not move it on.

#include <chrono>
#include <functional>
#include <string>

#include "tests/link/DeviceFixture.h"

namespace qx::link::device_test {
namespace {

const std::string kStart = "Programming started: 2024-03-09 on 14:05:33";
const std::string kSeparator =
    "---------------------------------------------------------------------";
const std::string kSuccess = "Programming completed - SUCCESS";
const std::string kError = "Programming completed - ERROR";

constexpr std::uint8_t kHeader = 1;
constexpr std::uint8_t kRecord = 2;

class Programming : public DeviceTest {
 protected:
  void SetUp() override { connectLink(); }

  // `count` records for `module`, each byte telling module, index and position apart.
  void giveRecords(int module, std::uint32_t count) {
    comp.moduleRecordCount[static_cast<std::size_t>(module)] = count;
    for (std::uint32_t i = 0; i < count; ++i) {
      DeviceRecord& record = comp.record(module, static_cast<int>(i));
      for (std::size_t b = 0; b < record.size(); ++b) {
        record[b] = static_cast<std::uint8_t>(module * 16 + i * 3 + b);
      }
    }
  }
  void start() { commands.startProgramming("2024-03-09", "14:05:33"); }

  Bytes headerFrame(std::uint8_t module, std::uint32_t count) {
    return frame(module, kHeader,
                 {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
                  static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24)});
  }
  // Built here from the image, not through payloadOfRecord.
  Bytes recordFrame(std::uint8_t module, std::uint32_t index) {
    Bytes payload = {static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8),
                     static_cast<std::uint8_t>(index >> 16),
                     static_cast<std::uint8_t>(index >> 24)};
    const DeviceRecord& record = comp.record(module, static_cast<int>(index));
    payload.insert(payload.end(), record.begin(), record.end());
    EXPECT_EQ(payload.size(), 15u);
    return frame(module, kRecord, payload);
  }

  // A prompt module: the frame out gets its answer, then the bus stays quiet, until the end.
  void answerEverything(int limit = 100) {
    for (int i = 0; i < limit && commands.isProgramming(); ++i) {
      const Bytes out(link.keptFrame().begin(), link.keptFrame().end());
      ASSERT_GT(out.size(), kCodeOffset);
      answer(out[kAddressOffset], out[kCodeOffset]);
      quiet();
    }
    ASSERT_FALSE(commands.isProgramming());
  }
};

TEST_F(Programming, NothingToProgramEndsWithError) {
  struct Case {
    std::vector<int> boxes;
    std::vector<std::string> report;
  };
  const std::vector<Case> cases = {
      {{}, {kStart, kSeparator, kSeparator, kError}},
      {{4, 11},
       {kStart, kSeparator, "Programming device:  4   [no commands to program]",
        "Programming device: 11   [no commands to program]", kSeparator, kError}},
  };
  giveRecords(5, 3);  // not ticked
  for (const Case& c : cases) {
    view.outcomes.clear();
    select(c.boxes);
    start();
    EXPECT_EQ(view.report, c.report);
    EXPECT_TRUE(driver.written.empty());
    EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::NothingToProgram, 255}}));
    EXPECT_FALSE(commands.isProgramming());
  }
}

TEST_F(Programming, EmptyModuleThenFiveRecords) {
  select({2, 3});
  giveRecords(3, 5);
  start();
  EXPECT_EQ(view.report,
            (std::vector<std::string>{kStart, kSeparator,
                                      "Programming device:  2   [no commands to program]",
                                      "Programming device:  3   [waiting]"}));
  EXPECT_EQ(takeWritten(), std::vector<Bytes>{headerFrame(3, 5)});

  answer(3, kHeader);
  EXPECT_TRUE(driver.written.empty()) << "nothing goes out while answers may still be arriving";
  EXPECT_EQ(view.report.back(), "Programming device:  3   [waiting]");
  poll();
  EXPECT_TRUE(driver.written.empty()) << "a poll that finds nothing is not the quiet window";
  quiet();
  EXPECT_EQ(takeWritten(), std::vector<Bytes>{recordFrame(3, 0)});
  EXPECT_EQ(view.report.back(), "Programming device:  3   [1/5]");

  for (std::uint32_t k = 2; k <= 5; ++k) {
    answer(3, kRecord);
    quiet();
    EXPECT_EQ(takeWritten(), std::vector<Bytes>{recordFrame(3, k - 1)});
    EXPECT_EQ(view.report.back(), "Programming devices:  3   [" + std::to_string(k) + "/5]");
  }
  EXPECT_TRUE(view.outcomes.empty());
  answer(3, kRecord);
  EXPECT_TRUE(view.outcomes.empty()) << "the last answer's repeat may still come";
  quiet();
  EXPECT_TRUE(driver.written.empty());
  EXPECT_EQ(view.report,
            (std::vector<std::string>{kStart, kSeparator,
                                      "Programming device:  2   [no commands to program]",
                                      "Programming devices:  3   [5/5]", kSeparator, kSuccess}));
  EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::Success, 255}}));
  EXPECT_FALSE(commands.isProgramming());
}

TEST_F(Programming, EveryTickedModuleIsVisitedInOrderWithItsForms) {
  struct Case {
    std::vector<int> boxes;
    std::vector<std::pair<int, std::uint32_t>> records;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3},
       {{1, 2}, {3, 1}},
       {"+ " + kStart, "+ " + kSeparator, "+ Programming device:  1   [waiting]",
        "= Programming device:  1   [1/2]", "= Programming devices:  1   [2/2]",
        "+ Programming devices:  2   [no commands to program]",
        "+ Programming devices:  3   [waiting]", "= Programming device:  3   [1/1]",
        "+ " + kSeparator, "+ " + kSuccess}},
      {{7, 12},
       {{7, 1}, {12, 2}},
       {"+ " + kStart, "+ " + kSeparator, "+ Programming device:  7   [waiting]",
        "= Programming device:  7   [1/1]", "+ Programming devices: 12   [waiting]",
        "= Programming device: 12   [1/2]", "= Programming devices: 12   [2/2]", "+ " + kSeparator,
        "+ " + kSuccess}},
      {{10, 15},
       {{10, 0}, {15, 1}},
       {"+ " + kStart, "+ " + kSeparator, "+ Programming device: 10   [no commands to program]",
        "+ Programming device: 15   [waiting]", "= Programming device: 15   [1/1]",
        "+ " + kSeparator, "+ " + kSuccess}},
  };
  for (const Case& c : cases) {
    comp.moduleRecordCount.fill(0);
    view.reportLog.clear();
    select(c.boxes);
    for (const auto& [module, count] : c.records) giveRecords(module, count);
    start();
    answerEverything();
    EXPECT_EQ(view.reportLog, c.log);
  }
}

TEST_F(Programming, OneHeaderThenEveryRecordInAscendingOrder) {
  constexpr std::uint32_t kCount = 12;
  select({9});
  giveRecords(9, kCount);
  start();
  answerEverything();
  std::vector<Bytes> expected = {headerFrame(9, kCount)};
  for (std::uint32_t i = 0; i < kCount; ++i) expected.push_back(recordFrame(9, i));
  EXPECT_EQ(driver.written, expected);
  EXPECT_EQ(view.report.back(), kSuccess);
}

// Progress is its own event: the total of the ticked modules' records at the start, every
// record sent, and back to zero at the end, however the download ends.
TEST_F(Programming, ProgressCountsTheRecordsSentOfTheTickedModules) {
  using Steps = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  select({1, 4, 6});
  giveRecords(1, 2);
  giveRecords(4, 0);
  giveRecords(6, 1);
  giveRecords(8, 5);  // not ticked
  start();
  answerEverything();
  EXPECT_EQ(view.progress, (Steps{{0, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 3}}));

  view.progress.clear();
  select({6});
  start();
  link.disconnectCommand();
  EXPECT_EQ(view.progress, (Steps{{0, 1}, {0, 1}})) << "the header was out, no record";
}

TEST_F(Programming, BoxesAreReadAgainAtEachModuleChange) {
  select({1, 2});
  giveRecords(1, 1);
  giveRecords(2, 1);
  giveRecords(6, 1);
  start();
  view.selected[2] = false;
  view.selected[6] = true;
  answerEverything();
  EXPECT_EQ(view.report,
            (std::vector<std::string>{kStart, kSeparator, "Programming device:  1   [1/1]",
                                      "Programming device:  6   [1/1]", kSeparator, kSuccess}));
}

TEST_F(Programming, SilentModuleEndsTheDownloadWithoutSuccess) {
  select({3, 4});
  giveRecords(3, 2);
  giveRecords(4, 1);
  start();
  answer(3, kHeader);
  quiet();
  takeWritten();
  for (int t = 1; t <= 4; ++t) timeoutTick();
  EXPECT_EQ(takeWritten(), std::vector<Bytes>(3, recordFrame(3, 0)));
  EXPECT_EQ(linkView.panel[StatusField::Message], "Device 3 not corresponse");
  EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::NoAnswer, 3}}));
  EXPECT_EQ(view.report.back(), "Programming device:  3   [1/2]");
  EXPECT_FALSE(commands.isProgramming());
  // A module waking up afterwards changes nothing.
  answer(3, kRecord);
  quiet();
  EXPECT_TRUE(driver.written.empty());
  EXPECT_EQ(view.report.back(), "Programming device:  3   [1/2]");
  EXPECT_EQ(view.outcomes.size(), 1u);
}

TEST_F(Programming, LateAnswerToAResentRecordDoesNotAdvanceTwice) {
  select({3});
  giveRecords(3, 2);
  start();
  answer(3, kHeader);
  quiet();
  timeoutTick();  // record 0 written a second time
  EXPECT_EQ(takeWritten(),
            (std::vector<Bytes>{headerFrame(3, 2), recordFrame(3, 0), recordFrame(3, 0)}));
  answer(3, kRecord);  // the answer to the first write, late
  EXPECT_TRUE(linkView.settleTimer) << "the second write may still be answered";
  EXPECT_FALSE(linkView.quietTimer) << "settling comes before the quiet window";
  answer(3, kRecord);  // the answer to the second write
  settleTick();
  quiet();
  EXPECT_TRUE(driver.written.empty()) << "settling lasts two ticks";
  settleTick();
  EXPECT_FALSE(linkView.settleTimer);
  quiet();
  EXPECT_EQ(takeWritten(), std::vector<Bytes>{recordFrame(3, 1)});
  EXPECT_EQ(view.report.back(), "Programming devices:  3   [2/2]");
  // Record 1 never reaches the module: no earlier answer may complete the download.
  for (int t = 1; t <= 4; ++t) timeoutTick();
  EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::NoAnswer, 3}}));
  EXPECT_NE(view.report.back(), kSuccess);
}

// A re-sent frame waits, after its accepted answer, one tick per write, whatever answers come
// meanwhile: the answers to its earlier writes and their repeats look alike, and counting them
// let a repeat stand in for the last write's answer, which then confirmed the next frame.
TEST_F(Programming, ResentFrameSettlesOneTickPerWriteWhateverAnswersCome) {
  struct Case {
    int resends;
    int settleTicksBeforeAnswers;
    int answers;  // answers of the header code arriving during the settling
  };
  const std::vector<Case> cases = {
      {1, 0, 0},
      {1, 0, 1},
      {1, 1, 1},
      {3, 0, 0},
      // Every earlier write answered.
      {3, 2, 3},
      // Two answered, one of them twice: the third write's answer is still to come.
      {3, 1, 4},
      {2, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.resends << " re-sends, " << c.answers << " answers after "
                                    << c.settleTicksBeforeAnswers << " ticks");
    view.outcomes.clear();
    select({5});
    giveRecords(5, 2);
    start();
    for (int r = 0; r < c.resends; ++r) timeoutTick();
    answer(5, kHeader);
    int ticks = 0;
    for (; linkView.settleTimer; ++ticks) {
      if (ticks == c.settleTicksBeforeAnswers) {
        for (int e = 0; e < c.answers; ++e) answer(5, kHeader);
      }
      quiet();
      ASSERT_EQ(driver.written.size(), static_cast<std::size_t>(1 + c.resends))
          << "sent while settling";
      settleTick();
    }
    EXPECT_EQ(ticks, c.resends + 1);
    quiet();
    EXPECT_EQ(driver.written.back(), recordFrame(5, 0));
    answerEverything();
    EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::Success, 255}}));
    takeWritten();
  }
}

// A lost answer on a bus that has answered within milliseconds costs its re-send and a short
// settle, not a tick per write; the settle still outlasts the slowest answer seen.
TEST_F(Programming, LostAnswerOnAFastBusSettlesShort) {
  using std::chrono::microseconds;
  linkView.time = microseconds(0);
  select({3});
  giveRecords(3, 3);
  start();
  linkView.time = microseconds(1500);
  answer(3, kHeader);  // written once, answered in 1.5 ms
  quiet();
  linkView.time = microseconds(4000);
  answer(3, kRecord);  // record 0 written once, answered in 2.5 ms: the slowest
  quiet();
  EXPECT_EQ(takeWritten(),
            (std::vector<Bytes>{headerFrame(3, 3), recordFrame(3, 0), recordFrame(3, 1)}));

  // Record 1's answer is lost; the re-send is answered.
  timeoutTick();
  linkView.time = microseconds(105'000);
  linkView.quietStarts.clear();
  answer(3, kRecord);
  EXPECT_FALSE(linkView.settleTimer) << "no tick per write on a bus this fast";
  ASSERT_TRUE(linkView.quietTimer);
  EXPECT_EQ(linkView.quietStarts.back(), 2 * microseconds(2500) + kShortSettleMargin);
  // The hold runs its length whatever arrives, a module's message for one.
  arrive(frame(3, 6, {'H', 'I'}));
  EXPECT_EQ(linkView.quietStarts.size(), 1u);
  quiet();
  EXPECT_EQ(linkView.quietStarts.back(), link.quietWindow()) << "then the quiet window";
  EXPECT_EQ(takeWritten(), std::vector<Bytes>{recordFrame(3, 1)});
  quiet();
  EXPECT_EQ(takeWritten(), std::vector<Bytes>{recordFrame(3, 2)});
  answerEverything();
  EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::Success, 255}}));
}

TEST_F(Programming, ShortSettleNeedsWhatTheBusHasShown) {
  using std::chrono::microseconds;
  const struct {
    const char* name;
    microseconds headerAnswerTime;  // nothing measured when the header itself was re-sent
    bool headerResent;
    std::optional<microseconds> hold;  // nothing: a tick per write
  } rows[] = {
      {"fast bus", microseconds(3000), false, 2 * microseconds(3000) + kShortSettleMargin},
      {"answers near half a tick: a tick at most", microseconds(45'000), false,
       microseconds(100'000)},
      {"no frame answered at its first write", microseconds(3000), true, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each bus on a connection of its own: what one showed does not carry over.
    link.disconnect();
    connectLink();
    view.outcomes.clear();
    linkView.time = microseconds(0);
    select({4});
    giveRecords(4, 2);
    start();
    if (row.headerResent) timeoutTick();
    linkView.time = row.headerAnswerTime;
    answer(4, kHeader);
    for (int t = 0; linkView.settleTimer && t < 4; ++t) settleTick();
    quiet();
    timeoutTick();  // record 0's answer lost
    answer(4, kRecord);
    EXPECT_EQ(linkView.settleTimer, !row.hold.has_value());
    if (row.hold) {
      EXPECT_EQ(linkView.quietStarts.back(), *row.hold);
    }
    for (int t = 0; linkView.settleTimer && t < 4; ++t) settleTick();
    quiet();  // a hold, or the quiet window
    quiet();
    answerEverything();
    EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::Success, 255}}));
    takeWritten();
  }
}

// An earlier write answered after a short settle shows a bus slower than it seemed: that frame
// waits out a tick per write from there, and so does every re-sent frame after it.
TEST_F(Programming, LateAnswerAfterAShortSettleRestoresTheTickPerWrite) {
  using std::chrono::microseconds;
  linkView.time = microseconds(0);
  select({6});
  giveRecords(6, 3);
  start();
  linkView.time = microseconds(2000);
  answer(6, kHeader);
  quiet();
  timeoutTick();  // record 0 written twice
  answer(6, kRecord);
  EXPECT_FALSE(linkView.settleTimer);
  answer(6, kRecord);  // the first write's answer, late
  EXPECT_TRUE(linkView.settleTimer);
  quiet();
  EXPECT_EQ(takeWritten(),
            (std::vector<Bytes>{headerFrame(6, 3), recordFrame(6, 0), recordFrame(6, 0)}))
      << "nothing sent while the late answer's frame settles";
  settleTick();
  settleTick();
  quiet();
  EXPECT_EQ(takeWritten(), std::vector<Bytes>{recordFrame(6, 1)});
  timeoutTick();
  answer(6, kRecord);
  EXPECT_TRUE(linkView.settleTimer) << "the next re-sent frame settles a tick per write too";

  // A new connection starts without that knowledge, and measures again.
  link.disconnect();
  connectLink();
  view.outcomes.clear();
  takeWritten();
  linkView.time = microseconds(10'000);
  start();
  linkView.time = microseconds(12'000);
  answer(6, kHeader);
  quiet();
  timeoutTick();
  answer(6, kRecord);
  EXPECT_FALSE(linkView.settleTimer);
}

TEST_F(Programming, DuplicatedAnswerDoesNotAdvanceTwice) {
  select({8});
  giveRecords(8, 2);
  start();
  // The duplicates arrive in the same read and in a later one, within the quiet window.
  arrive(concat({frame(8, kHeader), frame(8, kHeader)}));
  answer(8, kHeader);
  EXPECT_FALSE(linkView.settleTimer) << "the header was written once";
  quiet();
  EXPECT_EQ(takeWritten(), (std::vector<Bytes>{headerFrame(8, 2), recordFrame(8, 0)}));
  answer(8, kRecord);
  answer(8, kRecord);
  quiet();
  EXPECT_EQ(takeWritten(), std::vector<Bytes>{recordFrame(8, 1)});
  // The duplicate of record 0's answer must not have confirmed record 1.
  EXPECT_TRUE(commands.isProgramming());
  EXPECT_TRUE(view.outcomes.empty());
  EXPECT_EQ(view.report.back(), "Programming devices:  8   [2/2]");
  arrive(concat({frame(8, kRecord), frame(8, kRecord)}));
  answer(8, kRecord);
  quiet();
  EXPECT_EQ(view.report,
            (std::vector<std::string>{kStart, kSeparator, "Programming devices:  8   [2/2]",
                                      kSeparator, kSuccess}));
  EXPECT_EQ(view.outcomes.size(), 1u);
  EXPECT_TRUE(driver.written.empty());
}

TEST_F(Programming, OnlyTheAwaitedAnswerOfTheModuleCounts) {
  select({3, 4});
  giveRecords(3, 1);
  giveRecords(4, 1);
  start();
  takeWritten();
  struct Ignored {
    std::uint8_t address;
    std::uint8_t code;
  };
  // Another module's answers, and a record answer to a header.
  for (const Ignored& a : {Ignored{4, kHeader}, Ignored{4, kRecord}, Ignored{3, kRecord}}) {
    answer(a.address, a.code);
    quiet();
    EXPECT_TRUE(driver.written.empty()) << int{a.address} << " code " << int{a.code};
    EXPECT_EQ(view.report.back(), "Programming device:  3   [waiting]");
    EXPECT_TRUE(link.isSupervising()) << "the header is still unanswered";
  }
  answer(3, kHeader);
  quiet();
  EXPECT_EQ(takeWritten(), std::vector<Bytes>{recordFrame(3, 0)});
  // A header echo while the record is out.
  answer(3, kHeader);
  quiet();
  EXPECT_TRUE(driver.written.empty());
  answer(3, kRecord);
  quiet();
  EXPECT_EQ(takeWritten(), std::vector<Bytes>{headerFrame(4, 1)});
  // Module 3's echo cannot stand in for module 4.
  answer(3, kHeader);
  answer(3, kRecord);
  quiet();
  EXPECT_TRUE(driver.written.empty());
  answerEverything();
  EXPECT_EQ(view.report.back(), kSuccess);
}

TEST_F(Programming, RepeatWithinTheQuietWindowDoesNotConfirmTheNextRecord) {
  select({1});
  giveRecords(1, 2);
  start();
  answer(1, kHeader);
  quiet();
  takeWritten();
  answer(1, kRecord);  // record 0 confirmed; record 1, the last, waits for the quiet window
  ASSERT_TRUE(linkView.quietTimer);
  EXPECT_EQ(linkView.quietStarts.back(), link.quietWindow());
  EXPECT_EQ(link.quietWindow(), std::chrono::microseconds(1563)) << "1.5 characters at 9600";

  // The answer comes again, back to back: its first bytes are in when the window ends.
  const Bytes repeat = frame(1, kRecord);
  driver.queue(Bytes(repeat.begin(), repeat.begin() + 2));
  quiet();
  EXPECT_TRUE(driver.written.empty()) << "bytes not yet reported start the window again";
  quiet();
  EXPECT_TRUE(driver.written.empty()) << "a frame has begun: it is waited for";
  EXPECT_EQ(linkView.quietStarts.back(), characterTime(9600, 62) + link.quietWindow());
  arrive(Bytes(repeat.begin() + 2, repeat.end()));
  EXPECT_TRUE(driver.written.empty());
  quiet();
  EXPECT_EQ(takeWritten(), std::vector<Bytes>{recordFrame(1, 1)});
  EXPECT_TRUE(view.outcomes.empty()) << "the repeat did not pass for record 1's answer";
  answer(1, kRecord);
  quiet();
  EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::Success, 255}}));
}

// Repeats and module messages end no wait of the download: its frame out keeps its re-sends.
struct ForeignFrame {
  const char* name;
  Bytes bytes;
};

const std::vector<ForeignFrame>& foreignFrames() {
  static const std::vector<ForeignFrame> frames = {
      {"another module's message", frame(6, 6, {'H', 'I'})},
      {"the module's own message", frame(3, 6, {'H', 'I'})},
      {"a repeat of the header's answer", frame(3, kHeader)},
      {"another module's record answer", frame(4, kRecord)},
  };
  return frames;
}

TEST_F(Programming, FramesThatAreNotTheAnswerLeaveTheFrameItsResendsAndGiveUp) {
  for (const ForeignFrame& foreign : foreignFrames()) {
    SCOPED_TRACE(foreign.name);
    view.outcomes.clear();
    select({3});
    giveRecords(3, 2);
    start();
    answer(3, kHeader);
    quiet();
    takeWritten();
    for (int t = 1; t <= 4; ++t) {
      arrive(foreign.bytes);
      EXPECT_TRUE(link.isSupervising()) << "before tick " << t;
      timeoutTick();
    }
    EXPECT_EQ(takeWritten(), std::vector<Bytes>(3, recordFrame(3, 0)));
    EXPECT_EQ(linkView.panel[StatusField::Message], "Device 3 not corresponse");
    EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::NoAnswer, 3}}));
    EXPECT_EQ(view.report.back(), "Programming device:  3   [1/2]");
  }
}

TEST_F(Programming, LostAnswerAfterAForeignFrameCostsOneResend) {
  for (const ForeignFrame& foreign : foreignFrames()) {
    SCOPED_TRACE(foreign.name);
    view.outcomes.clear();
    select({3});
    giveRecords(3, 2);
    start();
    answer(3, kHeader);
    quiet();
    takeWritten();
    arrive(foreign.bytes);  // record 0's answer is lost
    timeoutTick();
    EXPECT_EQ(takeWritten(), std::vector<Bytes>{recordFrame(3, 0)});
    answer(3, kRecord);
    // Written twice: the settle rule of a re-sent frame, then the quiet window.
    ASSERT_TRUE(linkView.settleTimer);
    settleTick();
    settleTick();
    EXPECT_TRUE(driver.written.empty());
    quiet();
    EXPECT_EQ(takeWritten(), std::vector<Bytes>{recordFrame(3, 1)});
    answerEverything();
    EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::Success, 255}}));
    takeWritten();
  }
}

TEST_F(Programming, CommandIssuedDuringTheDownloadReplacesItsFrame) {
  select({3});
  giveRecords(3, 2);
  start();
  answer(3, kHeader);
  quiet();
  takeWritten();

  // Go home on module 5 takes over the supervision; the record's answer still arrives.
  select({5});
  commands.goHome();
  EXPECT_EQ(takeWritten(), std::vector<Bytes>{frame(5, 10)});
  answer(3, kRecord);
  // Record 0 may have been written up to four times before it was replaced.
  for (int t = 1; t <= 4; ++t) {
    quiet();
    EXPECT_TRUE(driver.written.empty()) << "settle tick " << t;
    settleTick();
  }
  EXPECT_FALSE(linkView.settleTimer);
  quiet();
  EXPECT_EQ(takeWritten(), std::vector<Bytes>{recordFrame(3, 1)});
  answerEverything();
  EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::Success, 255}}));
}

TEST_F(Programming, ReplacedFrameWithoutAnAnswerNeverSucceeds) {
  struct Case {
    const char* name;
    std::uint8_t homeAnswerCode;  // 0: module 5 is silent too
  };
  for (const Case& c : {Case{"answered home", 10}, Case{"silent home", 0}}) {
    SCOPED_TRACE(c.name);
    view.outcomes.clear();
    select({3});
    giveRecords(3, 1);
    start();
    select({5});
    commands.goHome();
    if (c.homeAnswerCode != 0) {
      answer(5, c.homeAnswerCode);
      for (int t = 0; t < 4 && linkView.settleTimer; ++t) settleTick();
    } else {
      for (int t = 0; t < 4; ++t) timeoutTick();
      EXPECT_EQ(linkView.panel[StatusField::Message], "Device 5 not corresponse");
    }
    EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::NoAnswer, 3}}));
    EXPECT_EQ(view.report.back(), "Programming device:  3   [waiting]");
  }
}

TEST_F(Programming, GroupCommandDuringTheWaitLeavesNoFrameToResend) {
  select({3});
  giveRecords(3, 1);
  start();
  commands.runPrograms();
  takeWritten();
  for (int t = 0; t < 4; ++t) timeoutTick();
  // The engine re-sent the run frame it kept, not the header.
  EXPECT_EQ(takeWritten(), std::vector<Bytes>(3, frame(20, 3, {0x08, 0x00})));
  EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::NoAnswer, 3}}));
}

TEST_F(Programming, LinkDownEndsTheDownloadVisibly) {
  select({2});
  giveRecords(2, 1);
  link.disconnectCommand();
  start();
  EXPECT_TRUE(driver.written.empty());
  EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::ConnectionLost, 2}}));
  EXPECT_EQ(view.report.back(), "Programming device:  2   [waiting]");
  EXPECT_FALSE(commands.isProgramming());
}

// The Disconnect command ends a download in whatever phase it stands, so that the commands it
// holds back come back; the waiting frame's supervision ends with it.
TEST_F(Programming, DisconnectEndsTheDownloadInEveryPhase) {
  for (const SequencePhase phase :
       {SequencePhase::AwaitingAnswer, SequencePhase::Settling, SequencePhase::AwaitingQuiet}) {
    SCOPED_TRACE(static_cast<int>(phase));
    view.outcomes.clear();
    if (!link.isConnected()) connectLink();
    select({2});
    giveRecords(2, 3);
    start();
    if (phase == SequencePhase::Settling) timeoutTick();
    if (phase != SequencePhase::AwaitingAnswer) answer(2, kHeader);
    ASSERT_EQ(commands.sequence().phase, phase);
    ASSERT_TRUE(commands.isProgramming());
    link.disconnectCommand();
    EXPECT_FALSE(commands.isProgramming());
    EXPECT_FALSE(linkView.settleTimer);
    EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::ConnectionLost, 2}}));
    for (int t = 0; t < 4 && linkView.supervisionTimer; ++t) timeoutTick();
    EXPECT_EQ(view.outcomes.size(), 1u) << "told once";
    takeWritten();
  }
}

// The device vanishes while the download runs: whichever driver call sees it first, the
// download ends at once with ConnectionLost, told once, with no timer left running.
TEST_F(Programming, VanishedDeviceEndsTheDownloadAtOnce) {
  struct Case {
    const char* name;
    std::function<void()> loseDevice;
  };
  const std::vector<Case> cases = {
      {"poll fails while the header awaits its answer",
       [this] {
         driver.statusResult = kStatusIoError;
         poll();
       }},
      {"re-send fails while a record awaits its answer",
       [this] {
         answer(2, kHeader);
         quiet();  // record 0 goes out
         timeoutTick();
         driver.writeResult = kStatusIoError;
         timeoutTick();
       }},
      {"the next record's write fails",
       [this] {
         answer(2, kHeader);
         driver.writeResult = kStatusIoError;
         quiet();
       }},
      {"the status query before the next record fails",
       [this] {
         answer(2, kHeader);
         driver.statusResult = kStatusIoError;
         quiet();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver = BusDriver{};
    linkView = LinkRecorder{};
    view.outcomes.clear();
    connectLink();
    select({2});
    giveRecords(2, 3);
    start();
    c.loseDevice();
    EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::ConnectionLost, 2}}));
    EXPECT_FALSE(commands.isProgramming());
    EXPECT_FALSE(link.isConnected());
    EXPECT_FALSE(linkView.supervisionTimer);
    EXPECT_FALSE(linkView.settleTimer);
    EXPECT_EQ(linkView.panel[StatusField::Message], "The connection was terminated");
    EXPECT_EQ(linkView.panel[StatusField::LinkState], "Disconnected");
    // Nothing is left to end it a second time.
    poll();
    EXPECT_EQ(view.outcomes.size(), 1u);
  }
}

// Disconnect in the middle of a module: the module was not silent, so no give-up text comes
// after "The connection was terminated", and the report's last line says how much of its
// program the module holds (records whose answers were accepted).
TEST_F(Programming, DisconnectSaysWhatTheModuleWasLeftWith) {
  struct Case {
    const char* name;
    int recordsAnswered;  // of 4; -1: not even the header
    bool recordOut;       // the next record written and awaiting its answer
    const char* last;
  };
  const std::vector<Case> cases = {
      {"header awaiting its answer", -1, false,
       "Programming interrupted: device 12 holds 0 of 4 records"},
      {"first record out", 0, true, "Programming interrupted: device 12 holds 0 of 4 records"},
      {"third record out", 2, true, "Programming interrupted: device 12 holds 2 of 4 records"},
      {"third record answered, awaiting quiet", 3, false,
       "Programming interrupted: device 12 holds 3 of 4 records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.report.clear();
    view.outcomes.clear();
    if (!link.isConnected()) connectLink();
    select({12});
    giveRecords(12, 4);
    start();
    if (c.recordsAnswered >= 0) {
      answer(12, kHeader);
      for (int r = 0; r < c.recordsAnswered; ++r) {
        quiet();
        answer(12, kRecord);
      }
      if (c.recordOut) quiet();
    }
    link.disconnectCommand();
    EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::ConnectionLost, 12}}));
    EXPECT_EQ(view.report.back(), c.last);
    EXPECT_FALSE(linkView.supervisionTimer) << "nothing is left to give up";
    EXPECT_EQ(linkView.panel[StatusField::Message], "The connection was terminated");
    EXPECT_EQ(view.outcomes.size(), 1u);
    takeWritten();
  }
}

TEST_F(Programming, StartingAgainBeginsAtModuleZeroAndRecordZero) {
  select({3});
  giveRecords(3, 3);
  start();
  answer(3, kHeader);
  quiet();
  answer(3, kRecord);
  quiet();
  takeWritten();
  start();
  EXPECT_EQ(view.report,
            (std::vector<std::string>{kStart, kSeparator, "Programming device:  3   [waiting]"}));
  EXPECT_EQ(takeWritten(), std::vector<Bytes>{headerFrame(3, 3)});
  answerEverything();
  EXPECT_EQ(view.outcomes, (std::vector<Outcome>{{ProgrammingOutcome::Success, 255}}));
}

}  // namespace
}  // namespace qx::link::device_test
