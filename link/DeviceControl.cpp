// Direct control of the modules: run, pause, stop, move, home, search, change address, and the
// answers the modules send on their own (messages, position reports).

#include "link/DeviceCommands.h"
#include "link/DeviceTexts.h"

namespace qx::link {

namespace {

constexpr std::size_t kPositionReportLength = 5;  // float position, then the "more follow" byte
constexpr std::uint8_t kLastReport = 0xFF;

std::uint8_t codeOf(Command command) { return static_cast<std::uint8_t>(command); }

}  // namespace

void DeviceCommands::runPrograms() { groupCommand(Command::RunProgram); }
void DeviceCommands::pausePrograms() { groupCommand(Command::PauseProgram); }
void DeviceCommands::stopPrograms() { groupCommand(Command::StopProgram); }

void DeviceCommands::groupCommand(Command code) {
  if (!requireConnection()) return;
  std::array<bool, kModuleCount> selected{};
  for (int module = 0; module < kModuleCount; ++module) {
    selected[static_cast<std::size_t>(module)] = m_view->isModuleSelected(module);
  }
  // Sent even with no box ticked: an all-zero mask reaches no module and harms nothing.
  m_link.sendCommand(moduleMask(selected), codeOf(code), kGroupAddress, ScanFlag::Off);
}

void DeviceCommands::moveLeft(std::string_view stepText, std::string_view decimalSeparator) {
  moveCommand(Command::MoveLeft, stepText, decimalSeparator);
}

void DeviceCommands::moveRight(std::string_view stepText, std::string_view decimalSeparator) {
  moveCommand(Command::MoveRight, stepText, decimalSeparator);
}

void DeviceCommands::moveCommand(Command code, std::string_view stepText,
                                 std::string_view decimalSeparator) {
  const ModuleSelection target = singleSelectedModule();
  // The step is checked before the link: a bad step is the user's to fix either way.
  const std::optional<float> step = parseStep(stepText, decimalSeparator);
  if (!step) {
    m_view->setStepInvalid(true);
    return;
  }
  m_step = *step;
  if (!requireConnection()) return;
  if (refuseSelection(target)) return;
  m_link.sendCommand(encodeFloat(m_step), codeOf(code), target.module, ScanFlag::Off);
}

void DeviceCommands::goHome() {
  const ModuleSelection target = singleSelectedModule();
  if (!requireConnection()) return;
  if (refuseSelection(target)) return;
  m_link.sendCommand({}, codeOf(Command::GoHome), target.module, ScanFlag::Off);
}

void DeviceCommands::requestPosition(std::uint8_t address) {
  if (!requireConnection()) return;
  m_link.sendCommand({}, codeOf(Command::PositionRequest), address, ScanFlag::Off);
}

bool DeviceCommands::refuseSelection(const ModuleSelection& target) {
  if (target.kind == ModuleSelection::Kind::Several) {
    m_view->showMessageBox(kTextTooManyDevices, kCaptionControl, MessageIcon::Warning);
    return true;
  }
  if (target.kind == ModuleSelection::Kind::None) {
    m_view->showMessageBox(kTextNoDevice, kCaptionControl, MessageIcon::Warning);
    return true;
  }
  return false;
}

void DeviceCommands::stepTextEdited() { m_view->setStepInvalid(false); }

void DeviceCommands::moduleBoxClicked() { m_view->setPositionCaption(kPositionPrefix); }

void DeviceCommands::scanBus() {
  if (!requireConnection()) return;
  m_moduleFound.fill(0);
  m_scanning = true;
  m_scanReprobe = false;
  m_link.scanNext(0);
}

void DeviceCommands::onModulePresent(Link& link, const ReceivedFrame& frame) {
  if (frame.address <= kLastModuleAddress) m_moduleFound[frame.address] = 1;
  if (!m_scanning) return;
  const SenderState& sender = link.sender();
  if (sender.scanFlag != ScanFlag::On) {
    // Another command took the bus over: this scan will not go on.
    m_scanning = false;
    return;
  }
  if (frame.address == sender.lastAddress) {
    m_scanReprobe = false;
    link.advanceScan();
    return;
  }
  // A late answer from an address already passed must not skip the one being probed; it did
  // end that probe's supervision, so the probe goes out again once the bus has been quiet.
  m_scanReprobe = true;
  link.awaitQuiet();
}

void DeviceCommands::scanQuiet(Link& link) {
  if (!m_scanReprobe) return;
  m_scanReprobe = false;
  const SenderState& sender = link.sender();
  if (m_scanning && sender.scanFlag == ScanFlag::On && !link.isSupervising()) {
    link.scanNext(sender.lastAddress);
  }
}

void DeviceCommands::finishScan(Link& link) {
  m_view->showStatus(StatusField::Message, kTextScanCompleted);
  link.stopSupervision();
  m_view->showStatus(StatusField::ScanResult, scanResultText(m_moduleFound));
  for (int module = 0; module < kModuleCount; ++module) {
    m_view->setModuleSelected(module, m_moduleFound[static_cast<std::size_t>(module)] != 0);
  }
  m_scanning = false;
  m_scanReprobe = false;
  m_view->scanFinished(ScanOutcome::Completed, m_moduleFound);
}

bool DeviceCommands::openAddressChange() { return requireConnection(); }

bool DeviceCommands::changeAddress(std::uint8_t oldAddress, std::uint8_t newAddress) {
  if (oldAddress == newAddress) {
    m_view->showMessageBox(kTextAddressesEqual, kCaptionChangeAddress, MessageIcon::Error);
    return false;
  }
  // Two modules on one address would answer every frame together.
  if (newAddress < kModuleCount && m_moduleFound[newAddress] != 0) {
    m_view->showMessageBox(addressInUseText(newAddress), kCaptionChangeAddress,
                           MessageIcon::Warning);
  }
  const std::array<std::uint8_t, 1> payload{newAddress};
  m_link.sendCommand(payload, codeOf(Command::SetAddress), oldAddress, ScanFlag::Off);
  return true;
}

void DeviceCommands::onAddressChanged(Link& /*link*/, const ReceivedFrame& frame) {
  // Without a payload there is no new address to report.
  if (frame.payload.empty()) return;
  const std::uint8_t newAddress = frame.payload[0];
  m_view->showMessageBox(addressChangedText(frame.address, newAddress), kCaptionChangeAddress,
                         MessageIcon::Information);
  m_view->addressChanged(frame.address, newAddress);
}

void DeviceCommands::onMessage(Link& link, const ReceivedFrame& frame) {
  // Module messages are four characters; bytes past the fourth are not shown.
  link.display().appendMessageLine(messageLine(frame.payload));
}

void DeviceCommands::onPositionReport(Link& link, const ReceivedFrame& frame) {
  // A shorter report has no position or no "more follow" byte to act on.
  if (frame.payload.size() < kPositionReportLength) return;
  const float position = decodeFloat(frame.payload.first<4>());
  const bool last = frame.payload[4] == kLastReport;
  m_view->positionReported(frame.address, position,
                           last ? PositionReportKind::Last : PositionReportKind::MoreFollow);
  m_view->setPositionCaption(positionCaption(position, m_decimalSeparator));
  if (!last) {
    if (m_movingReports == MovingReports::AskAgain) {
      link.sendCommand({}, codeOf(Command::PositionRequest), frame.address, ScanFlag::Off);
    }
  } else {
    m_view->positionSeriesFinished(frame.address, position);
  }
}

}  // namespace qx::link
