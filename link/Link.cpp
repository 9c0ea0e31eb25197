#include "link/Link.h"

#include <algorithm>

namespace qx::link {

namespace {

constexpr std::array<std::uint32_t, 5> kBaudRates = {9600, 19200, 38400, 57600, 115200};

// D2XX values: 8 data bits, one stop bit (0), no parity (0), no flow control (0).
constexpr std::uint8_t kWordLength = 8;
constexpr std::uint8_t kOneStopBit = 0;
constexpr std::uint8_t kNoParity = 0;
constexpr std::uint16_t kNoFlowControl = 0;

// `bits` at `baud`, rounded up to whole microseconds.
std::chrono::microseconds bitTimes(std::uint32_t baud, std::uint64_t bits) {
  const std::uint64_t rate = baud == 0 ? kSlowestBaudRate : baud;
  return std::chrono::microseconds((bits * 1'000'000 + rate - 1) / rate);
}

std::uint32_t nextFrameCount(std::uint32_t count) {
  ++count;
  return count == kFrameCountWrap ? 0 : count;
}

}  // namespace

std::string_view converterDescription(ConnectionType type) {
  return type == ConnectionType::Usb ? kConverterDescription : kCableDescription;
}

std::span<const std::uint32_t> supportedBaudRates() { return kBaudRates; }

bool isSupportedBaudRate(std::uint32_t baud) {
  return std::find(kBaudRates.begin(), kBaudRates.end(), baud) != kBaudRates.end();
}

std::chrono::microseconds quietWindow(std::uint32_t baud) {
  return std::max(bitTimes(baud, kQuietBitTimes), kQuietWindowFloor);
}

std::chrono::microseconds characterTime(std::uint32_t baud, std::uint32_t characters) {
  return bitTimes(baud, std::uint64_t{characters} * kBitsPerCharacter);
}

std::string resendText(std::uint32_t tick) { return "Re-send data - " + std::to_string(tick); }

std::string notRespondingText(std::uint32_t address) {
  return "Device " + std::to_string(address) + " not corresponse";
}

void AnswerHandler::finishScan(Link& link) { link.stopSupervision(); }

Link::Link(Driver& driver, LinkView& view) : m_driver(&driver), m_view(view) {}

void Link::setDriver(Driver& driver) {
  if (!m_state.connected) m_driver = &driver;
}

void Link::setAnswerHandler(AnswerHandler* handler) {
  m_answers = handler != nullptr ? handler : &m_defaultAnswers;
}

void Link::connect(const ConnectOptions& options) {
  if (m_state.connected) return;

  // The count call's own result is not kept; an empty bus reads as "device not found".
  m_state.deviceCount = m_driver->deviceCount();
  m_state.status = m_state.deviceCount == 0 ? kStatusDeviceNotFound : kStatusOk;
  checkStatus();
  if (m_state.deviceCount == 0) return;
  // A new connection owes nothing to the last one: a frame cut off when it went down, or a
  // command still waiting for its answer, would be taken up by what this one receives.
  m_receiver.reset();
  stopSupervision();

  for (std::uint32_t index = 0; index < m_state.deviceCount; ++index) {
    if (m_driver->deviceDetail(index) != kStatusOk) {
      m_display->showStatus(StatusField::Message, kTextNoUsbDevices);
      break;
    }
  }

  // A converter left at its own rate is timed as the slowest: its window is then never short.
  m_baudRate = options.baudRate.value_or(kSlowestBaudRate);
  m_quietWindow = qx::link::quietWindow(m_baudRate);

  // Each step overwrites status, so only the purge decides whether the link stays up.
  m_state.status = m_driver->openByDescription(converterDescription(options.connectionType));
  if (options.baudRate) m_state.status = m_driver->setBaudRate(*options.baudRate);
  m_state.status = m_driver->setDataCharacteristics(kWordLength, kOneStopBit, kNoParity);
  m_state.status = m_driver->setFlowControl(kNoFlowControl, 0, 0);
  m_state.status = m_driver->purge(kPurgeReceive | kPurgeTransmit);
  checkStatus();
}

void Link::disconnect() {
  const bool wasConnected = m_state.connected;
  closeDevice();
  if (m_state.connectionShown) {
    m_state.connectionShown = false;
    m_display->showStatus(StatusField::Message, kTextConnectionTerminated);
    m_display->showStatus(StatusField::LinkState, kTextDisconnected);
    m_display->setConnectionSettingsEnabled(true);
  }
  if (wasConnected) m_answers->onDisconnected(*this);
}

void Link::closeDevice() {
  if (!m_state.connected) return;
  stopPollTimer();
  stopQuietWait();
  m_driver->close();
  m_state.connected = false;
}

void Link::checkStatus() {
  const bool ok = m_state.status == kStatusOk;
  if (m_state.status == kStatusDeviceNotFound && !m_state.connected) {
    showLinkLost();
    stopSupervision();
    m_display->setConnectionSettingsEnabled(true);
    return;
  }
  if (!ok && m_state.connected) {
    showLinkLost();
    stopSupervision();
    closeDevice();
    m_display->setConnectionSettingsEnabled(true);
    m_answers->onLinkLost(*this);
    return;
  }
  if (!ok) return;  // a failure other than "not found" while down changes nothing
  if (!m_state.connected) {
    m_display->showStatus(StatusField::LinkState, kTextConnected);
    m_state.connectionShown = true;
    m_display->setConnectionSettingsEnabled(false);
    m_state.connected = true;
    startPollTimer();
  }
  m_display->showStatus(StatusField::LinkState, kTextConnected);
  m_state.connectionShown = true;
  m_display->setConnectionSettingsEnabled(false);
}

void Link::writeFrame(std::span<const std::uint8_t> frame) {
  if (!m_state.connected) {
    if (m_state.connectionShown) showLinkLost();
    return;
  }
  // The count of bytes written is not examined; only the result code is.
  m_state.status = m_driver->write(frame.data(), frame.size());
  checkStatus();
  // Counted and listed even when the write failed.
  m_state.txFrameCount = nextFrameCount(m_state.txFrameCount);
  m_display->setTxLabel(txFramesLabel(m_state.txFrameCount));
  if (m_display->isTxListed()) {
    m_display->appendPreviewLine(frameLine(FrameDirection::Written, frame));
  }
}

void Link::poll() { readWaiting(); }

std::uint32_t Link::readWaiting() {
  if (!m_state.connected) return 0;
  m_state.status =
      m_driver->getStatus(m_state.rxQueueLength, m_state.txQueueLength, m_state.eventStatus);
  checkStatus();
  // A handler may send a command on the way, so the count is taken once.
  const std::uint32_t waiting = m_state.connected ? m_state.rxQueueLength : 0;
  for (std::uint32_t i = 0; i < waiting && m_state.connected; ++i) {
    m_driver->readByte(m_state.rxByte);  // the read's own result is not examined
    receiveByte(m_state.rxByte);
  }
  if (waiting > 0 && m_state.connected && m_receiver.position() > 0) {
    m_view.expectFrameEnd(
        characterTime(m_baudRate, static_cast<std::uint32_t>(m_receiver.bytesToComplete())));
  }
  // The window counts from the last byte received.
  if (waiting > 0 && m_awaitingQuiet && m_state.connected && !m_quietHeld) {
    m_quietExtended = false;
    startQuietTimer(m_quietWindow);
  }
  return waiting;
}

void Link::awaitQuiet(std::chrono::microseconds hold) {
  if (!m_state.connected) return;
  m_awaitingQuiet = true;
  m_quietExtended = false;
  // Bytes do not restart a hold: a bus that is never quiet for that long (a module's messages)
  // must not keep the wait from ending.
  m_quietHeld = hold > std::chrono::microseconds::zero();
  startQuietTimer(m_quietHeld ? hold : m_quietWindow);
}

void Link::quietTimeout() {
  m_quietTimerRunning = false;
  if (!m_awaitingQuiet || !m_state.connected) return;
  if (m_quietHeld) {
    m_quietHeld = false;
    startQuietTimer(m_quietWindow);
    return;
  }
  // Bytes the owner has not been told about yet count as well; reading them restarts the window.
  if (readWaiting() > 0 || !m_awaitingQuiet || !m_state.connected) return;
  // A frame has begun but not ended: a repeat is on its way. Its rest is waited for, once, for as
  // long as the longest frame could still take; a fragment that never ends does not hold the
  // link up for longer than that.
  const std::size_t begun = m_receiver.position();
  if (begun > 0 && !m_quietExtended) {
    m_quietExtended = true;
    const auto rest = static_cast<std::uint32_t>(kRxBufferSize - begun);
    startQuietTimer(characterTime(m_baudRate, rest) + m_quietWindow);
    return;
  }
  m_awaitingQuiet = false;
  m_quietExtended = false;
  m_answers->onReceiveQuiet(*this);
}

void Link::sendCommand(std::span<const std::uint8_t> payload, std::uint8_t code,
                       std::uint8_t address, ScanFlag scanFlag) {
  if (payload.size() > kMaxCommandPayload) return;
  if (!m_state.connected) {
    showLinkLost();
    return;
  }
  const std::size_t length = composeFrame(address, code, payload, m_sender.txBuffer);
  m_sender.lastAddress = address;
  m_sender.scanFlag = scanFlag;

  // The converter must answer a status query before the write; a converter that keeps failing
  // is treated as lost.
  std::uint32_t rxQueue = 0;
  std::uint32_t txQueue = 0;
  std::uint32_t events = 0;
  for (int attempt = 0; attempt < kStatusQueryAttempts; ++attempt) {
    m_state.status = m_driver->getStatus(rxQueue, txQueue, events);
    if (m_state.status == kStatusOk) break;
  }
  if (m_state.status != kStatusOk) {
    checkStatus();
    return;
  }

  m_sender.txLength = static_cast<std::uint32_t>(length);
  writeFrame(keptFrame());
  m_sender.retryCount = 0;
  // A write that took the link down has ended the wait already: nothing will answer.
  if (address != kGroupAddress && m_state.connected) {
    startSupervisionTimer();
    expectAnswer();
  }
}

void Link::expectAnswer() {
  // The frame crosses the wire, then the shortest answer does.
  const auto characters = static_cast<std::uint32_t>(m_sender.txLength + kFrameOverhead);
  m_view.expectFrameEnd(characterTime(m_baudRate, characters));
}

void Link::receiveByte(std::uint8_t byte) {
  if (!m_receiver.feed(byte)) return;
  if (!isFrameValid(m_receiver.frame())) return;
  frameReceived();
}

void Link::frameReceived() {
  m_state.rxFrameCount = nextFrameCount(m_state.rxFrameCount);
  m_display->setRxLabel(rxFramesLabel(m_state.rxFrameCount));
  if (m_display->isRxListed()) {
    m_display->appendPreviewLine(frameLine(FrameDirection::Received, currentFrame().bytes));
  }
  handleFrame();
}

void Link::handleFrame() {
  const ReceivedFrame frame = currentFrame();
  // Any valid frame ends the supervision; answers are not matched to the command sent. Only a
  // handler that knows its frame is still unanswered keeps it supervised.
  if (!m_supervisionTimerRunning || !m_answers->keepsSupervision(*this, frame)) stopSupervision();
  switch (static_cast<Answer>(frame.code)) {
    case Answer::ModulePresent:
      m_answers->onModulePresent(*this, frame);
      break;
    case Answer::HeaderAccepted:
      m_answers->onHeaderAccepted(*this, frame);
      break;
    case Answer::RecordAccepted:
      m_answers->onRecordAccepted(*this, frame);
      break;
    case Answer::Message:
      m_answers->onMessage(*this, frame);
      break;
    case Answer::AddressChanged:
      m_answers->onAddressChanged(*this, frame);
      break;
    case Answer::PositionReport:
      m_answers->onPositionReport(*this, frame);
      break;
    default:
      break;
  }
}

void Link::timeoutTick() {
  ++m_sender.retryCount;
  if (m_sender.retryCount == kGiveUpTick) {
    if (m_sender.scanFlag == ScanFlag::On) {
      advanceScan();
    } else {
      stopSupervision();
      m_display->showStatus(StatusField::Message, notRespondingText(m_sender.lastAddress));
      m_answers->onGiveUp(*this, m_sender.lastAddress);
    }
    return;
  }
  if (m_state.connected) {
    m_display->appendPreviewLine(noteLine(timeoutNote(m_sender.retryCount)));
    m_display->showStatus(StatusField::Message, resendText(m_sender.retryCount));
    writeFrame(keptFrame());
    if (m_state.connected) expectAnswer();
  } else {
    // The timer keeps running so that the give-up tick still comes.
    m_display->showStatus(StatusField::Message, kTextConnectionError);
  }
}

void Link::scanNext(std::uint8_t address) {
  sendCommand({}, static_cast<std::uint8_t>(Command::ScanRequest), address, ScanFlag::On);
}

void Link::advanceScan() {
  if (m_sender.lastAddress < kLastModuleAddress) {
    ++m_sender.lastAddress;
    scanNext(m_sender.lastAddress);
  } else {
    m_answers->finishScan(*this);
  }
}

void Link::stopSupervision() {
  if (!m_supervisionTimerRunning) return;
  m_supervisionTimerRunning = false;
  m_view.setSupervisionTimerRunning(false);
}

void Link::connectCommand(const ConnectOptions& options) {
  if (m_state.connected) return;
  connect(options);
  m_display->showStatus(StatusField::Message, kTextTryingToConnect);
}

void Link::disconnectCommand() {
  disconnect();
  m_display->showStatus(StatusField::Message, kTextConnectionTerminated);
}

void Link::setFrameCounts(std::uint32_t txFrameCount, std::uint32_t rxFrameCount) {
  m_state.txFrameCount = txFrameCount;
  m_state.rxFrameCount = rxFrameCount;
}

std::span<const std::uint8_t> Link::keptFrame() const {
  return std::span<const std::uint8_t>(m_sender.txBuffer).first(m_sender.txLength);
}

ReceivedFrame Link::currentFrame() const {
  const auto bytes = m_receiver.frame();
  ReceivedFrame frame;
  frame.bytes = bytes;
  if (bytes.size() > kAddressOffset) frame.address = bytes[kAddressOffset];
  if (bytes.size() > kCodeOffset) frame.code = bytes[kCodeOffset];
  if (bytes.size() >= kFrameOverhead) {
    frame.payload = bytes.subspan(kPayloadOffset, bytes.size() - kFrameOverhead);
  }
  return frame;
}

void Link::showLinkLost() {
  m_state.connectionShown = false;
  m_display->showStatus(StatusField::Message, kTextConnectionTerminated);
  m_display->showStatus(StatusField::LinkState, kTextDisconnected);
}

void Link::startQuietTimer(std::chrono::microseconds window) {
  m_quietTimerRunning = true;
  m_view.startQuietTimer(window);
}

void Link::stopQuietWait() {
  m_awaitingQuiet = false;
  m_quietExtended = false;
  m_quietHeld = false;
  if (!m_quietTimerRunning) return;
  m_quietTimerRunning = false;
  m_view.stopQuietTimer();
}

void Link::startPollTimer() {
  if (m_pollTimerRunning) return;
  m_pollTimerRunning = true;
  m_view.setPollTimerRunning(true);
}

void Link::stopPollTimer() {
  if (!m_pollTimerRunning) return;
  m_pollTimerRunning = false;
  m_view.setPollTimerRunning(false);
}

void Link::startSupervisionTimer() {
  if (m_supervisionTimerRunning) return;
  m_supervisionTimerRunning = true;
  m_view.setSupervisionTimerRunning(true);
}

}  // namespace qx::link
