// The link engine and the device commands over a scripted converter: the input is a script of
// received bytes, time-out, poll and settle ticks, converter failures and user commands, in any
// order, while a download or a scan runs. A simulated bus (SimBus) answers what was written
// when the script says so, so that downloads get far; raw bytes from the script arrive too.
//
// Checked besides crashes and undefined behaviour: the owner's timers are switched only when
// their state changes and match the engine's; nothing is written while the link is down; a
// download or scan ends at most once per start; "SUCCESS" never comes while a started module
// is missing a record; a lost link leaves nothing waiting.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "compiler/Model.h"
#include "link/DeviceCommands.h"
#include "link/Frame.h"
#include "link/Link.h"
#include "sim/SimBus.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace qx;

// Ends the process on the first broken rule, so the fuzzer keeps the script that led there.
void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// Serves queued bytes; fails the next calls of a kind when told to; keeps what was written.
class ScriptedConverter final : public link::Driver {
 public:
  // Set after construction, because the link itself needs the converter first. It must be set
  // before the first write, which refuses a null link.
  const link::Link* link = nullptr;
  std::deque<std::uint8_t> incoming;
  std::vector<Bytes> wire;  // written, not yet delivered to the bus
  int failingWrites = 0;
  int failingStatusQueries = 0;
  bool openFails = false;
  // The record indexes seen per module since its last header. A set, so a record sent again after
  // a time-out counts once.
  std::array<std::set<std::uint32_t>, kModuleCount> recordsWritten;
  std::array<bool, kModuleCount> headerWritten{};

  std::uint32_t deviceCount() override { return 1; }
  link::DriverStatus deviceDetail(std::uint32_t) override { return link::kStatusOk; }
  link::DriverStatus openByDescription(std::string_view) override {
    return openFails ? link::kStatusDeviceNotOpened : link::kStatusOk;
  }
  link::DriverStatus setBaudRate(std::uint32_t) override { return link::kStatusOk; }
  link::DriverStatus setDataCharacteristics(std::uint8_t, std::uint8_t, std::uint8_t) override {
    return link::kStatusOk;
  }
  link::DriverStatus setFlowControl(std::uint16_t, std::uint8_t, std::uint8_t) override {
    return link::kStatusOk;
  }
  link::DriverStatus purge(std::uint32_t) override { return link::kStatusOk; }
  link::DriverStatus getStatus(std::uint32_t& rx, std::uint32_t& tx,
                               std::uint32_t& events) override {
    // The count is filled in even when the call then reports a failure, so a caller that ignores
    // the status would still see waiting bytes.
    rx = static_cast<std::uint32_t>(incoming.size());
    tx = events = 0;
    if (failingStatusQueries > 0) {
      --failingStatusQueries;
      return link::kStatusIoError;
    }
    return link::kStatusOk;
  }
  link::DriverStatus readByte(std::uint8_t& byte) override {
    // An empty queue is an error rather than a wait: the fuzzer runs in one thread, and nothing
    // could fill the queue during the call.
    if (incoming.empty()) return link::kStatusIoError;
    byte = incoming.front();
    incoming.pop_front();
    return link::kStatusOk;
  }
  link::DriverStatus write(const std::uint8_t* data, std::size_t count) override {
    // Checked on each write, whichever command caused it, so no path through the link can write
    // unnoticed after a disconnect.
    require(link != nullptr && link->isConnected(), "nothing is written while the link is down");
    const Bytes frame(data, data + count);
    // The frame is noted and put on the wire before the failure is decided. A write that reports
    // an error may thus still reach the bus and be answered, as when the bytes left but the call
    // failed.
    noteDownloadFrame(frame);
    wire.push_back(frame);
    if (failingWrites > 0) {
      --failingWrites;
      return link::kStatusIoError;
    }
    return link::kStatusOk;
  }
  link::DriverStatus close() override { return link::kStatusOk; }

  // Must run before each new download; otherwise records from the one before would satisfy the
  // check made at SUCCESS.
  void forgetDownload() {
    for (auto& written : recordsWritten) written.clear();
    headerWritten.fill(false);
  }

 private:
  void noteDownloadFrame(const Bytes& frame) {
    // The address and code are read only from a frame long enough to hold them.
    if (frame.size() < link::kFrameOverhead) return;
    const std::uint8_t address = frame[link::kAddressOffset];
    // Frames to an address beyond the modules belong to no single module and would index past the
    // arrays.
    if (address >= kModuleCount) return;
    const auto code = static_cast<link::Command>(frame[link::kCodeOffset]);
    if (code == link::Command::ProgramHeader) {
      headerWritten[address] = true;
      // A header starts the module's download over, so records written before it no longer count.
      // Sending header, 0, 1, header, 0 leaves only record 0 noted.
      recordsWritten[address].clear();
    } else if (code == link::Command::ProgramRecord && frame.size() == link::kRecordFrameLength) {
      // The payload opens with the record's index in four bytes; the exact length tested above
      // guarantees that they are there.
      recordsWritten[address].insert(link::decodeU32(
          std::span<const std::uint8_t, 4>(frame.data() + link::kPayloadOffset, 4)));
    }
  }
};

// Stands in for the window that owns the timers and module boxes. Timers are plain flags: no time
// passes here, and the script decides when a running timer ticks.
class Owner final : public link::LinkView, public link::DeviceView {
 public:
  bool pollTimer = false;
  bool supervisionTimer = false;
  bool settleTimer = false;
  std::array<bool, kModuleCount> selected{};
  std::size_t reportLines = 0;
  // Raised by the fuzz loop before a start and lowered by programmingFinished, so a second end for
  // the same start finds it false and aborts.
  bool downloadRunning = false;
  bool scanRunning = false;
  const CompiledProgram* comp = nullptr;
  const ScriptedConverter* converter = nullptr;

  // LinkView.
  void setPollTimerRunning(bool running) override {
    // A redundant switch is refused, because restarting a timer that already runs could put off
    // its next tick.
    require(running != pollTimer, "the poll timer is switched only to change its state");
    pollTimer = running;
  }
  void setSupervisionTimerRunning(bool running) override {
    require(running != supervisionTimer, "the supervision timer is switched only to change");
    supervisionTimer = running;
  }

  // DeviceView.
  bool isModuleSelected(int module) const override {
    require(module >= 0 && module < kModuleCount, "a module box exists");
    return selected[static_cast<std::size_t>(module)];
  }
  void setModuleSelected(int module, bool value) override {
    require(module >= 0 && module < kModuleCount, "a module box exists");
    selected[static_cast<std::size_t>(module)] = value;
  }
  void clearReport() override { reportLines = 0; }
  void appendReportLine(std::string_view) override { ++reportLines; }
  void replaceLastReportLine(std::string_view) override {
    // The count starts at 0 with each cleared report, so replacing straight after a clear fails.
    require(reportLines > 0, "a line is replaced only when there is one");
  }
  void setSettleTimerRunning(bool running) override {
    require(running != settleTimer, "the settle timer is switched only to change its state");
    settleTimer = running;
  }
  void programmingFinished(link::ProgrammingOutcome outcome, std::uint8_t) override {
    require(downloadRunning, "a download ends once per start");
    downloadRunning = false;
    // Other outcomes may leave records unsent, so only SUCCESS is held to the full count.
    if (outcome != link::ProgrammingOutcome::Success) return;
    for (int module = 0; module < kModuleCount; ++module) {
      // Only modules that were sent a header count as started; one with records but no header is
      // passed over.
      if (!converter->headerWritten[module]) continue;
      const std::uint32_t count =
          std::min<std::uint32_t>(comp->moduleRecordCount[module], kRecordsPerModule);
      for (std::uint32_t index = 0; index < count; ++index) {
        // Looks for each index rather than comparing totals, so a gap is found: with a count of 3,
        // records 0, 1 and 5 fail at index 2.
        require(converter->recordsWritten[module].count(index) == 1,
                "no SUCCESS while a started module misses a record");
      }
    }
  }
  void scanFinished(link::ScanOutcome, const std::array<std::uint8_t, kModuleCount>&) override {
    require(scanRunning, "a scan ends once per start");
    scanRunning = false;
  }
};

// The answer a module gives to `frame`, as the bus would carry it.
Bytes answerTo(const Bytes& frame, FuzzedDataProvider& input) {
  // Too short to carry an address and code, an empty frame included: no answer, and the caller
  // queues nothing.
  if (frame.size() < link::kFrameOverhead) return {};
  const std::uint8_t address = frame[link::kAddressOffset];
  const std::uint8_t code = frame[link::kCodeOffset];
  switch (static_cast<link::Command>(code)) {
    case link::Command::ScanRequest:
    case link::Command::ProgramHeader:
    case link::Command::ProgramRecord:
      // These are acknowledged by address and code alone, with an empty payload.
      return link::composeFrame(address, code);
    case link::Command::SetAddress: {
      // Returns the first payload byte of the request, or 0 when the request carries none.
      const Bytes payload = {frame.size() > link::kFrameOverhead ? frame[link::kPayloadOffset]
                                                                 : std::uint8_t{0}};
      return link::composeFrame(address, code, payload);
    }
    case link::Command::MoveLeft:
    case link::Command::MoveRight:
    case link::Command::GoHome:
    case link::Command::PositionRequest: {
      // The position is any finite float, however large, so the engine must cope with values no
      // real axis would reach.
      const auto position = link::encodeFloat(input.ConsumeFloatingPoint<float>());
      const Bytes payload = {position[0], position[1], position[2], position[3],
                             input.ConsumeBool() ? std::uint8_t{0xFF} : std::uint8_t{0}};
      return link::composeFrame(address, static_cast<std::uint8_t>(link::Answer::PositionReport),
                                payload);
    }
    default:
      // Commands not listed above get no answer here.
      return {};
  }
}

// ConsumeEnum draws from 0 to kMaxValue, so the values must stay contiguous and kMaxValue must
// name the last. Inserting or reordering steps changes what saved inputs mean; a new step also
// needs its case in the loop.
enum class Step : std::uint8_t {
  RawBytes,
  Poll,
  SupervisionTick,
  SettleTick,
  StartProgramming,
  ScanBus,
  GroupCommand,
  Move,
  GoHome,
  ChangeAddress,
  FailWrites,
  FailStatusQueries,
  Disconnect,
  Connect,
  Select,
  BusDelivers,
  AnswerKeptFrame,
  ModuleMessage,
  kMaxValue = ModuleMessage,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One object serves every input, which is why the record counts are cleared below before new
  // ones are drawn.
  static auto* comp = new CompiledProgram();
  FuzzedDataProvider input(data, size);

  // Up to three modules with records, each record's bytes telling module and index apart.
  comp->moduleRecordCount.fill(0);
  // The same module may be drawn twice, in which case the later count replaces the earlier; a
  // count of 0 is possible too.
  for (int i = 0; i < 3; ++i) {
    const int module = input.ConsumeIntegralInRange<int>(0, kModuleCount - 1);
    const std::uint32_t count = input.ConsumeIntegralInRange<std::uint32_t>(0, 12);
    comp->moduleRecordCount[static_cast<std::size_t>(module)] = count;
    for (std::uint32_t index = 0; index < count; ++index) {
      DeviceRecord& record = comp->record(module, static_cast<int>(index));
      for (std::size_t b = 0; b < record.size(); ++b) {
        // Module 2, record 1 gets bytes 35, 36, 37 and so on. Sums above 255 keep only their low
        // byte.
        record[b] = static_cast<std::uint8_t>(module * 16 + index * 3 + b);
      }
    }
  }
  std::vector<std::uint8_t> present;
  const auto presentMask = input.ConsumeIntegral<std::uint16_t>();
  for (std::uint8_t address = 0; address < kModuleCount; ++address) {
    // One bit per address: a mask of 5 puts modules 0 and 2 on the bus. The mask is drawn apart
    // from the program, so a module with records may be absent and never answer.
    if (presentMask & (1u << address)) present.push_back(address);
  }
  sim::SimFaults faults;
  faults.dropEvery = input.ConsumeIntegralInRange<std::uint32_t>(0, 6);
  faults.corruptEvery = input.ConsumeIntegralInRange<std::uint32_t>(0, 6);
  faults.duplicateEvery = input.ConsumeIntegralInRange<std::uint32_t>(0, 6);
  sim::SimBus bus(present, faults);

  ScriptedConverter converter;
  // Declared before the link and the commands, which hold on to it; being destroyed in reverse
  // order, they go first.
  Owner owner;
  owner.comp = comp;
  owner.converter = &converter;
  link::Link link(converter, owner);
  // Has to precede connect and every command, since a write checks the link through this pointer.
  converter.link = &link;
  link::DeviceCommands commands(link, *comp, owner);
  // Set before connecting, so that no answer can arrive without a handler.
  link.setAnswerHandler(&commands);
  link.connect({});

  // Each step uses up input, so the loop ends by itself; the limit bounds the time one long input
  // can take.
  for (int steps = 0; steps < 4000 && input.remaining_bytes() > 0; ++steps) {
    switch (input.ConsumeEnum<Step>()) {
      case Step::RawBytes: {
        // Up to 40 bytes, fewer when the input runs out. They join the end of the queue, so they
        // may land between genuine answers.
        const auto bytes = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 40));
        converter.incoming.insert(converter.incoming.end(), bytes.begin(), bytes.end());
        break;
      }
      case Step::Poll:
        // A tick is delivered only while its timer runs, as with a real timer; the two ticks below
        // follow the same rule.
        if (owner.pollTimer) link.poll();
        break;
      case Step::SupervisionTick:
        if (owner.supervisionTimer) link.timeoutTick();
        break;
      case Step::SettleTick:
        if (owner.settleTimer) commands.settleTick();
        break;
      case Step::StartProgramming:
        // Forgotten before the start, because the start itself may already write frames that must
        // be noted.
        converter.forgetDownload();
        // Raised before the call, so that a download which ends inside it still finds the flag
        // set.
        owner.downloadRunning = true;  // a running download restarts without an end
        commands.startProgramming("15.12.2026", "12:00:00");
        break;
      case Step::ScanBus:
        // A scan can begin only over a connected link; with the link down the flag keeps its
        // value, so no end is expected for a scan that did not start.
        owner.scanRunning = link.isConnected() || owner.scanRunning;
        commands.scanBus();
        break;
      case Step::GroupCommand:
        switch (input.ConsumeIntegralInRange(0, 2)) {
          case 0:
            commands.runPrograms();
            break;
          case 1:
            commands.pausePrograms();
            break;
          default:
            commands.stopPrograms();
            break;
        }
        break;
      case Step::Move: {
        const std::string step = input.ConsumeRandomLengthString(12);
        // Drawn independently of the text, so a step such as "1,5" also meets the separator that
        // does not fit it.
        const std::string separator = input.ConsumeBool() ? "," : ".";
        if (input.ConsumeBool()) {
          commands.moveLeft(step, separator);
        } else {
          commands.moveRight(step, separator);
        }
        break;
      }
      case Step::GoHome:
        commands.goHome();
        break;
      case Step::ChangeAddress:
        // Both bytes cover 0 to 255, so addresses outside the module range and a change to the
        // same address occur.
        commands.changeAddress(input.ConsumeIntegral<std::uint8_t>(),
                               input.ConsumeIntegral<std::uint8_t>());
        break;
      case Step::FailWrites:
        // Replaces what is left of an earlier draw; 0 ends the failures.
        converter.failingWrites = input.ConsumeIntegralInRange(0, 2);
        break;
      case Step::FailStatusQueries:
        converter.failingStatusQueries = input.ConsumeIntegralInRange(0, 12);
        break;
      case Step::Disconnect:
        link.disconnectCommand();
        break;
      case Step::Connect:
        // Stays in force until the next Connect step draws it again.
        converter.openFails = input.ConsumeBool();
        link.connectCommand({});
        break;
      case Step::Select: {
        const auto mask = input.ConsumeIntegral<std::uint16_t>();
        for (int module = 0; module < kModuleCount; ++module) {
          // Sets the boxes directly, as a user would, at any moment, even during a download or
          // scan.
          owner.selected[static_cast<std::size_t>(module)] = (mask >> module) & 1u;
        }
        break;
      }
      case Step::BusDelivers:
        // Delivers the frames in the order written, byte by byte. Answers only join the incoming
        // queue; the link sees them at a later poll.
        for (const Bytes& frame : converter.wire) {
          sim::SimOutput out;
          for (const std::uint8_t byte : frame) bus.receive(byte, out);
          for (const Bytes& answer : out.answers) {
            converter.incoming.insert(converter.incoming.end(), answer.begin(), answer.end());
          }
        }
        // Each frame reaches the bus once; until this step is drawn, frames pile up on the wire.
        converter.wire.clear();
        break;
      case Step::AnswerKeptFrame: {
        // Answers the frame the link is holding without going through the bus and its faults,
        // which lets a download get further. With no frame kept, nothing is queued.
        const auto kept = link.keptFrame();
        const Bytes answer = answerTo(Bytes(kept.begin(), kept.end()), input);
        converter.incoming.insert(converter.incoming.end(), answer.begin(), answer.end());
        break;
      }
      case Step::ModuleMessage: {
        const auto text = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 8));
        // A message nobody asked for, from any address, with up to 8 bytes of arbitrary text.
        const Bytes frame =
            link::composeFrame(input.ConsumeIntegral<std::uint8_t>(),
                               static_cast<std::uint8_t>(link::Answer::Message), text);
        converter.incoming.insert(converter.incoming.end(), frame.begin(), frame.end());
        break;
      }
    }

    // Checked after every step, so a failure points at the step that caused it.
    require(owner.pollTimer == link.isPolling(), "the owner's poll timer follows the link");
    require(owner.supervisionTimer == link.isSupervising(), "the supervision timer follows");
    require(link.isConnected() || !link.isPolling(), "no polling while the link is down");
    require(owner.downloadRunning == commands.isProgramming(),
            "a download runs from its start until its one end");
    // Covers only a link that is down with an error status; one that is down with an OK status is
    // not held to this rule.
    if (!link.isConnected() && link.state().status != link::kStatusOk) {
      require(!commands.isProgramming() && !commands.isScanning(),
              "a lost link leaves no download or scan waiting");
    }
  }
  return 0;
}
