// The simulated modules fed byte by byte, without a wire.

#include "sim/SimBus.h"

#include <gtest/gtest.h>

#include "Simulation.h"
#include "link/Frame.h"

namespace qx::sim {
namespace {

using serial::testing::frame;
using serial::testing::positionReport;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes zeros(std::size_t count) { return Bytes(count, 0x00); }

// Collects the answers and images that this input alone brings about. The bus keeps its state
// between calls, so a download or a move can be spread over several of them.
SimOutput feed(SimBus& bus, const Bytes& input) {
  SimOutput out;
  for (std::uint8_t byte : input) bus.receive(byte, out);
  return out;
}

// Three 0xFF bytes lead, then come the address, the length of the whole frame (8) and the code.
// The last two bytes are the sum of all bytes before them, high byte first: 3 * 255 + 3 + 8 + 0 =
// 776, which is 0x0308.
const Bytes kScan3 = {0xFF, 0xFF, 0xFF, 0x03, 0x08, 0x00, 0x03, 0x08};

struct BusRow {
  const char* name;
  Bytes input;
  std::vector<Bytes> expected;
};

TEST(SimBus, AnswersOnlyValidCommandsToPresentModules) {
  Bytes badChecksum = kScan3;
  // Flips the lowest bit, turning 0x08 into 0x09, so nothing but the checksum is wrong.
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
    // Each row gets a new bus, so that no row can profit from a program header or an address set
    // by another.
    SimBus bus({3, 5}, {});
    EXPECT_EQ(feed(bus, row.input).answers, row.expected) << row.name;
  }
}

TEST(SimBus, StoresADownloadAndHandsItOverWhenComplete) {
  // The second header replaces the first: the download is complete after 3 records, although 12
  // were announced before.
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

  // Records may come in any order. Each is acknowledged at once, but no image appears while index
  // 1 is missing.
  for (std::uint32_t index : {2u, 0u}) {
    out = feed(bus, record(index));
    EXPECT_EQ(out.answers, std::vector<Bytes>{frame(1, 2)});
    EXPECT_TRUE(out.images.empty());
  }
  // With 3 records announced the indices run from 0 to 2, so index 3 gets no answer and must not
  // complete the image.
  const auto beyond = link::recordPayload(3, records[0]);
  EXPECT_TRUE(feed(bus, frame(1, 2, Bytes(beyond.begin(), beyond.end()))).answers.empty());

  out = feed(bus, record(1));
  EXPECT_EQ(out.answers, std::vector<Bytes>{frame(1, 2)});
  ASSERT_EQ(out.images.size(), 1u);
  EXPECT_EQ(out.images[0].address, 1);
  // The image is in index order, although the records arrived as 2, 0, 1.
  EXPECT_EQ(out.images[0].records, (std::vector<DeviceRecord>{records[0], records[1], records[2]}));
}

// A move is reported in four equal steps, the first as the answer to the move command itself and
// the others on request. The move by 2 therefore gives 0.5, 1.0, 1.5 and 2.0.
TEST(SimBus, MovesAreReportedInStepsUntilTheLast) {
  SimBus bus({0}, {});
  const Bytes request = frame(0, 11);
  const auto step = [&](const Bytes& command) { return feed(bus, command).answers; };
  using Answers = std::vector<Bytes>;

  // Move right on module 0 by a step of 2.
  EXPECT_EQ(step({0xFF, 0xFF, 0xFF, 0x00, 0x0C, 0x09, 0x00, 0x00, 0x00, 0x40, 0x03, 0x52}),
            Answers{positionReport(0, 0.5f, false)});
  EXPECT_EQ(step(request), Answers{positionReport(0, 1.0f, false)});
  EXPECT_EQ(step(request), Answers{positionReport(0, 1.5f, false)});
  // Spelled out in bytes to pin the format: 2.0 as a little-endian float, then 0xFF to mark the
  // last report. The sum is 1108, or 0x0454.
  const Bytes lastReport = {0xFF, 0xFF, 0xFF, 0x00, 0x0D, 0x0B, 0x00,
                            0x00, 0x00, 0x40, 0xFF, 0x04, 0x54};
  EXPECT_EQ(step(request), Answers{lastReport});
  // A request after the end repeats the final position, still marked as last.
  EXPECT_EQ(step(request), Answers{positionReport(0, 2.0f, true)});

  // From 2.0 a left move by 1 starts with a quarter of its way, so it reports 1.75.
  const auto left = link::encodeFloat(1.0f);
  EXPECT_EQ(step(frame(0, 8, Bytes(left.begin(), left.end()))),
            Answers{positionReport(0, 1.75f, false)});
  // Go home on module 0 before the left move was reported to its end.
  EXPECT_EQ(step(frame(0, 10)), Answers{positionReport(0, 1.3125f, false)});
  // Going home started from the reported 1.75 and not from the target of the left move: a quarter
  // of 1.75 is 0.4375, which is taken off four times.
  EXPECT_EQ(step(request), Answers{positionReport(0, 0.875f, false)});
  EXPECT_EQ(step(request), Answers{positionReport(0, 0.4375f, false)});
  EXPECT_EQ(step(request), Answers{positionReport(0, 0.0f, true)});
}

TEST(SimBus, SetAddressAnswersFromTheOldAddressAndMovesTheModule) {
  SimBus bus({3}, {});
  // Set address of module 3 to 5.
  const Bytes setAddress = {0xFF, 0xFF, 0xFF, 0x03, 0x09, 0x07, 0x05, 0x03, 0x15};
  // The answer repeats the command byte for byte and so still carries address 3; the new address
  // holds from the next frame on.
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
  // In the last row the 3rd answer goes out twice but counts once, so the 4th is dropped. The 6th
  // is due for both faults and is lost.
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
    // The counting starts anew with each bus, which makes scan 1 of every row answer 1.
    SimBus bus({3}, row.faults);
    for (std::size_t i = 0; i < row.expected.size(); ++i) {
      std::vector<Bytes> expected;
      // A 0 leaves the list empty, -1 puts in the damaged frame alone, and 2 passes both of the
      // following lines and so gives two frames.
      if (row.expected[i] == -1) expected = {corrupted};
      if (row.expected[i] >= 1) expected.push_back(kScan3);
      if (row.expected[i] == 2) expected.push_back(kScan3);
      EXPECT_EQ(feed(bus, kScan3).answers, expected) << row.name << ", scan " << i + 1;
    }
  }
}

}  // namespace
}  // namespace qx::sim
