// The simulated modules of this process under the link engine and the device commands, driven
// by an owner loop of plain C++ as any shell could drive them: downloads to SUCCESS with the
// compiled images, the fault options, a disconnect while bytes are on the wire, modules that
// end under the link, and a driver destroyed while its thread works.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compiler/Model.h"
#include "link/DeviceCommands.h"
#include "link/Frame.h"
#include "link/Link.h"
#include "listings/CompileCommand.h"
#include "sim/InProcessDriver.h"
#include "sim/ModuleDump.h"
#include "tests/support/TempFolder.h"

namespace qx::sim {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Only a failure waits this long; a busy machine never does.
constexpr auto kEventLimit = 20s;

// Modules 0 (five records), 3 (one record) and 12 (four records).
constexpr const char* kThreeModules =
    "SetVmax(0,10.5)\n"
    "WaitTime(0,20)\n"
    "SetXmove(0,-30)\n"
    "SetOut(0,1,on)\n"
    "IncVal(0,mem_1)\n"
    "SetVmax(3,2.5)\n"
    "SetVal(12,mem_3,7)\n"
    "SetOut(12,1,on)\n"
    "WaitTime(12,5)\n"
    "SetXmove(12,100)\n";
// Three headers and ten records.
constexpr std::uint32_t kCleanDownloadFrames = 13;
const std::vector<std::uint8_t> kProgrammed = {0, 3, 12};

// The link, the device commands and the simulated modules on one thread, as an event loop
// would run them: the driver's attention hook wakes the loop, which polls; the supervision,
// settle and quiet timers are deadlines of the loop.
class PlainHost final : public link::LinkView, public link::DeviceView {
 public:
  PlainHost(const SimulatorOptions& options, CompiledProgram& program)
      : driver(options, hooks()), link(driver, *this), commands(link, program, *this) {
    link.setAnswerHandler(&commands);
  }
  ~PlainHost() override { link.setAnswerHandler(nullptr); }

  bool connect(std::uint32_t baud) {
    link.connectCommand({link::ConnectionType::Rs, baud});
    return link.isConnected();
  }
  void select(const std::vector<std::uint8_t>& modules) {
    selected.fill(false);
    for (const std::uint8_t module : modules) selected[module] = true;
  }
  std::optional<link::ProgrammingOutcome> download() {
    outcome.reset();
    commands.startProgramming("today", "now");
    runUntil([this] { return outcome.has_value(); });
    return outcome;
  }

  // Runs the loop until `done`; false when the limit passed first.
  bool runUntil(const std::function<bool()>& done) {
    const Clock::time_point giveUp = Clock::now() + kEventLimit;
    while (!done()) {
      Clock::time_point next = giveUp;
      for (const auto& due : {m_quietDue, m_supervisionDue, m_settleDue}) {
        if (due) next = std::min(next, *due);
      }
      bool attention = false;
      {
        std::unique_lock lock(m_mutex);
        m_signal.wait_until(lock, next, [this] { return m_attention; });
        attention = std::exchange(m_attention, false);
      }
      const Clock::time_point now = Clock::now();
      if (now >= giveUp) return false;
      if (attention) link.poll();
      if (m_quietDue && now >= *m_quietDue) {
        m_quietDue.reset();
        link.quietTimeout();
      }
      if (m_supervisionDue && now >= *m_supervisionDue) {
        *m_supervisionDue += std::chrono::milliseconds(link::kSupervisionIntervalMs);
        link.timeoutTick();
      }
      if (m_settleDue && now >= *m_settleDue) {
        *m_settleDue += std::chrono::milliseconds(link::kSettleTimerIntervalMs);
        commands.settleTick();
      }
    }
    return true;
  }

  // LinkView and DeviceView.
  void showStatus(link::StatusField field, std::string_view text) override {
    if (field == link::StatusField::Message) messagePanel = std::string(text);
  }
  void setSupervisionTimerRunning(bool running) override {
    m_supervisionDue =
        running
            ? std::optional(Clock::now() + std::chrono::milliseconds(link::kSupervisionIntervalMs))
            : std::nullopt;
  }
  void setSettleTimerRunning(bool running) override {
    m_settleDue =
        running
            ? std::optional(Clock::now() + std::chrono::milliseconds(link::kSettleTimerIntervalMs))
            : std::nullopt;
  }
  void startQuietTimer(std::chrono::microseconds window) override {
    m_quietDue = Clock::now() + window;
  }
  void stopQuietTimer() override { m_quietDue.reset(); }
  std::optional<std::chrono::microseconds> clock() const override {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
  }
  void appendPreviewLine(const link::PreviewLine& line) override {
    previewLines.push_back(line.text);
  }
  void appendMessageLine(std::string_view text) override { messageLines.emplace_back(text); }
  void appendReportLine(std::string_view text) override { report.emplace_back(text); }
  void replaceLastReportLine(std::string_view text) override { report.back() = std::string(text); }
  bool isModuleSelected(int module) const override { return selected.at(module); }
  void programmingFinished(link::ProgrammingOutcome finished, std::uint8_t) override {
    outcome = finished;
  }

  std::array<bool, kModuleCount> selected{};
  std::optional<link::ProgrammingOutcome> outcome;
  std::string messagePanel;
  std::vector<std::string> previewLines;
  std::vector<std::string> messageLines;
  std::vector<std::string> report;

 private:
  InProcessHooks hooks() {
    InProcessHooks hooks;
    hooks.attention = [this] {
      {
        const std::lock_guard lock(m_mutex);
        m_attention = true;
      }
      m_signal.notify_one();
    };
    return hooks;
  }

  std::mutex m_mutex;
  std::condition_variable m_signal;
  bool m_attention = false;
  std::optional<Clock::time_point> m_quietDue;
  std::optional<Clock::time_point> m_supervisionDue;
  std::optional<Clock::time_point> m_settleDue;

 public:
  InProcessDriver driver;
  link::Link link;
  link::DeviceCommands commands;
};

CompiledProgram compiled(const char* text) {
  CompiledProgram program;
  const listings::CompileCommandResult result =
      listings::runCompileCommand(program, text, listings::CompileCommandOptions{});
  EXPECT_EQ(program.errorCount, 0u);
  return program;
}

std::string recordsOf(const CompiledProgram& program, int module) {
  std::string records;
  for (std::uint32_t i = 0; i < program.moduleRecordCount[module]; ++i) {
    const DeviceRecord& record = program.record(module, static_cast<int>(i));
    records.append(record.begin(), record.end());
  }
  return records;
}

void expectDumpsEqualCompiled(const std::string& directory, const CompiledProgram& program) {
  for (const std::uint8_t module : kProgrammed) {
    EXPECT_EQ(test::readBytes(moduleDumpPath(directory, module)), recordsOf(program, module))
        << "module " << int(module);
  }
}

int timeoutNotes(const PlainHost& host) {
  return static_cast<int>(
      std::count_if(host.previewLines.begin(), host.previewLines.end(),
                    [](const std::string& line) { return line.starts_with("Timeout"); }));
}

// The wire's pacing at every rate the modules speak, and with none.
class DownloadInProcess : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(DownloadInProcess, reachesSuccessWithTheCompiledImages) {
  test::TempFolder folder;
  CompiledProgram program = compiled(kThreeModules);
  SimulatorOptions options;
  options.modules = {0, 3, 5, 12};
  options.baud = GetParam();
  options.dumpDirectory = folder.path().string();
  PlainHost host(options, program);
  ASSERT_TRUE(host.connect(GetParam() == 0 ? 115200 : GetParam()));
  host.select(kProgrammed);

  EXPECT_EQ(host.download(), link::ProgrammingOutcome::Success);
  ASSERT_FALSE(host.report.empty());
  EXPECT_EQ(host.report.back(), "Programming completed - SUCCESS");
  expectDumpsEqualCompiled(options.dumpDirectory, program);
  EXPECT_EQ(host.link.state().txFrameCount, kCleanDownloadFrames);
  EXPECT_EQ(timeoutNotes(host), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, DownloadInProcess, ::testing::Values(0u, 9600u, 115200u));

struct FaultCase {
  const char* name;
  SimFaults faults;
  bool resends;  // lost or spoilt answers cost a re-send each
};

class FaultInProcess : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultInProcess, downloadStillSucceedsAndShowsTheFault) {
  test::TempFolder folder;
  CompiledProgram program = compiled(kThreeModules);
  SimulatorOptions options;
  options.modules = kProgrammed;
  options.baud = 115200;
  options.faults = GetParam().faults;
  options.dumpDirectory = folder.path().string();
  PlainHost host(options, program);
  ASSERT_TRUE(host.connect(115200));
  host.select(kProgrammed);

  EXPECT_EQ(host.download(), link::ProgrammingOutcome::Success);
  expectDumpsEqualCompiled(options.dumpDirectory, program);
  const link::LinkState& state = host.link.state();
  if (GetParam().resends) {
    EXPECT_GT(state.txFrameCount, kCleanDownloadFrames);
    EXPECT_GT(timeoutNotes(host), 0);
  } else {
    // Every answer came twice, and no frame went out again for it.
    EXPECT_EQ(state.txFrameCount, kCleanDownloadFrames);
    EXPECT_GT(state.rxFrameCount, state.txFrameCount);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultInProcess,
                         ::testing::Values(FaultCase{"drop", SimFaults{.dropEvery = 4}, true},
                                           FaultCase{"corrupt", SimFaults{.corruptEvery = 4}, true},
                                           FaultCase{"duplicate", SimFaults{.duplicateEvery = 1},
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A disconnect just after the header went out leaves it and its answer on the wire; the next
// connection's download is still answered frame by frame, to SUCCESS.
TEST(InProcessDriver, disconnectWhileBytesAreOnTheWire) {
  test::TempFolder folder;
  CompiledProgram program = compiled(kThreeModules);
  SimulatorOptions options;
  options.modules = kProgrammed;
  options.baud = 9600;
  options.dumpDirectory = folder.path().string();
  PlainHost host(options, program);
  ASSERT_TRUE(host.connect(9600));
  host.select(kProgrammed);

  host.commands.startProgramming("today", "now");
  host.link.disconnectCommand();
  EXPECT_EQ(host.outcome, link::ProgrammingOutcome::ConnectionLost);
  EXPECT_EQ(host.driver.close(), link::kStatusInvalidHandle) << "the link closed its driver";

  ASSERT_TRUE(host.connect(9600));
  EXPECT_EQ(host.download(), link::ProgrammingOutcome::Success);
  expectDumpsEqualCompiled(options.dumpDirectory, program);
}

// What the modules sent and the link has not read goes with the close.
TEST(InProcessDriver, closeDropsWhatWasNotRead) {
  SimulatorOptions options;
  options.modules = {4};
  InProcessDriver driver(options);
  ASSERT_EQ(driver.openByDescription("any"), link::kStatusOk);
  const auto scan = link::composeFrame(4, static_cast<std::uint8_t>(link::Command::ScanRequest));
  ASSERT_EQ(driver.write(scan.data(), scan.size()), link::kStatusOk);
  ASSERT_TRUE(driver.waitForBytes(Clock::now() + kEventLimit));
  std::uint32_t waiting = 0, pending = 0, events = 0;
  ASSERT_EQ(driver.getStatus(waiting, pending, events), link::kStatusOk);
  EXPECT_GT(waiting, 0u);

  EXPECT_EQ(driver.close(), link::kStatusOk);
  EXPECT_EQ(driver.getStatus(waiting, pending, events), link::kStatusInvalidHandle);
  ASSERT_EQ(driver.openByDescription("any"), link::kStatusOk);
  ASSERT_EQ(driver.getStatus(waiting, pending, events), link::kStatusOk);
  EXPECT_EQ(waiting, 0u);
}

// Modules that stop under a download take the link down as an unplugged converter does.
TEST(InProcessDriver, modulesThatEndTakeTheLinkDown) {
  CompiledProgram program = compiled(kThreeModules);
  SimulatorOptions options;
  options.modules = kProgrammed;
  options.baud = 9600;
  PlainHost host(options, program);
  ASSERT_TRUE(host.connect(9600));
  host.select(kProgrammed);
  host.commands.startProgramming("today", "now");
  ASSERT_TRUE(host.runUntil([&] { return host.commands.sequence().recordsSent >= 2; }));

  host.driver.end();
  ASSERT_TRUE(host.runUntil([&] { return host.outcome.has_value(); }));
  EXPECT_EQ(host.outcome, link::ProgrammingOutcome::ConnectionLost);
  EXPECT_FALSE(host.link.isConnected());
  EXPECT_EQ(host.messagePanel, "The connection was terminated");
  EXPECT_FALSE(host.driver.isRunning());
  EXPECT_FALSE(host.connect(9600));
}

// A failure inside ends the modules: it is reported, then the link is told, then the end.
TEST(InProcessDriver, failureIsReportedThenTheEnd) {
  std::mutex mutex;
  std::vector<std::string> heard;
  const auto hear = [&](std::string what) {
    const std::lock_guard lock(mutex);
    heard.push_back(std::move(what));
  };
  SimulatorOptions options;
  InProcessHooks hooks;
  hooks.attention = [&] { hear("attention"); };
  hooks.report = [&](const std::string& text) { hear("report " + text); };
  hooks.ended = [&] { hear("ended"); };
  InProcessDriver driver(options, hooks);
  ASSERT_EQ(driver.openByDescription("any"), link::kStatusOk);

  driver.endWithFailure("the wire broke");
  EXPECT_EQ(heard, (std::vector<std::string>{"report the wire broke", "attention", "ended"}));
  std::uint32_t waiting = 0, pending = 0, events = 0;
  EXPECT_EQ(driver.getStatus(waiting, pending, events), link::kStatusIoError);
  EXPECT_TRUE(driver.waitForBytes(Clock::now() + kEventLimit));
  EXPECT_EQ(driver.deviceCount(), 0u);
  EXPECT_EQ(driver.openByDescription("any"), link::kStatusDeviceNotFound);
  driver.end();  // already over: nothing more is heard
  EXPECT_EQ(heard.size(), 3u);
}

// A dump that cannot be written is reported; the modules go on answering.
TEST(InProcessDriver, dumpNotWrittenIsReported) {
  test::TempFolder folder;
  SimulatorOptions options;
  options.modules = {0};
  options.dumpDirectory = (folder.path() / "missing").string();
  std::mutex mutex;
  std::vector<std::string> reports;
  InProcessHooks hooks;
  hooks.report = [&](const std::string& text) {
    const std::lock_guard lock(mutex);
    reports.push_back(text);
  };
  InProcessDriver driver(options, hooks);
  ASSERT_EQ(driver.openByDescription("any"), link::kStatusOk);
  // A header of one record and the record: a whole download of module 0.
  const std::array<std::uint8_t, 4> one{1, 0, 0, 0};
  auto frames = link::composeFrame(0, static_cast<std::uint8_t>(link::Command::ProgramHeader), one);
  std::vector<std::uint8_t> record(4 + kRecordSize, 0);
  const auto recordFrame =
      link::composeFrame(0, static_cast<std::uint8_t>(link::Command::ProgramRecord), record);
  frames.insert(frames.end(), recordFrame.begin(), recordFrame.end());
  ASSERT_EQ(driver.write(frames.data(), frames.size()), link::kStatusOk);
  // Both answers: the dump was tried before the second left.
  std::size_t received = 0;
  const auto answers = 2 * link::composeFrame(0, 1).size();
  while (received < answers && driver.waitForBytes(Clock::now() + kEventLimit)) {
    std::uint8_t byte = 0;
    while (driver.readByte(byte) == link::kStatusOk) ++received;
  }
  ASSERT_EQ(received, answers);
  const std::lock_guard lock(mutex);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "cannot write " + moduleDumpPath(options.dumpDirectory, 0));
}

// Destroyed while its thread paces a module's messages and answers frames, and while hooks call
// back into it: the destructor returns, and no hook runs after it (a hook would reach the
// destroyed driver, which AddressSanitizer reports).
TEST(InProcessDriver, destroyedWhileTheThreadWorks) {
  for (int round = 0; round < 20; ++round) {
    SimulatorOptions options;
    options.modules = {0, 1};
    options.baud = 115200;
    options.message = "GO";
    options.messageEveryMs = 1;
    std::mutex mutex;
    std::condition_variable heard;
    int attentions = 0;
    InProcessDriver* self = nullptr;
    InProcessHooks hooks;
    hooks.attention = [&] {
      std::uint32_t waiting = 0, pending = 0, events = 0;
      static_cast<void>(self->getStatus(waiting, pending, events));
      const std::lock_guard lock(mutex);
      ++attentions;
      heard.notify_all();
    };
    auto driver = std::make_unique<InProcessDriver>(options, hooks);
    self = driver.get();
    ASSERT_EQ(driver->openByDescription("any"), link::kStatusOk);
    const auto scan = link::composeFrame(1, static_cast<std::uint8_t>(link::Command::ScanRequest));
    for (int i = 0; i < 5; ++i) ASSERT_EQ(driver->write(scan.data(), scan.size()), link::kStatusOk);
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(heard.wait_for(lock, kEventLimit, [&] { return attentions > 0; }));
    }
    driver.reset();
  }
}

}  // namespace
}  // namespace qx::sim
