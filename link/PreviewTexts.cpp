/*
 * Turns frame bytes, counts and payloads into the strings and coloured lines of the transmission
 * preview. The functions share no state and can be called in any order; frameLine takes its text
 * from frameText and adds kind and colour.
 */
#include "link/PreviewTexts.h"

#include <algorithm>
#include <utility>

#include "compiler/TextFormat.h"
#include "link/Frame.h"

namespace qx::link {

namespace {

constexpr std::size_t kMessageWidth = 4;

}  // namespace

std::string frameText(std::span<const std::uint8_t> frame) {
  const std::size_t length = frame.size();
  std::string text;
  // Three characters a byte plus two gaps of two spaces: 28 for an 8-byte frame.
  text.reserve(length * 3 + 4);
  for (std::size_t i = 1; i <= length; ++i) {
    const std::uint8_t byte = frame[i - 1];
    appendHexByte(text, byte);
    // Byte 6 ends the header, byte L - 2 ends the payload; both may be the same byte.
    if (i == kPayloadOffset) text += "  ";
    // Adding to i, not subtracting from length, keeps the unsigned arithmetic from wrapping on
    // very short frames.
    if (i + kChecksumLength == length) text += "  ";
  }
  return text;
}

PreviewLine frameLine(FrameDirection direction, std::span<const std::uint8_t> frame) {
  if (direction == FrameDirection::Received) {
    return PreviewLine{PreviewKind::Received, frameText(frame), kReceivedColour};
  }
  return PreviewLine{PreviewKind::Written, frameText(frame), kWrittenColour};
}

PreviewLine noteLine(std::string text) {
  return PreviewLine{PreviewKind::Note, std::move(text), kNoteColour};
}

std::string timeoutNote(std::uint32_t tick) {
  return "Timeout: send data to  - " + std::to_string(tick);
}

std::string txFramesLabel(std::uint32_t count) { return "TX frames:  " + std::to_string(count); }

std::string rxFramesLabel(std::uint32_t count) { return "RX frames: " + std::to_string(count); }

std::string rxFramesLabelAtStart(std::uint32_t count) {
  return "RX frames:  " + std::to_string(count);
}

std::string messageLine(std::span<const std::uint8_t> payload) {
  // Starting from spaces gives the padding: a two-byte payload overwrites the first two, an empty
  // one none.
  std::string text(kMessageWidth, ' ');
  const std::size_t shown = std::min(payload.size(), kMessageWidth);
  for (std::size_t i = 0; i < shown; ++i) text[i] = static_cast<char>(payload[i]);
  return "Message: " + text;
}

}  // namespace qx::link
