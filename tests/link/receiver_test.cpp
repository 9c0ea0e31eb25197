// The frame receiver, fed byte by byte.

#include <random>

#include "tests/link/LinkFixture.h"

namespace qx::link::test {
namespace {

struct ReceiverCase {
  // Becomes part of the test name, so googletest needs it to be unique and made of letters, digits
  // or underscores.
  std::string name;
  Bytes stream;
  // The frames expected from the stream, in order of arrival; empty when nothing in it may be
  // accepted.
  std::vector<Bytes> received;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReceiverCase.
void PrintTo(const ReceiverCase& c, std::ostream* out) { *out << c.name; }

class Receiver : public LinkTest, public ::testing::WithParamInterface<ReceiverCase> {};

// Checks each stream through the listed lines, the counter and the label. googletest builds a new
// fixture for every case, so the count can be compared with the size of the list directly.
TEST_P(Receiver, FindsExactlyTheValidFrames) {
  const ReceiverCase& c = GetParam();
  feed(c.stream);

  std::vector<std::string> expectedLines;
  for (const Bytes& f : c.received) expectedLines.push_back(frameText(f));
  EXPECT_EQ(view.linesOf(PreviewKind::Received), expectedLines);
  EXPECT_EQ(link.state().rxFrameCount, c.received.size());
  if (!c.received.empty()) {
    EXPECT_EQ(view.rxLabel, "RX frames: " + std::to_string(c.received.size()));
  } else {
    // Without a valid frame the label must not even be written, so it stays empty rather than
    // showing a zero count.
    EXPECT_EQ(view.rxLabel, "");
  }
}

const Bytes kAnswer = frame(3, 0);                              // module 3 present
const Bytes kRecordAnswer = frame(7, 2);                        // record accepted
const Bytes kFfData = frame(0, 0xFF, Bytes{0xFF, 0xFF, 0xFA});  // checksum 06 FF
// The 8 bytes around the payload are three FF, address, length, code and two checksum bytes, so
// this frame fills the receive buffer exactly.
const Bytes kLongest = frame(9, 6, Bytes(kRxBufferSize - 8, 0x41));

// Works on its own copy. Changing only the low checksum byte is always enough: even FF, which
// wraps to 00, ends up different.
Bytes wrongChecksum(Bytes bytes) {
  bytes.back() = static_cast<std::uint8_t>(bytes.back() + 1);
  return bytes;
}

std::vector<ReceiverCase> receiverCases() {
  // IncompleteFrame lacks only its last byte: 765 + 3 + 8 + 0 = 776 = 0x0308, so 08 is still due.
  // In FrameAfterAStaleBeginning the first FF of the new frame lands on the length position; it is
  // refused there but must still count as the start of the next preamble.
  std::vector<ReceiverCase> cases = {
      {"SingleFrame", kAnswer, {kAnswer}},
      {"BackToBack", concat({kAnswer, kRecordAnswer, kAnswer}), {kAnswer, kRecordAnswer, kAnswer}},
      {"FourthFfIsTheAddress", frame(0xFF, 1), {frame(0xFF, 1)}},
      // The stray FF makes the real address the length byte (3), which no frame carries: the
      // hunt starts again after the stray byte and finds the frame.
      {"StrayFfBeforeAFrame", concat({{0xFF}, kAnswer}), {kAnswer}},
      {"HuntRestartsAfterBrokenPreamble", concat({{0xFF, 0xFF, 0x00}, kAnswer}), {kAnswer}},
      {"LeadingNoise", concat({{0x00, 0x12, 0xFE, 0xFF, 0x7F}, kAnswer}), {kAnswer}},
      {"FfInsideCodePayloadAndChecksum", kFfData, {kFfData}},
      {"LongestAnswerOf64Bytes", kLongest, {kLongest}},
      {"WrongChecksumDroppedNextTaken",
       concat({wrongChecksum(kAnswer), kRecordAnswer}),
       {kRecordAnswer}},
      {"IncompleteFrame", Bytes{0xFF, 0xFF, 0xFF, 0x03, 0x08, 0x00, 0x03}, {}},
      // FF FF FF 00 07 | 03 04: the checksum bytes double as the code; 765 + 7 = 0x0304.
      {"SevenByteFrameWithoutPayload",
       Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x07, 0x03, 0x04},
       {Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x07, 0x03, 0x04}}},
      // A frame cut off by a lost link leaves its preamble and address; the next frame is found.
      {"FrameAfterAStaleBeginning", concat({{0xFF, 0xFF, 0xFF, 0x03}, kRecordAnswer}),
       {kRecordAnswer}},
  };
  // A length byte no frame can carry ends the frame at once: what follows is hunted through.
  for (int length : {0, 1, 2, 3, 4, 65, 100, 254}) {
    // With length 100, a receiver that waited for the announced bytes would swallow the 8 bytes of
    // kRecordAnswer and report nothing.
    cases.push_back({"LengthByte" + std::to_string(length),
                     concat({{0xFF, 0xFF, 0xFF, 0x01, static_cast<std::uint8_t>(length)},
                             kRecordAnswer}),
                     {kRecordAnswer}});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Link, Receiver, ::testing::ValuesIn(receiverCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(LinkTest, ReceiverIsReadyBeforeTheFrameIsHandled) {
  struct Checker : RecordingAnswers {
    // 99 differs from the expected 0, so the test can't pass if the handler is never called.
    std::uint32_t posSeen = 99;
    std::uint32_t syncSeen = 99;
    void onHeaderAccepted(Link& l, const ReceivedFrame& f) override {
      posSeen = static_cast<std::uint32_t>(l.receiver().position());
      syncSeen = static_cast<std::uint32_t>(l.receiver().syncState());
      // The base class does the recording that the check on handled relies on.
      RecordingAnswers::onHeaderAccepted(l, f);
    }
  } checker;
  link.setAnswerHandler(&checker);
  feed(frame(4, 1));
  EXPECT_EQ(checker.posSeen, 0u);
  EXPECT_EQ(checker.syncSeen, 0u);
  ASSERT_EQ(checker.handled.size(), 1u);
}

TEST_F(LinkTest, HandlersSeeAddressCodeAndPayload) {
  const Bytes report = frame(6, 11, Bytes{0x00, 0x00, 0x20, 0x41, 0xFF});
  feed(report);
  ASSERT_EQ(answers.handled.size(), 1u);
  EXPECT_EQ(answers.handled[0].first, 11);
  EXPECT_EQ(answers.handled[0].second, report);
  // Read after feed() has returned: the frame's contents must stay available although the receiver
  // is already back at position 0.
  const ReceivedFrame current = link.currentFrame();
  EXPECT_EQ(current.address, 6);
  EXPECT_EQ(current.code, 11);
  EXPECT_EQ(Bytes(current.payload.begin(), current.payload.end()),
            (Bytes{0x00, 0x00, 0x20, 0x41, 0xFF}));
}

TEST_F(LinkTest, AnswerCodesReachTheirHandlersOthersDoNot) {
  // All 256 frames are valid, so each one counts, while only six codes lead to a handler.
  for (int code = 0; code < 256; ++code) feed(frame(1, static_cast<std::uint8_t>(code)));
  std::vector<int> codes;
  for (const auto& h : answers.handled) codes.push_back(h.first);
  EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 6, 7, 11}));
  EXPECT_EQ(link.state().rxFrameCount, 256u);
}

TEST_F(LinkTest, RxBoxUntickedStillCountsButDoesNotList) {
  view.rxListed = false;
  feed(kAnswer);
  feed(kAnswer);
  EXPECT_TRUE(view.linesOf(PreviewKind::Received).empty());
  EXPECT_EQ(view.rxLabel, "RX frames: 2");
  EXPECT_EQ(answers.handled.size(), 2u);
}

TEST_F(LinkTest, RxFrameCountWrapsBeforeReaching4294967290) {
  // One below the last value shown: the first frame gives 4294967289, the second gives 0 instead
  // of 4294967290.
  link.setFrameCounts(0, 4294967288u);
  feed(kAnswer);
  EXPECT_EQ(view.rxLabel, "RX frames: 4294967289");
  feed(kAnswer);
  EXPECT_EQ(view.rxLabel, "RX frames: 0");
  EXPECT_EQ(link.state().rxFrameCount, 0u);
}

// Garbage from the bus: no crash, nothing invalid handled, and once 65 quiet bytes have passed
// the receiver hunts again and takes the next frame.
TEST_F(LinkTest, RandomGarbageThenAValidFrame) {
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> byteDist(0, 255);
  // The extra FF bytes make preambles frequent: three in a row start at roughly 1 position in 36,
  // against 1 in 16 million with uniform bytes.
  std::bernoulli_distribution ffDist(0.3);
  for (int round = 0; round < 200; ++round) {
    Bytes garbage;
    for (int i = 0; i < 500; ++i) {
      garbage.push_back(ffDist(random) ? 0xFF : static_cast<std::uint8_t>(byteDist(random)));
    }
    feed(garbage);
    // A frame begun in the garbage can claim at most kRxBufferSize bytes, so these zeros complete
    // or break it, and without an FF they can't begin another.
    feed(Bytes(kRxBufferSize + 1, 0x00));
    ASSERT_EQ(link.receiver().syncState(), 0);
    // Garbage may happen to contain a valid frame, so only the increase is checked.
    const std::size_t before = answers.handled.size();
    feed(kRecordAnswer);
    ASSERT_EQ(answers.handled.size(), before + 1);
    ASSERT_EQ(answers.handled.back().second, kRecordAnswer);
  }
  for (const auto& h : answers.handled) EXPECT_TRUE(isFrameValid(h.second));
  EXPECT_EQ(view.linesOf(PreviewKind::Received).size(), link.state().rxFrameCount);
}

TEST_F(LinkTest, GarbageWithoutFfNeverDelaysTheNextFrame) {
  std::mt19937 random(7);
  // Stops at FE: with no FF a preamble can't begin, so the frame must be found without quiet bytes
  // before it.
  std::uniform_int_distribution<int> byteDist(0, 0xFE);
  Bytes garbage;
  for (int i = 0; i < 1000; ++i) garbage.push_back(static_cast<std::uint8_t>(byteDist(random)));
  feed(concat({garbage, kAnswer}));
  EXPECT_EQ(view.linesOf(PreviewKind::Received), std::vector<std::string>{frameText(kAnswer)});
}

}  // namespace
}  // namespace qx::link::test
