// The one frame receiver of the link engine and the simulator, fed byte by byte.

#include "link/FrameReceiver.h"

#include <gtest/gtest.h>

#include "LinkFixture.h"

namespace qx::link {
namespace {

using test::Bytes;
using test::concat;
using test::frame;

Bytes zeros(std::size_t count) { return Bytes(count, 0x00); }

// A frame is copied out as soon as feed returns true, before the next byte goes in. An unfinished
// frame adds nothing to the result.
std::vector<Bytes> frames(FrameReceiver& receiver, const Bytes& input) {
  std::vector<Bytes> out;
  for (std::uint8_t byte : input) {
    if (receiver.feed(byte)) out.emplace_back(receiver.frame().begin(), receiver.frame().end());
  }
  return out;
}

// The length byte 08 counts the whole frame. The checksum sums the six bytes before it, high byte
// first: 3 * 255 + 3 + 8 + 0 = 776 = 0x0308.
const Bytes kScan3 = {0xFF, 0xFF, 0xFF, 0x03, 0x08, 0x00, 0x03, 0x08};

struct ReceiverRow {
  const char* name;
  Bytes input;
  std::vector<Bytes> expected;
};

TEST(FrameReceiver, HuntsCollectsAndDropsOverlongFrames) {
  const Bytes fourthFf = {0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0x00, 0x04, 0x04};
  const Bytes ffInside = frame(
      3, 2,
      {0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  // A refused length must not discard the FF bytes already taken: after a stale preamble the fresh
  // frame's second FF is read as length 255, and just one FF is still to come. The longest frame
  // ends in 00 00 although its bytes sum to 0x0340, so the receiver goes by length and leaves the
  // checksum unchecked.
  const ReceiverRow rows[] = {
      {"one frame", kScan3, {kScan3}},
      {"a fourth FF is the address byte", fourthFf, {fourthFf}},
      {"hunt restarts at a non-FF", concat({{0xFF, 0xFF, 0x00}, kScan3}), {kScan3}},
      {"leading garbage", concat({{0x12, 0x34, 0xFF, 0x56}, kScan3}), {kScan3}},
      {"FF bytes inside a frame are data", ffInside, {ffInside}},
      {"two frames back to back", concat({kScan3, kScan3}), {kScan3, kScan3}},
      {"length 65 restarts the hunt", concat({{0xFF, 0xFF, 0xFF, 0x03, 0x41}, kScan3}), {kScan3}},
      {"length below 5 restarts the hunt", concat({{0xFF, 0xFF, 0xFF, 0x03, 0x04}, kScan3}),
       {kScan3}},
      // A stale preamble (a frame cut off when the link went down) before a fresh frame: the
      // fresh frame's preamble is taken for address and length, and found again.
      {"a stale preamble before a frame", concat({{0xFF, 0xFF, 0xFF}, kScan3}), {kScan3}},
      {"a stale preamble and address before a frame", concat({{0xFF, 0xFF, 0xFF, 0x05}, kScan3}),
       {kScan3}},
      {"longest frame (64 bytes)",
       concat({{0xFF, 0xFF, 0xFF, 0x03, 0x40}, zeros(59)}),
       {concat({{0xFF, 0xFF, 0xFF, 0x03, 0x40}, zeros(59)})}},
  };
  for (const ReceiverRow& row : rows) {
    // A new receiver for each row keeps a half-collected frame from reaching the next one.
    FrameReceiver receiver;
    EXPECT_EQ(frames(receiver, row.input), row.expected) << row.name;
  }
}

// Until the length byte arrives the count assumes an 8-byte frame, so one byte read leaves 7.
// Afterwards it is exact: length 0x40 with 15 bytes read leaves 64 - 15 = 49. Zero means that no
// frame is under way, whether one has just ended or none has begun.
TEST(FrameReceiver, CountsTheFewestBytesThatCanCompleteTheFrame) {
  const struct {
    const char* name;
    Bytes input;
    std::size_t toComplete;
  } rows[] = {
      {"nothing yet", {}, 0},
      {"one preamble byte: the shortest frame's rest", {0xFF}, 7},
      {"address, no length yet", {0xFF, 0xFF, 0xFF, 0x03}, 4},
      {"the length byte gives the rest", {0xFF, 0xFF, 0xFF, 0x03, 0x08}, 3},
      {"a long frame", concat({{0xFF, 0xFF, 0xFF, 0x03, 0x40}, zeros(10)}), 49},
      {"a length no frame carries starts the hunt again",
       concat({{0xFF, 0xFF, 0xFF, 0x03, 0x03}, zeros(10)}), 0},
      {"the hunt started again", {0xFF, 0xFF, 0x00}, 0},
      {"a frame just completed", kScan3, 0},
  };
  for (const auto& row : rows) {
    FrameReceiver receiver;
    for (std::uint8_t byte : row.input) receiver.feed(byte);
    EXPECT_EQ(receiver.bytesToComplete(), row.toComplete) << row.name;
  }
}

}  // namespace
}  // namespace qx::link
