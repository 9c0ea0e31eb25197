/*
 * Plays the modules' side of the wire. Bytes go through the receiver until a frame is complete; a
 * valid one either acts on a group of modules without an answer or goes to the modules at its
 * address, whose replies pass through the fault counters into the caller's output. Programs and
 * axes live in the runtime, which moves only when the caller advances it and hands messages back
 * through the event sink. Each module has an address, which a command can change, and a runtime
 * slot, which stays fixed.
 */
#include "sim/SimBus.h"

#include <algorithm>

#include "runtime/Runtime.h"

namespace qx::sim {

namespace {

constexpr std::uint8_t kLastReport = 0xFF;
constexpr std::uint8_t kMoreReports = 0x00;

Bytes compose(std::uint8_t address, link::Answer code, std::span<const std::uint8_t> payload = {}) {
  return link::composeFrame(address, static_cast<std::uint8_t>(code), payload);
}

}  // namespace

SimBus::SimBus(const std::vector<std::uint8_t>& addresses, SimFaults faults,
               runtime::Stimuli stimuli)
    : m_faults(faults),
      m_runtime(std::make_unique<runtime::Runtime>(
          runtime::RuntimeSettings{.operationLimits = kOperationLimits})) {
  m_runtime->setEventSink(this);
  m_runtime->setStimuli(std::move(stimuli));
  for (std::uint8_t address : addresses) {
    Module module;
    module.address = address;
    // A starting address of kModuleCount or above has no place in the runtime; the module still
    // answers scans, and its position reads as 0.
    module.slot = address < kModuleCount ? address : -1;
    m_modules.push_back(std::move(module));
  }
}

// Defined here because the header only forward-declares Runtime, and unique_ptr needs the complete
// type to delete it.
SimBus::~SimBus() = default;

runtime::Microseconds SimBus::nextEvent() const { return m_runtime->nextEvent(); }

void SimBus::advanceTo(runtime::Microseconds now, SimOutput& out) {
  // Set only while the runtime acts, since onEvent has no other way to reach the caller's output;
  // cleared afterwards so that no pointer to it outlives the call.
  m_messagesTo = &out;
  // Modules that wait for what can no longer come stop the clock once; it goes on from there.
  if (m_runtime->advanceTo(now) == runtime::AdvanceResult::Stalled) m_runtime->advanceTo(now);
  m_messagesTo = nullptr;
}

void SimBus::receive(std::uint8_t byte, SimOutput& out) {
  if (!m_receiver.feed(byte)) return;
  // A command can make the runtime send messages at once, so the sink needs its target here too.
  m_messagesTo = &out;
  handleFrame(m_receiver.frame(), out);
  m_messagesTo = nullptr;
}

void SimBus::onEvent(const runtime::Event& event) {
  if (event.kind != runtime::EventKind::MessageSent || m_messagesTo == nullptr) return;
  for (const Module& module : m_modules) {
    // Matched by slot, because the runtime knows nothing of address changes; the frame then
    // carries the module's current address. Messages bypass send(), so they are neither counted
    // nor faulted.
    if (module.slot != event.module) continue;
    const std::span<const std::uint8_t> text(event.message.text, event.message.length);
    m_messagesTo->messages.push_back(
        {event.time, compose(module.address, link::Answer::Message, text)});
    return;
  }
}

void SimBus::handleFrame(std::span<const std::uint8_t> frame, SimOutput& out) {
  if (!link::isFrameValid(frame)) return;
  const std::uint8_t address = frame[link::kAddressOffset];
  const std::uint8_t code = frame[link::kCodeOffset];
  const std::span<const std::uint8_t> payload(frame.data() + link::kPayloadOffset,
                                              frame.size() - link::kFrameOverhead);
  // Run, pause and stop go to the group address; modules never answer those.
  if (address == link::kGroupAddress) {
    applyToMask(code, payload);
    return;
  }
  // The loop goes on after a match: modules that share an address all answer, one after the other.
  for (Module& module : m_modules) {
    if (module.address != address) continue;
    if (auto reply = answer(module, code, payload, out)) send(std::move(*reply), out);
  }
}

void SimBus::applyToMask(std::uint8_t code, std::span<const std::uint8_t> payload) {
  if (payload.size() < 2) return;
  // Low byte first, one bit per address: payload 05 00 selects modules 0 and 2. The bit follows
  // the current address, while the runtime is driven by slot.
  const unsigned mask = payload[0] | static_cast<unsigned>(payload[1]) << 8;
  for (const Module& module : m_modules) {
    if (module.address >= kModuleCount || (mask >> module.address & 1u) == 0) continue;
    switch (static_cast<link::Command>(code)) {
      case link::Command::RunProgram:
        m_runtime->run(module.slot);
        break;
      case link::Command::PauseProgram:
        m_runtime->pause(module.slot);
        break;
      case link::Command::StopProgram:
        m_runtime->stop(module.slot);
        break;
      default:
        return;
    }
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
      // A new header discards a partly received table. The runtime keeps what it has until the new
      // table is complete. With a count of 0 every record is refused, so no image comes out.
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
      // A repeated record overwrites its data but counts once: of 3 announced, receiving 0, 0, 1
      // leaves the count at 2.
      if (!module.stored[index]) {
        module.stored[index] = true;
        ++module.storedCount;
      }
      // Records may arrive in any order. One repeated after completion passes this test again, so
      // the image is emitted and loaded once more.
      if (module.storedCount == module.records.size()) {
        out.images.push_back({module.address, module.records});
        m_runtime->loadModule(module.slot, module.records);
      }
      return compose(module.address, link::Answer::RecordAccepted);
    }

    case link::Command::SetAddress: {
      if (payload.empty() || payload[0] >= kModuleCount) return std::nullopt;
      const std::uint8_t newAddress = payload[0];
      // Composed before the change, so the reply comes from the old address and names the new one
      // in its payload. The slot stays, and with it the program, axis and stimuli.
      Bytes reply = compose(module.address, link::Answer::AddressChanged, payload.first(1));
      module.address = newAddress;
      return reply;
    }

    case link::Command::MoveLeft:
    case link::Command::MoveRight: {
      if (payload.size() < 4) return std::nullopt;
      const double step = link::decodeFloat(payload.first<4>());
      const bool right = code == static_cast<std::uint8_t>(link::Command::MoveRight);
      m_runtime->jog(module.slot, right ? step : -step);
      return positionReport(module);
    }

    case link::Command::GoHome:
      m_runtime->home(module.slot);
      return positionReport(module);

    case link::Command::PositionRequest:
      return positionReport(module);

    default:
      return std::nullopt;
  }
}

// Where the axis stands as the command arrives; the report is marked last once it is at rest,
// so that the host keeps asking while it moves.
Bytes SimBus::positionReport(const Module& module) const {
  // Without a slot the report says 0.0 and last, so the host does not keep asking.
  const bool valid = module.slot >= 0;
  const auto position =
      link::encodeFloat(valid ? static_cast<float>(m_runtime->position(module.slot)) : 0.0f);
  const bool moving = valid && m_runtime->moving(module.slot);
  const std::array<std::uint8_t, 5> payload{position[0], position[1], position[2], position[3],
                                            moving ? kMoreReports : kLastReport};
  return compose(module.address, link::Answer::PositionReport, payload);
}

void SimBus::send(Bytes answer, SimOutput& out) {
  // Dropped answers count too, which keeps the fault pattern fixed. With dropEvery 3 and
  // duplicateEvery 2, answers 2 and 4 go out twice, 3 is lost, and 6 is lost as well because the
  // drop is tested first.
  ++m_answerCount;
  const auto every = [this](std::uint32_t n) { return n != 0 && m_answerCount % n == 0; };
  if (every(m_faults.dropEvery)) return;
  // Flipped before the duplicate is made, so when both faults fall on one answer, both copies are
  // corrupt.
  if (every(m_faults.corruptEvery)) answer.back() ^= 0x01;
  if (every(m_faults.duplicateEvery)) out.answers.push_back(answer);
  out.answers.push_back(std::move(answer));
}

}  // namespace qx::sim
