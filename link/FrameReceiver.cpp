#include "link/FrameReceiver.h"

#include <algorithm>

namespace qx::link {

namespace {

// Bytes in the buffer once the length byte has arrived.
constexpr std::size_t kLengthKnown = kLengthOffset + 1;
constexpr int kCollecting = 3;

// A frame ends once it holds as many bytes as its length byte says: a length shorter than the
// bytes already there, or longer than the buffer, can never end.
bool isPossibleLength(std::uint8_t length) {
  return length >= kLengthKnown && length <= kRxBufferSize;
}

}  // namespace

bool FrameReceiver::feed(std::uint8_t byte) {
  if (m_syncState < kCollecting) {
    if (byte == kPreambleByte) {
      m_buffer[m_position++] = byte;
      ++m_syncState;
    } else {
      reset();
    }
    return false;
  }
  m_buffer[m_position++] = byte;
  if (m_position == kLengthKnown) {
    m_expectedLength = byte;
    if (!isPossibleLength(byte)) {
      huntAgain();
      return false;
    }
  }
  if (m_position < kLengthKnown || m_position != m_expectedLength) return false;
  // Ready for the next frame before this one is handled.
  m_syncState = 0;
  m_position = 0;
  return true;
}

void FrameReceiver::reset() {
  m_syncState = 0;
  m_position = 0;
}

void FrameReceiver::huntAgain() {
  // The preamble seen was not a frame's; the real one may begin among the bytes after its first
  // byte (a stale preamble followed by a fresh frame, for instance).
  std::array<std::uint8_t, kLengthKnown> rest{};
  const std::size_t count = m_position - 1;
  std::copy_n(m_buffer.begin() + 1, count, rest.begin());
  reset();
  for (std::size_t i = 0; i < count; ++i) feed(rest[i]);
}

std::size_t FrameReceiver::bytesToComplete() const {
  if (m_position == 0) return 0;
  const std::size_t length = m_position >= kLengthKnown ? m_expectedLength : kFrameOverhead;
  return length - m_position;
}

std::span<const std::uint8_t> FrameReceiver::frame() const {
  return std::span<const std::uint8_t>(m_buffer).first(std::min(m_expectedLength, m_buffer.size()));
}

}  // namespace qx::link
