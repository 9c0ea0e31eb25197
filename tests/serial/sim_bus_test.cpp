// The simulated modules fed byte by byte, without a wire.

#include "sim/SimBus.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Simulation.h"
#include "link/Frame.h"
#include "runtime/Stimuli.h"

namespace qx::sim {
namespace {

using serial::testing::downloadOf;
using serial::testing::frame;
using serial::testing::positionReport;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes zeros(std::size_t count) { return Bytes(count, 0x00); }

SimOutput feed(SimBus& bus, const Bytes& input) {
  SimOutput out;
  for (std::uint8_t byte : input) bus.receive(byte, out);
  return out;
}

const Bytes kScan3 = {0xFF, 0xFF, 0xFF, 0x03, 0x08, 0x00, 0x03, 0x08};

struct BusRow {
  const char* name;
  Bytes input;
  std::vector<Bytes> expected;
};

TEST(SimBus, AnswersOnlyValidCommandsToPresentModules) {
  Bytes badChecksum = kScan3;
  badChecksum.back() ^= 0x01;
  const BusRow rows[] = {
      {"scan request", kScan3, {kScan3}},
      {"scan request to module 5", frame(5, 0), {frame(5, 0)}},
      {"absent address", frame(4, 0), {}},
      {"checksum one off", badChecksum, {}},
      {"run program to the group address",
       {0xFF, 0xFF, 0xFF, 0x14, 0x0A, 0x03, 0x05, 0x00, 0x03, 0x23},
       {}},
      {"scan request to the group address", frame(20, 0), {}},
      {"code without meaning to a module", frame(3, 12), {}},
      {"program header without its count", frame(3, 1, {0x02}), {}},
      {"program record outside any header", frame(3, 2, concat({{0, 0, 0, 0}, zeros(11)})), {}},
      {"set address beyond 15", frame(3, 7, {16}), {}},
  };
  for (const BusRow& row : rows) {
    SimBus bus({3, 5}, {});
    EXPECT_EQ(feed(bus, row.input).answers, row.expected) << row.name;
  }
}

TEST(SimBus, StoresADownloadAndHandsItOverWhenComplete) {
  SimBus bus({1}, {});
  const DeviceRecord records[3] = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                                   {1, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x80},
                                   {1, 31, 9, 9, 9, 9, 9, 9, 9, 9, 9}};
  const auto record = [&](std::uint32_t index) {
    const auto payload = link::recordPayload(index, records[index]);
    return frame(1, 2, Bytes(payload.begin(), payload.end()));
  };

  // Program header for module 1 with 12 records, then a fresh header for 3.
  SimOutput out =
      feed(bus, {0xFF, 0xFF, 0xFF, 0x01, 0x0C, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x03, 0x17});
  EXPECT_EQ(out.answers, std::vector<Bytes>{frame(1, 1)});
  EXPECT_EQ(feed(bus, frame(1, 1, {3, 0, 0, 0})).answers, std::vector<Bytes>{frame(1, 1)});

  for (std::uint32_t index : {2u, 0u}) {
    out = feed(bus, record(index));
    EXPECT_EQ(out.answers, std::vector<Bytes>{frame(1, 2)});
    EXPECT_TRUE(out.images.empty());
  }
  const auto beyond = link::recordPayload(3, records[0]);
  EXPECT_TRUE(feed(bus, frame(1, 2, Bytes(beyond.begin(), beyond.end()))).answers.empty());

  out = feed(bus, record(1));
  EXPECT_EQ(out.answers, std::vector<Bytes>{frame(1, 2)});
  ASSERT_EQ(out.images.size(), 1u);
  EXPECT_EQ(out.images[0].address, 1);
  EXPECT_EQ(out.images[0].records, (std::vector<DeviceRecord>{records[0], records[1], records[2]}));
}

// Jog and home move the axis with the runtime's model, at the preset 20 units/s with the speed
// changing at once; a report is the last once the axis is at rest.
TEST(SimBus, JogAndHomeReportThePositionsOfTheModel) {
  SimBus bus({0}, {});
  const Bytes request = frame(0, 11);
  const auto at = [&](runtime::Microseconds time, const Bytes& command) {
    SimOutput out;
    bus.advanceTo(time, out);
    return feed(bus, command).answers;
  };
  using Answers = std::vector<Bytes>;

  // Move right on module 0 by a step of 2: 100 ms.
  EXPECT_EQ(at(0, {0xFF, 0xFF, 0xFF, 0x00, 0x0C, 0x09, 0x00, 0x00, 0x00, 0x40, 0x03, 0x52}),
            Answers{positionReport(0, 0.0f, false)});
  EXPECT_EQ(bus.nextEvent(), 100'000);
  EXPECT_EQ(at(50'000, request), Answers{positionReport(0, 1.0f, false)});
  const Bytes lastReport = {0xFF, 0xFF, 0xFF, 0x00, 0x0D, 0x0B, 0x00,
                            0x00, 0x00, 0x40, 0xFF, 0x04, 0x54};
  EXPECT_EQ(at(100'000, request), Answers{lastReport});
  EXPECT_EQ(at(300'000, request), Answers{lastReport});

  const auto left = link::encodeFloat(1.0f);
  EXPECT_EQ(at(300'000, frame(0, 8, Bytes(left.begin(), left.end()))),
            Answers{positionReport(0, 2.0f, false)});
  // Go home before the left move has ended: the axis turns for the switch, at and below 0.
  EXPECT_EQ(at(325'000, frame(0, 10)), Answers{positionReport(0, 1.5f, false)});
  EXPECT_EQ(at(350'000, request), Answers{positionReport(0, 1.0f, false)});
  EXPECT_EQ(at(400'000, request), Answers{positionReport(0, 0.0f, true)});
}

// The stimulus file places the axis, its home switch and its travel limits.
TEST(SimBus, AxisStartsHomesAndStopsWhereTheInputsSay) {
  const auto parsed = runtime::parseStimuli(
      "module 4 start 40\nmodule 4 home 35\n"
      "module 4 limits 30 45\n");
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  SimBus bus({4}, {}, *parsed);
  const auto at = [&](runtime::Microseconds time, const Bytes& command) {
    SimOutput out;
    bus.advanceTo(time, out);
    return feed(bus, command).answers;
  };
  using Answers = std::vector<Bytes>;
  const auto step = [](float value) {
    const auto bytes = link::encodeFloat(value);
    return Bytes(bytes.begin(), bytes.end());
  };

  EXPECT_EQ(at(0, frame(4, 11)), Answers{positionReport(4, 40.0f, true)});
  EXPECT_EQ(at(0, frame(4, 10)), Answers{positionReport(4, 40.0f, false)});
  // The switch is reached after 5 units: there the position is 0.
  EXPECT_EQ(at(250'000, frame(4, 11)), Answers{positionReport(4, 0.0f, true)});
  // A step past the high limit (45, that is 10 from home) does not move.
  EXPECT_EQ(at(300'000, frame(4, 9, step(12.0f))), Answers{positionReport(4, 0.0f, true)});
  EXPECT_EQ(at(300'000, frame(4, 9, step(10.0f))), Answers{positionReport(4, 0.0f, false)});
  EXPECT_EQ(at(900'000, frame(4, 11)), Answers{positionReport(4, 10.0f, true)});
}

// Run (3), pause (4) and stop (5) to the group address with a module mask.
Bytes groupCommand(std::uint8_t code, std::uint16_t mask) {
  return frame(link::kGroupAddress, code,
               {static_cast<std::uint8_t>(mask & 0xFF), static_cast<std::uint8_t>(mask >> 8)});
}

Bytes messageFrame(std::uint8_t address, const std::string& text) {
  return frame(address, 6, Bytes(text.begin(), text.end()));
}

// The downloaded programs run on the masked modules only, and what they send leaves as module
// message frames at the time it is sent; the host hands the time in.
TEST(SimBus, RunPauseAndStopActOnTheMaskedModules) {
  SimBus bus({1, 2}, {});
  SimOutput out =
      feed(bus, downloadOf({"SendMsg(1,A)", "WaitTime(1,100)", "SendMsg(1,B)", "WaitTime(1,100)",
                            "SendMsg(1,C)", "End(1)", "SendMsg(2,X)", "End(2)"}));
  ASSERT_EQ(out.images.size(), 2u);
  std::vector<SimMessage> sent;
  const auto at = [&](runtime::Microseconds time, const Bytes& command) {
    SimOutput step;
    bus.advanceTo(time, step);
    SimOutput answers = feed(bus, command);
    EXPECT_TRUE(answers.answers.empty());
    for (auto* from : {&step, &answers}) {
      for (SimMessage& message : from->messages) sent.push_back(std::move(message));
    }
  };
  const auto sentUntil = [&](runtime::Microseconds time) {
    SimOutput step;
    bus.advanceTo(time, step);
    for (SimMessage& message : step.messages) sent.push_back(std::move(message));
    std::vector<Bytes> frames;
    for (const SimMessage& message : sent) frames.push_back(message.frame);
    sent.clear();
    return frames;
  };
  using Frames = std::vector<Bytes>;

  at(10'000, groupCommand(3, 0b10));
  EXPECT_EQ(sentUntil(20'000), Frames{messageFrame(1, "A")});
  // In the first wait: nothing more until it is over, and the bus says when that is.
  const runtime::Microseconds waitEnds = bus.nextEvent();
  EXPECT_GT(waitEnds, 100'000);
  EXPECT_LT(waitEnds, 120'000);
  at(50'000, groupCommand(4, 0b10));
  EXPECT_EQ(sentUntil(1'000'000), Frames{});
  EXPECT_EQ(bus.nextEvent(), runtime::kNever);

  // Resumed, the wait goes on for what was left of it.
  at(1'000'000, groupCommand(3, 0b10));
  SimOutput step;
  bus.advanceTo(1'000'000 + waitEnds - 50'000, step);
  ASSERT_EQ(step.messages.size(), 1u);
  EXPECT_EQ(step.messages[0].frame, messageFrame(1, "B"));
  EXPECT_EQ(step.messages[0].time, 1'000'000 + waitEnds - 50'000);

  // Stopped in the second wait: C never comes, and the next run starts from the first record.
  at(1'100'000, groupCommand(5, 0b10));
  EXPECT_EQ(sentUntil(2'000'000), Frames{});
  at(2'000'000, groupCommand(3, 0b110));
  EXPECT_EQ(sentUntil(2'000'000), (Frames{messageFrame(1, "A"), messageFrame(2, "X")}));
}

// Pause then run on the bus: a speed regulation resumes, a brake stays braked. SetVdest at 0.003
// reaches 50/s at 0.503 (12.5); paused at 2 s (87.35, braked to 99.85), run at 3 s (up in 0.5 s,
// 12.5): 187.55 at 5.004. The wait ends a second late, at 11.004, at 487.55, and the brake
// stands at 500.05 at 11.504, a pause and run during it or not.
TEST(SimBus, PauseAndRunGiveBackASpeedButNotABrake) {
  SimBus bus({1}, {});
  SimOutput out =
      feed(bus, downloadOf({"SetVmax(1,100)", "SetAmax(1,100)", "MotorEnable(1)", "SetVdest(1,50)",
                            "WaitTime(1,10000)", "Brake(1)", "End(1)"}));
  ASSERT_EQ(out.images.size(), 1u);
  const auto at = [&](runtime::Microseconds time, const Bytes& command) {
    SimOutput step;
    bus.advanceTo(time, step);
    return feed(bus, command).answers;
  };
  using Answers = std::vector<Bytes>;
  EXPECT_EQ(at(0, groupCommand(3, 0b10)), Answers{});
  EXPECT_EQ(at(2'000'000, groupCommand(4, 0b10)), Answers{});
  EXPECT_EQ(at(3'000'000, groupCommand(3, 0b10)), Answers{});
  EXPECT_EQ(at(5'004'000, frame(1, 11)), Answers{positionReport(1, 187.55f, false)});
  EXPECT_EQ(at(11'200'000, groupCommand(4, 0b10)), Answers{});
  EXPECT_EQ(at(12'000'000, groupCommand(3, 0b10)), Answers{});
  EXPECT_EQ(at(20'000'000, frame(1, 11)), Answers{positionReport(1, 500.05f, true)});
}

TEST(SimBus, SetAddressAnswersFromTheOldAddressAndMovesTheModule) {
  SimBus bus({3}, {});
  // Set address of module 3 to 5.
  const Bytes setAddress = {0xFF, 0xFF, 0xFF, 0x03, 0x09, 0x07, 0x05, 0x03, 0x15};
  EXPECT_EQ(feed(bus, setAddress).answers, std::vector<Bytes>{setAddress});
  EXPECT_TRUE(feed(bus, kScan3).answers.empty());
  EXPECT_EQ(feed(bus, frame(5, 0)).answers, std::vector<Bytes>{frame(5, 0)});
}

struct FaultRow {
  const char* name;
  SimFaults faults;
  std::vector<int> expected;  // per scan: 0 lost, 1 sent, 2 sent twice, -1 sent corrupted
};

TEST(SimBus, FaultsCountAnswers) {
  const FaultRow rows[] = {
      {"none", {}, {1, 1, 1, 1, 1, 1}},
      {"drop every 3rd", {.dropEvery = 3}, {1, 1, 0, 1, 1, 0}},
      {"corrupt every 2nd", {.corruptEvery = 2}, {1, -1, 1, -1, 1, -1}},
      {"duplicate every 4th", {.duplicateEvery = 4}, {1, 1, 1, 2, 1, 1}},
      {"drop wins over duplicate", {.dropEvery = 2, .duplicateEvery = 3}, {1, 0, 2, 0, 1, 0}},
  };
  Bytes corrupted = kScan3;
  corrupted.back() ^= 0x01;
  for (const FaultRow& row : rows) {
    SimBus bus({3}, row.faults);
    for (std::size_t i = 0; i < row.expected.size(); ++i) {
      std::vector<Bytes> expected;
      if (row.expected[i] == -1) expected = {corrupted};
      if (row.expected[i] >= 1) expected.push_back(kScan3);
      if (row.expected[i] == 2) expected.push_back(kScan3);
      EXPECT_EQ(feed(bus, kScan3).answers, expected) << row.name << ", scan " << i + 1;
    }
  }
}

}  // namespace
}  // namespace qx::sim
