#pragma once

// The one receiver of the frame format, fed byte by byte: it hunts for the preamble FF FF FF,
// takes the length byte, and collects the frame. The link engine and the bus simulator both
// use it, so that a frame means the same on either end of the wire.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/Frame.h"

namespace qx::link {

class FrameReceiver {
 public:
  // Takes one byte. True when it completes a frame of the length its length byte gave (the
  // checksum is not checked here); frame() holds it until the next byte. Inside a frame every
  // byte is data, 0xFF included. A length byte no frame can carry (below 5, above
  // kRxBufferSize) restarts the hunt at the byte after the preamble's first.
  bool feed(std::uint8_t byte);
  // Drops a frame begun: the next byte starts the hunt for a preamble.
  void reset();

  // The last completed frame; meaningful right after feed() returned true.
  std::span<const std::uint8_t> frame() const;

  // Bytes of the frame being collected; 0 while hunting and right after a frame.
  std::size_t position() const { return m_position; }
  // The fewest bytes that can still complete the frame being collected (its length byte's
  // count, or the shortest frame's before that byte); 0 while nothing has begun.
  std::size_t bytesToComplete() const;
  // Preamble bytes seen (0..2) while hunting; 3 while collecting.
  int syncState() const { return m_syncState; }

 private:
  void huntAgain();

  std::array<std::uint8_t, kRxBufferSize> m_buffer{};
  std::size_t m_position = 0;
  std::size_t m_expectedLength = 0;
  int m_syncState = 0;
};

}  // namespace qx::link
