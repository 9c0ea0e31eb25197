/*
 * Fixes the exact text and colours of the preview: frames as hex, notes, counters and the module
 * message. Frames built by composeFrame pass through frameText, and frameLine adds the kind and
 * colour of their direction to that same text. Spaces are part of each expected string.
 */
#include "link/PreviewTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/Frame.h"

namespace qx::link {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each byte is printed with a space after it, and two more spaces separate header, payload and
// checksum. An empty payload keeps both separators, which makes 1 + 2 + 2 = 5 spaces.
TEST(PreviewTexts, FrameLineGroups) {
  struct Case {
    Bytes frame;
    std::string text;
  };
  const std::vector<Case> cases = {
      {composeFrame(3, 0), "FF FF FF 03 08 00     03 08 "},
      {composeFrame(1, 1, encodeU32(12)), "FF FF FF 01 0C 01   0C 00 00 00   03 17 "},
      {composeFrame(0, 0xAB, Bytes{0x0F}), "FF FF FF 00 09 AB   0F   03 C0 "},
  };
  for (const Case& c : cases) EXPECT_EQ(frameText(c.frame), c.text);
}

TEST(PreviewTexts, RecordFrameLineHas6And15And2Bytes) {
  DeviceRecord record{};
  record.fill(0x11);
  const Bytes recordFrame = composeFrame(5, 2, recordPayload(7, record));
  const std::string text = frameText(recordFrame);
  const auto first = text.find("   ");
  const auto second = text.find("   ", first + 3);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(text.find("   ", second + 3), std::string::npos);
  // Every byte takes three characters ("XX ") inside its group.
  EXPECT_EQ((first + 1) / 3, 6u);
  EXPECT_EQ((second - (first + 3) + 1) / 3, 15u);
  // No + 1 here, since the last group's trailing space is still in the text. The separators start
  // at 17 and 64 and the size is 73, so (73 - 67) / 3 = 2.
  EXPECT_EQ((text.size() - (second + 3)) / 3, 2u);
  EXPECT_EQ(text.back(), ' ');
}

TEST(PreviewTexts, FrameLineColourByDirection) {
  const Bytes scan = composeFrame(3, 0);
  const PreviewLine received = frameLine(FrameDirection::Received, scan);
  EXPECT_EQ(received.kind, PreviewKind::Received);
  EXPECT_EQ(received.colour, (Rgb{123, 40, 42}));
  EXPECT_EQ(received.text, frameText(scan));

  const PreviewLine written = frameLine(FrameDirection::Written, scan);
  EXPECT_EQ(written.kind, PreviewKind::Written);
  EXPECT_EQ(written.colour, (Rgb{109, 178, 49}));
  EXPECT_EQ(written.text, received.text);
}

TEST(PreviewTexts, NotesLabelsAndMessages) {
  const PreviewLine note = noteLine(timeoutNote(3));
  EXPECT_EQ(note.text, "Timeout: send data to  - 3");
  EXPECT_EQ(note.kind, PreviewKind::Note);
  EXPECT_EQ(note.colour, (Rgb{25, 27, 28}));

  EXPECT_EQ(txFramesLabel(0), "TX frames:  0");
  // Above the signed 32-bit range: a signed conversion would print -7.
  EXPECT_EQ(txFramesLabel(4294967289u), "TX frames:  4294967289");
  EXPECT_EQ(rxFramesLabel(12), "RX frames: 12");
  EXPECT_EQ(rxFramesLabelAtStart(0), "RX frames:  0");

  // The message field is always four characters wide: shorter input is padded with spaces, longer
  // input is cut.
  EXPECT_EQ(messageLine(Bytes{'S', 'T', 'O', 'P'}), "Message: STOP");
  EXPECT_EQ(messageLine(Bytes{'O', 'K'}), "Message: OK  ");
  EXPECT_EQ(messageLine(Bytes{}), "Message:     ");
  EXPECT_EQ(messageLine(Bytes{'A', 'B', 'C', 'D', 'E', 'F'}), "Message: ABCD");
}

}  // namespace
}  // namespace qx::link
