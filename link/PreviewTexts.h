#pragma once

// Texts of the transmission preview: frame lines, notes, counter labels and module messages.
// Pure functions; the window that shows them lives in the shell.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qx::link {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  constexpr bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kReceivedColour{123, 40, 42};
inline constexpr Rgb kWrittenColour{109, 178, 49};
inline constexpr Rgb kNoteColour{25, 27, 28};

enum class FrameDirection { Received, Written };

inline constexpr std::string_view kPreviewCaption = "Transmission preview";
inline constexpr std::string_view kClearCaption = "Clear";

enum class PreviewKind { Received, Written, Note };

// One line of the traffic pane; the whole line carries `colour`.
struct PreviewLine {
  PreviewKind kind = PreviewKind::Note;
  std::string text;
  Rgb colour = kNoteColour;
  bool operator==(const PreviewLine&) const = default;
};

// Hex bytes in three groups (header, payload, checksum) separated by three spaces,
// with one space after the last byte: "FF FF FF 03 08 00     03 08 ".
std::string frameText(std::span<const std::uint8_t> frame);

// The frame line in the direction's colour.
PreviewLine frameLine(FrameDirection direction, std::span<const std::uint8_t> frame);

// A note line in the note colour.
PreviewLine noteLine(std::string text);

// "Timeout: send data to  - " + tick.
std::string timeoutNote(std::uint32_t tick);

// "TX frames:  " + count, written after every frame sent.
std::string txFramesLabel(std::uint32_t count);
// "RX frames: " + count, written after every valid frame received.
std::string rxFramesLabel(std::uint32_t count);
// "RX frames:  " + count, the label as the window sets it when it is created.
std::string rxFramesLabelAtStart(std::uint32_t count);

// "Message: " + the payload as characters, padded with spaces to four. Only the first four
// bytes are shown: module messages are four characters at most.
std::string messageLine(std::span<const std::uint8_t> payload);

}  // namespace qx::link
