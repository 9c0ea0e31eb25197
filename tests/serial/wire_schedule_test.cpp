// The simulator's wire on a clock passed in by hand: the simulator's wake-ups are played out
// here, on time or late, and what it would write is checked against the wire's pace.

#include "sim/WireSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Simulation.h"

namespace qx::sim {
namespace {

using serial::testing::downloadOf;
using serial::testing::frame;
using Time = WireSchedule::Time;

struct Write {
  Time at;
  Bytes bytes;
};

// Plays the simulator's loop: it wakes when the schedule asks, `lateBy(wake)` later, until
// `until`; what it would write at each wake-up is returned.
std::vector<Write> play(WireSchedule& schedule, Time from, Time until,
                        const std::function<Time(Time)>& lateBy = {}) {
  std::vector<Write> writes;
  Time now = from;
  while (now <= until) {
    WireSchedule::Step step = schedule.advance(now);
    if (!step.write.empty()) writes.push_back({now, std::move(step.write)});
    std::optional<Time> next = schedule.nextArrival();
    if (const auto write = schedule.nextWrite()) next = std::min(next.value_or(*write), *write);
    if (!next) break;
    const Time wake = std::max(*next, now + Time(1));
    now = wake + (lateBy ? lateBy(wake) : Time::zero());
  }
  return writes;
}

Bytes concat(const std::vector<Write>& writes) {
  Bytes all;
  for (const Write& write : writes) all.insert(all.end(), write.bytes.begin(), write.bytes.end());
  return all;
}

const Bytes kScan3 = frame(3, 0);

// A repeat the module sends back to back must reach the program within the link's quiet window
// after the answer, whenever the simulator gets the processor: late wake-ups at any point of
// the answer may move both copies, never pull them apart.
TEST(WireSchedule, RepeatLeavesInOneWriteWithItsAnswerHoweverLateTheSimulatorWakes) {
  SimulatorOptions options;
  options.modules = {3};
  options.baud = 9600;
  options.faults.duplicateEvery = 1;
  struct Row {
    const char* name;
    int lateFromByte;  // the first wake-up from this many byte times on is late
    int lateByBytes;
  };
  // The request's last byte is over after 8 byte times; the answer's after 16, the repeat's after
  // 24.
  const Row rows[] = {
      {"on time", 0, 0},
      {"late for the answer's first byte", 9, 3},
      {"late for the answer's last byte", 16, 2},
      {"late for the repeat's first byte", 17, 3},
      {"late for the repeat's last byte", 20, 6},
      {"late past the whole answer", 9, 40},
  };
  for (const Row& row : rows) {
    WireSchedule schedule(options, Time::zero());
    const Time byte = schedule.byteTime();
    schedule.received(kScan3, Time::zero());
    bool lateDone = false;
    const auto lateBy = [&](Time wake) {
      if (lateDone || wake < byte * row.lateFromByte) return Time::zero();
      lateDone = true;
      return byte * row.lateByBytes;
    };
    const std::vector<Write> writes = play(schedule, Time::zero(), byte * 200, lateBy);
    Bytes twice = kScan3;
    twice.insert(twice.end(), kScan3.begin(), kScan3.end());
    ASSERT_EQ(concat(writes), twice) << row.name;

    std::size_t offset = 0;
    for (const Write& write : writes) {
      // No byte leaves before its last bit has crossed the wire.
      const std::size_t last = offset + write.bytes.size() - 1;
      EXPECT_GE(write.at, byte * static_cast<long>(8 + last + 1)) << row.name;
      const bool holdsAnswersEnd = offset <= kScan3.size() - 1 && kScan3.size() - 1 <= last;
      if (holdsAnswersEnd) {
        EXPECT_EQ(last, twice.size() - 1) << row.name << ": the repeat left in a later write";
      }
      offset += write.bytes.size();
    }
  }
}

// A module sending messages as fast as it may shares the one wire with the answers: the wire
// never carries more than its baud rate allows, and an answer waits for one message at most.
TEST(WireSchedule, MessagesAndAnswersShareTheWireAtItsPace) {
  for (const std::uint32_t baud : {9600u, 115200u}) {
    SimulatorOptions options;
    options.modules = {0};
    options.baud = baud;
    options.message = "HI";
    options.messageEveryMs = 1;
    WireSchedule schedule(options, Time::zero());
    const Time byte = schedule.byteTime();
    const Bytes message = frame(0, 6, {'H', 'I'});
    const Bytes request = frame(0, 0);

    const Time requested = std::chrono::milliseconds(20);
    std::vector<Write> writes = play(schedule, Time::zero(), requested);
    schedule.received(request, requested);
    const std::vector<Write> later = play(schedule, requested, std::chrono::milliseconds(300));
    writes.insert(writes.end(), later.begin(), later.end());

    std::size_t written = 0;
    for (const Write& write : writes) {
      written += write.bytes.size();
      EXPECT_LE(byte * static_cast<long>(written), write.at) << baud << ": faster than the wire";
    }
    // The answer is whole and in one piece between messages.
    const Bytes all = concat(writes);
    const auto answer = std::search(all.begin(), all.end(), request.begin(), request.end());
    ASSERT_NE(answer, all.end()) << baud;
    const std::size_t answerEnd = static_cast<std::size_t>(answer - all.begin()) + request.size();
    std::size_t offset = 0;
    Time answered{};
    for (const Write& write : writes) {
      offset += write.bytes.size();
      if (offset >= answerEnd) {
        answered = write.at;
        break;
      }
    }
    const Time ready = requested + byte * static_cast<long>(request.size());
    EXPECT_LE(answered - ready, byte * static_cast<long>(message.size() + request.size()) +
                                    std::chrono::microseconds(1))
        << baud << ": the answer waited behind more than one message";
    EXPECT_GT(all.end() - answer, static_cast<long>(request.size() + message.size()))
        << baud << ": the messages stopped";
  }
}

// A frame that arrives while another's answer is held back is answered its own delay after it.
TEST(WireSchedule, DelayedAnswersKeepTheirOrderAndTheirOwnDelay) {
  SimulatorOptions options;
  options.modules = {3, 5};
  options.answerDelayMs = 400;
  WireSchedule schedule(options, Time::zero());
  schedule.received(kScan3, Time::zero());
  std::vector<Write> writes = play(schedule, Time::zero(), std::chrono::milliseconds(100));
  EXPECT_TRUE(writes.empty());
  schedule.received(frame(5, 0), std::chrono::milliseconds(100));
  writes = play(schedule, std::chrono::milliseconds(100), std::chrono::seconds(2));
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].bytes, kScan3);
  EXPECT_EQ(writes[0].at, std::chrono::milliseconds(400));
  EXPECT_EQ(writes[1].bytes, frame(5, 0));
  EXPECT_EQ(writes[1].at, std::chrono::milliseconds(500));
}

// A program's messages leave the wire at its pace from the moment the program sends them, and
// between them the simulator sleeps: it wakes for the program only when the program acts.
TEST(WireSchedule, ProgramMessagesLeaveWhenSentAndTheLoopSleepsBetween) {
  SimulatorOptions options;
  options.modules = {2};
  options.baud = 9600;
  const Time start = std::chrono::seconds(5);  // the bus counts from its own start
  WireSchedule schedule(options, start);
  const Time byte = schedule.byteTime();
  Bytes program = downloadOf({"SendMsg(2,A)", "WaitTime(2,500)", "SendMsg(2,B)", "End(2)"});
  const Bytes run = frame(20, 3, {0b100, 0});
  program.insert(program.end(), run.begin(), run.end());
  schedule.received(program, start);
  const Time runArrives = start + byte * static_cast<long>(program.size());

  const Bytes messageA = frame(2, 6, {'A'});
  const Bytes messageB = frame(2, 6, {'B'});
  std::vector<Write> writes;
  int wakeUps = 0;
  for (Time now = start; now < start + std::chrono::seconds(2) && wakeUps < 1000; ++wakeUps) {
    WireSchedule::Step step = schedule.advance(now);
    if (!step.write.empty() && now > runArrives) writes.push_back({now, std::move(step.write)});
    std::optional<Time> next = schedule.nextArrival();
    for (const auto due : {schedule.nextWrite(), schedule.nextProgramEvent()}) {
      if (due) next = std::min(next.value_or(*due), *due);
    }
    if (!next) break;
    now = std::max(*next, now + Time(1));
  }
  Bytes both = messageA;
  both.insert(both.end(), messageB.begin(), messageB.end());
  EXPECT_EQ(concat(writes), both);
  ASSERT_EQ(writes.size(), 4u);  // the first byte of each, then the rest
  // A leaves as the run frame has arrived (the bus counts whole microseconds).
  const Time aEnds = runArrives + byte * static_cast<long>(messageA.size());
  EXPECT_LT(aEnds - writes[1].at, std::chrono::microseconds(1));
  EXPECT_GE(aEnds - writes[1].at, Time::zero());
  // B follows the wait of 500 ms, which begins a command time (1 ms) after A.
  EXPECT_EQ(writes[3].at - writes[1].at, std::chrono::milliseconds(501));
  EXPECT_LT(wakeUps, 50) << "the loop did not sleep";
}

}  // namespace
}  // namespace qx::sim
