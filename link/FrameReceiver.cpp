#include "link/FrameReceiver.h"

#include <algorithm>

namespace qx::link {

namespace {

// Bytes in the buffer once the length byte has arrived.
constexpr std::size_t kLengthKnown = kLengthOffset + 1;
constexpr int kCollecting = 3;

}  // namespace

bool FrameReceiver::feed(std::uint8_t byte) {
  if (m_syncState < kCollecting) {
    if (byte == kPreambleByte) {
      m_buffer[m_position++] = byte;
      ++m_syncState;
    } else {
      m_syncState = 0;
      m_position = 0;
    }
    return false;
  }
  // No re-synchronisation inside a frame: only a full buffer ends it early.
  if (m_position >= m_buffer.size()) {
    m_syncState = 0;
    m_position = 0;
    return false;
  }
  m_buffer[m_position++] = byte;
  if (m_position == kLengthKnown) m_expectedLength = m_buffer[kLengthOffset];
  if (m_position < kLengthKnown || m_position != m_expectedLength) return false;
  // Ready for the next frame before this one is handled.
  m_syncState = 0;
  m_position = 0;
  return true;
}

std::size_t FrameReceiver::bytesToComplete() const {
  if (m_position == 0) return 0;
  const std::size_t length =
      m_position >= kLengthKnown ? std::min(m_expectedLength, m_buffer.size()) : kFrameOverhead;
  // A length byte smaller than what has come ends the frame only when the buffer is full.
  return length > m_position ? length - m_position : m_buffer.size() + 1 - m_position;
}

std::span<const std::uint8_t> FrameReceiver::frame() const {
  return std::span<const std::uint8_t>(m_buffer).first(std::min(m_expectedLength, m_buffer.size()));
}

}  // namespace qx::link
