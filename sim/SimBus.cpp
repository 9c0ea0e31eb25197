#include "sim/SimBus.h"

#include <algorithm>

namespace qx::sim {

namespace {

constexpr std::uint8_t kLastReport = 0xFF;
constexpr std::uint8_t kMoreReports = 0x00;

Bytes compose(std::uint8_t address, link::Answer code, std::span<const std::uint8_t> payload = {}) {
  return link::composeFrame(address, static_cast<std::uint8_t>(code), payload);
}

}  // namespace

SimBus::SimBus(const std::vector<std::uint8_t>& addresses, SimFaults faults) : m_faults(faults) {
  for (std::uint8_t address : addresses) {
    Module module;
    module.address = address;
    m_modules.push_back(std::move(module));
  }
}

void SimBus::receive(std::uint8_t byte, SimOutput& out) {
  if (!m_receiver.feed(byte)) return;
  handleFrame(m_receiver.frame(), out);
}

void SimBus::handleFrame(std::span<const std::uint8_t> frame, SimOutput& out) {
  if (!link::isFrameValid(frame)) return;
  const std::uint8_t address = frame[link::kAddressOffset];
  const std::uint8_t code = frame[link::kCodeOffset];
  const std::span<const std::uint8_t> payload(frame.data() + link::kPayloadOffset,
                                              frame.size() - link::kFrameOverhead);
  // Run, pause and stop go to the group address; modules never answer those.
  if (address == link::kGroupAddress) return;
  for (Module& module : m_modules) {
    if (module.address != address) continue;
    if (auto reply = answer(module, code, payload, out)) send(std::move(*reply), out);
  }
}

std::optional<Bytes> SimBus::answer(Module& module, std::uint8_t code,
                                    std::span<const std::uint8_t> payload, SimOutput& out) {
  switch (static_cast<link::Command>(code)) {
    case link::Command::ScanRequest:
      return compose(module.address, link::Answer::ModulePresent);

    case link::Command::ProgramHeader: {
      if (payload.size() < 4) return std::nullopt;
      const std::uint32_t count = link::decodeU32(payload.first<4>());
      if (count > static_cast<std::uint32_t>(kRecordsPerModule)) return std::nullopt;
      module.records.assign(count, DeviceRecord{});
      module.stored.assign(count, false);
      module.storedCount = 0;
      return compose(module.address, link::Answer::HeaderAccepted);
    }

    case link::Command::ProgramRecord: {
      if (payload.size() < link::kRecordPayloadLength) return std::nullopt;
      const std::uint32_t index = link::decodeU32(payload.first<4>());
      // A record outside the announced table is refused, so the sender's time-out shows it.
      if (index >= module.records.size()) return std::nullopt;
      std::copy_n(payload.begin() + 4, kRecordSize, module.records[index].begin());
      if (!module.stored[index]) {
        module.stored[index] = true;
        ++module.storedCount;
      }
      if (module.storedCount == module.records.size()) {
        out.images.push_back({module.address, module.records});
      }
      return compose(module.address, link::Answer::RecordAccepted);
    }

    case link::Command::SetAddress: {
      if (payload.empty() || payload[0] >= kModuleCount) return std::nullopt;
      const std::uint8_t newAddress = payload[0];
      Bytes reply = compose(module.address, link::Answer::AddressChanged, payload.first(1));
      module.address = newAddress;
      return reply;
    }

    case link::Command::MoveLeft:
    case link::Command::MoveRight: {
      if (payload.size() < 4) return std::nullopt;
      const float step = link::decodeFloat(payload.first<4>());
      const bool right = code == static_cast<std::uint8_t>(link::Command::MoveRight);
      module.target += right ? step : -step;
      module.start = module.position;
      module.reportsSent = 0;
      return nextReport(module);
    }

    case link::Command::GoHome:
      module.target = 0.0f;
      module.start = module.position;
      module.reportsSent = 0;
      return nextReport(module);

    case link::Command::PositionRequest:
      return nextReport(module);

    default:
      return std::nullopt;
  }
}

// A move is reported in kReportsPerMove even steps; a request with no move running gets the
// position at rest, marked last.
Bytes SimBus::nextReport(Module& module) {
  if (module.reportsSent < kReportsPerMove) {
    ++module.reportsSent;
    module.position = module.reportsSent == kReportsPerMove
                          ? module.target
                          : module.start + (module.target - module.start) *
                                               static_cast<float>(module.reportsSent) /
                                               static_cast<float>(kReportsPerMove);
  }
  const auto position = link::encodeFloat(module.position);
  const std::array<std::uint8_t, 5> payload{
      position[0], position[1], position[2], position[3],
      module.reportsSent == kReportsPerMove ? kLastReport : kMoreReports};
  return compose(module.address, link::Answer::PositionReport, payload);
}

void SimBus::send(Bytes answer, SimOutput& out) {
  ++m_answerCount;
  const auto every = [this](std::uint32_t n) { return n != 0 && m_answerCount % n == 0; };
  if (every(m_faults.dropEvery)) return;
  if (every(m_faults.corruptEvery)) answer.back() ^= 0x01;
  if (every(m_faults.duplicateEvery)) out.answers.push_back(answer);
  out.answers.push_back(std::move(answer));
}

}  // namespace qx::sim
