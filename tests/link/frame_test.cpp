/*
 * Pins the wire format byte for byte: composing frames, checking them, and encoding the masks,
 * numbers and records that travel as payload. Expected bytes are written out as literals, so an
 * error shared by composing and checking cannot hide itself. The validity cases go the other way,
 * starting from a composed frame and damaging one property at a time. Two parameterized suites
 * carry the tables, and plain tests cover buffer limits and payload encodings.
 */
#include "link/Frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qx::link {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Indices are used unchecked, so they must lie in 0 to kModuleCount - 1. Repeating one changes
// nothing.
std::array<bool, kModuleCount> modules(std::initializer_list<int> ticked) {
  std::array<bool, kModuleCount> selected{};
  for (int i : ticked) selected[static_cast<std::size_t>(i)] = true;
  return selected;
}

// Copies into a vector, so the result outlives a temporary array passed in and compares directly
// with the expected Bytes.
Bytes bytesOf(std::span<const std::uint8_t> span) { return Bytes(span.begin(), span.end()); }

struct FrameCase {
  // Becomes the suffix of the test's name, so it must be unique within the suite and hold nothing
  // but letters, digits and underscores.
  std::string name;
  Bytes composed;
  Bytes expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of a dump of the
// object's raw bytes.
void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

class ExampleFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ExampleFrames, ComposeByteExactAndValid) {
  const FrameCase& c = GetParam();
  EXPECT_EQ(c.composed, c.expected);
  // Checks the literal, not the composed frame, so the validator is tested even when composing
  // fails.
  EXPECT_TRUE(isFrameValid(c.expected));
}

// The length is 8 plus the payload, and the checksum covers all bytes before it. For
// RunOnModules0And2 the length is 8 + 2 = 0x0A and the sum 765 + 20 + 10 + 3 + 5 + 0 = 803 =
// 0x0323.
INSTANTIATE_TEST_SUITE_P(
    Frame, ExampleFrames,
    ::testing::Values(
        FrameCase{"ScanRequestToModule3",
                  composeFrame(3, 0),
                  {0xFF, 0xFF, 0xFF, 0x03, 0x08, 0x00, 0x03, 0x08}},
        FrameCase{"RunOnModules0And2",
                  composeFrame(20, 3, moduleMask(modules({0, 2}))),
                  {0xFF, 0xFF, 0xFF, 0x14, 0x0A, 0x03, 0x05, 0x00, 0x03, 0x23}},
        FrameCase{"HeaderModule1With12Records",
                  composeFrame(1, 1, encodeU32(12)),
                  {0xFF, 0xFF, 0xFF, 0x01, 0x0C, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x03, 0x17}},
        FrameCase{"MoveRightModule0By2",
                  composeFrame(0, 9, encodeFloat(2.0f)),
                  {0xFF, 0xFF, 0xFF, 0x00, 0x0C, 0x09, 0x00, 0x00, 0x00, 0x40, 0x03, 0x52}},
        FrameCase{"SetAddress3To5",
                  composeFrame(3, 7, Bytes{5}),
                  {0xFF, 0xFF, 0xFF, 0x03, 0x09, 0x07, 0x05, 0x03, 0x15}},
        FrameCase{
            "GoHomeModule4", composeFrame(4, 10), {0xFF, 0xFF, 0xFF, 0x04, 0x08, 0x0A, 0x03, 0x13}},
        // 0xFF in the code, the payload and the checksum is plain data.
        FrameCase{"FfInPayloadAndChecksum",
                  composeFrame(0, 0xFF, Bytes{0xFF, 0xFF, 0xFA}),
                  {0xFF, 0xFF, 0xFF, 0x00, 0x0B, 0xFF, 0xFF, 0xFF, 0xFA, 0x06, 0xFF}}),
    [](const auto& info) { return info.param.name; });

// The largest payload fills the buffer exactly. Its length, 67, passes isFrameValid although
// FrameReceiver gives up above 64: that limit belongs to the receiver.
TEST(Frame, ComposeIntoBufferReturnsLengthAndLeavesTheRestAlone) {
  std::array<std::uint8_t, kTxBufferSize> buffer;
  buffer.fill(0xAA);
  const Bytes payload(kMaxCommandPayload, 0x01);
  EXPECT_EQ(composeFrame(2, 5, payload, buffer), kTxBufferSize);
  EXPECT_EQ(buffer[kLengthOffset], 67);
  EXPECT_TRUE(isFrameValid(buffer));

  // Filled again because the first frame left payload in byte 8, where an overrun by the short
  // frame must show.
  buffer.fill(0xAA);
  EXPECT_EQ(composeFrame(2, 5, {}, buffer), 8u);
  EXPECT_EQ(buffer[8], 0xAA);
}

TEST(Frame, ChecksumKeepsLow16Bits) {
  // It takes at least 258 bytes of FF to pass 16 bits, more than a frame holds, hence the
  // oversized input.
  const Bytes many(300, 0xFF);  // 76500 = 0x12AD4
  EXPECT_EQ(checksum(many), 0x2AD4);
  EXPECT_EQ(checksum({}), 0);
}

struct ValidityCase {
  std::string name;
  Bytes bytes;
  bool valid;
};

void PrintTo(const ValidityCase& c, std::ostream* out) { *out << c.name; }

// Works on its own copy, so the shared kHeaderAnswer stays intact. The sum wraps at 256, and the
// index must be inside the frame.
Bytes changed(Bytes bytes, std::size_t index, int delta) {
  bytes[index] = static_cast<std::uint8_t>(bytes[index] + delta);
  return bytes;
}

class Validity : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(Validity, Check) { EXPECT_EQ(isFrameValid(GetParam().bytes), GetParam().valid); }

const Bytes kHeaderAnswer = composeFrame(1, 1);

// A preamble byte one lower, with the checksum lowered to match the sum.
Bytes brokenPreamble() {
  // The sum drops from 0x0307 to 0x0306 and the low byte follows, so just the preamble check can
  // refuse this frame.
  Bytes bytes = changed(kHeaderAnswer, 1, -1);
  return changed(bytes, 7, -1);
}

// Validity concerns form alone: unknown codes and addresses pass. The swapped case would pass a
// check that read the checksum low byte first.
INSTANTIATE_TEST_SUITE_P(
    Frame, Validity,
    ::testing::Values(
        ValidityCase{"Good", kHeaderAnswer, true},
        ValidityCase{"ChecksumLowOneUp", changed(kHeaderAnswer, 7, +1), false},
        ValidityCase{"ChecksumLowOneDown", changed(kHeaderAnswer, 7, -1), false},
        ValidityCase{"ChecksumHighOneUp", changed(kHeaderAnswer, 6, +1), false},
        ValidityCase{"ChecksumBytesSwapped", Bytes{0xFF, 0xFF, 0xFF, 0x01, 0x08, 0x01, 0x07, 0x03},
                     false},
        ValidityCase{"PreambleByteBroken", brokenPreamble(), false},
        ValidityCase{"MeaninglessCodeAccepted", composeFrame(9, 200, Bytes{1, 2, 3}), true},
        ValidityCase{"AddressNotChecked", composeFrame(0xEE, 1), true},
        ValidityCase{"LongestAnswer", composeFrame(3, 6, Bytes(kRxBufferSize - 8, 0xFF)), true}),
    [](const auto& info) { return info.param.name; });

// Module m is bit m % 8 of byte m / 8. Modules 8 and 15 therefore give 0x01 + 0x80 = 0x81 in the
// second byte.
TEST(Frame, ModuleMaskBitPerModule) {
  EXPECT_EQ(moduleMask(modules({})), (std::array<std::uint8_t, 2>{0x00, 0x00}));
  EXPECT_EQ(moduleMask(modules({0, 2})), (std::array<std::uint8_t, 2>{0x05, 0x00}));
  EXPECT_EQ(moduleMask(modules({7, 8, 15})), (std::array<std::uint8_t, 2>{0x80, 0x81}));
}

TEST(Frame, RecordPayloadIsIndexThenRecord) {
  DeviceRecord record{};
  // Distinct values make a shifted or reordered byte visible.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(0xA0 + i);
  const auto payload = recordPayload(0x01020304, record);
  const Bytes expected{0x04, 0x03, 0x02, 0x01, 0xA0, 0xA1, 0xA2, 0xA3,
                       0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA};
  EXPECT_EQ(bytesOf(payload), expected);
  const Bytes recordFrame = composeFrame(2, 2, payload);
  EXPECT_EQ(recordFrame.size(), kRecordFrameLength);
  // 8 bytes of framing, 4 of index and 11 of record make 23.
  EXPECT_EQ(recordFrame[kLengthOffset], 0x17);
}

TEST(Frame, NumbersAreLittleEndian) {
  EXPECT_EQ(bytesOf(encodeU32(0xDEADBEEF)), (Bytes{0xEF, 0xBE, 0xAD, 0xDE}));
  EXPECT_EQ(bytesOf(encodeFloat(-1.5f)), (Bytes{0x00, 0x00, 0xC0, 0xBF}));
  const std::array<std::uint8_t, 4> u{0xEF, 0xBE, 0xAD, 0xDE};
  EXPECT_EQ(decodeU32(u), 0xDEADBEEFu);
  const std::array<std::uint8_t, 4> f{0x00, 0x00, 0x00, 0x40};
  // 2.0 has an exact binary form, so comparing for equality is sound here.
  EXPECT_EQ(decodeFloat(f), 2.0f);
}

}  // namespace
}  // namespace qx::link
