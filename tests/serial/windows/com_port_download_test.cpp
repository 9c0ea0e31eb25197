// The Win32 COM port driver under the link and the device commands, driven by an owner loop of
// plain C++, against the simulated modules of a Linux `qx simulate` that wine shows as a COM
// port (com_port_test.sh sets it up and names it in QX_TEST_COM_PORT).

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compiler/Model.h"
#include "link/DeviceCommands.h"
#include "link/Link.h"
#include "listings/CompileCommand.h"
#include "serial/windows/ComPortDriver.h"
#include "sim/ModuleDump.h"
#include "tests/support/TempFolder.h"

namespace qx::serial {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Only a failure waits this long.
constexpr auto kEventLimit = 30s;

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
// Must list exactly the modules kThreeModules writes to, since this list both selects the modules
// to program and names the dumps compared afterwards.
const std::vector<std::uint8_t> kProgrammed = {0, 3, 12};

// An unset variable and an empty one both come back as "", so callers need only test for
// emptiness.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The link and the device commands on one thread, as an event loop would run them: the
// driver's attention hook wakes the loop, which polls; the timers are deadlines of the loop.
class ComPortHost final : public link::LinkView, public link::DeviceView {
 public:
  // The initialiser order follows the member declarations at the end of the class: the driver
  // first, then the link over it, then the commands over the link.
  ComPortHost(const std::string& port, CompiledProgram& program)
      : driver(port, hooks()), link(driver, *this), commands(link, program, *this) {
    // Set in the body because commands is constructed after link and cannot be passed to the
    // link's constructor.
    link.setAnswerHandler(&commands);
  }
  // Members are destroyed in reverse order, commands before link, so the handler is cleared first
  // and the link never holds a pointer to a destroyed object.
  ~ComPortHost() override { link.setAnswerHandler(nullptr); }

  // Reads the link's state right after the command, without running the loop in between.
  bool connect(std::uint32_t baud) {
    link.connectCommand({link::ConnectionType::Rs, baud});
    return link.isConnected();
  }
  // Gives the outcome reported through programmingFinished, or nullopt when kEventLimit passes
  // first.
  std::optional<link::ProgrammingOutcome> download(const std::vector<std::uint8_t>& modules) {
    selected.fill(false);
    for (const std::uint8_t module : modules) selected[module] = true;
    // Cleared before the start, so an outcome reported from inside startProgramming is kept and
    // one from an earlier round is not mistaken for this one.
    outcome.reset();
    commands.startProgramming("today", "now");
    runUntil([this] { return outcome.has_value(); });
    return outcome;
  }

  // The limit covers the whole call, not each wait. done() is tested before each wait, so a
  // condition that already holds returns true at once.
  bool runUntil(const std::function<bool()>& done) {
    const Clock::time_point giveUp = Clock::now() + kEventLimit;
    while (!done()) {
      Clock::time_point next = giveUp;
      // Sleeps until the earliest deadline: with timers due in 5 ms and 200 ms and the limit 30 s
      // away, the wait ends after 5 ms unless the driver signals sooner.
      for (const auto& due : {m_quietDue, m_supervisionDue, m_settleDue}) {
        if (due) next = std::min(next, *due);
      }
      bool attention = false;
      {
        // The predicate catches a signal that came before the wait began. The block ends the lock
        // before link.poll(), so the driver's hook can take the mutex while the loop works.
        std::unique_lock lock(m_mutex);
        m_signal.wait_until(lock, next, [this] { return m_attention; });
        // Clearing the flag together with reading it merges several signals into one poll, while a
        // signal during that poll causes another pass.
        attention = std::exchange(m_attention, false);
      }
      const Clock::time_point now = Clock::now();
      if (now >= giveUp) return false;
      if (attention) link.poll();
      if (m_quietDue && now >= *m_quietDue) {
        // A one-shot timer, cleared before the call so that a new window started inside
        // quietTimeout is not erased.
        m_quietDue.reset();
        link.quietTimeout();
      }
      // The deadline moves on from its old value, not from now, so a late loop catches up one tick
      // per pass. It moves before the call because timeoutTick may stop the timer, leaving no
      // value to add to.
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

  void showStatus(link::StatusField, std::string_view) override {}
  // Starting a running timer again begins a full interval anew; stopping drops a tick that is due
  // but not yet delivered.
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
  // Uses the same steady clock as the deadlines, so changes to the system time do not disturb it.
  std::optional<std::chrono::microseconds> clock() const override {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
  }
  void appendPreviewLine(const link::PreviewLine&) override {}
  void appendMessageLine(std::string_view) override {}
  void appendReportLine(std::string_view text) override { report.emplace_back(text); }
  // Needs a line from appendReportLine first, as back() on an empty vector is undefined.
  void replaceLastReportLine(std::string_view text) override { report.back() = std::string(text); }
  // at() throws for a module number outside the array instead of reading past it.
  bool isModuleSelected(int module) const override { return selected.at(module); }
  void programmingFinished(link::ProgrammingOutcome finished, std::uint8_t) override {
    outcome = finished;
  }

  std::array<bool, kModuleCount> selected{};
  std::optional<link::ProgrammingOutcome> outcome;
  std::vector<std::string> report;

 private:
  // The hook captures this, so the host must stay at its address; its mutex already makes it
  // impossible to copy or move.
  ComPortHooks hooks() {
    ComPortHooks hooks;
    hooks.attention = [this] {
      {
        // Setting the flag under the mutex closes the gap between the loop's test of it and its
        // sleep, where a bare notify would be lost.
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
  // Declared after the mutex, signal and deadlines, so these exist before the driver can call the
  // hook and outlive it on destruction.
  ComPortDriver driver;
  link::Link link;
  link::DeviceCommands commands;
};

CompiledProgram compiled(const char* text) {
  CompiledProgram program;
  listings::runCompileCommand(program, text, listings::CompileCommandOptions{});
  // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns one.
  EXPECT_EQ(program.errorCount, 0u);
  return program;
}

// Joins the module's records in order with nothing between them, the form in which the dump file
// is compared.
std::string recordsOf(const CompiledProgram& program, int module) {
  std::string records;
  for (std::uint32_t i = 0; i < program.moduleRecordCount[module]; ++i) {
    const DeviceRecord& record = program.record(module, static_cast<int>(i));
    records.append(record.begin(), record.end());
  }
  return records;
}

class ComPort : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so the tests can rely on both strings
  // being non-empty.
  void SetUp() override {
    m_port = environment("QX_TEST_COM_PORT");
    m_dumps = environment("QX_TEST_DUMP_DIR");
    if (m_port.empty() || m_dumps.empty()) {
      GTEST_SKIP() << "QX_TEST_COM_PORT and QX_TEST_DUMP_DIR unset: run through com_port_test.sh";
    }
  }
  std::string m_port;
  std::string m_dumps;
};

TEST_F(ComPort, countsTheNamedPortAndNamesWhyAnAbsentOneDoesNotOpen) {
  EXPECT_EQ(ComPortDriver(m_port).deviceCount(), 1u);
  ComPortDriver absent("COM97");
  EXPECT_EQ(absent.deviceCount(), 0u);
  EXPECT_EQ(absent.openByDescription("USB <-> Serial Cable"), link::kStatusDeviceNotFound);
  // rfind with position 0 can match only at the start, so 0 means the text begins with the port's
  // name.
  EXPECT_EQ(absent.openProblem().rfind("COM97: ", 0), 0u) << absent.openProblem();
  EXPECT_EQ(absent.close(), link::kStatusInvalidHandle);
}

// Twice over one driver: the port closes and opens again as Disconnect and Connect do.
TEST_F(ComPort, downloadReachesSuccessWithTheCompiledImages) {
  CompiledProgram program = compiled(kThreeModules);
  ComPortHost host(m_port, program);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(host.connect(115200)) << "round " << round;
    // A download that timed out gives nullopt, which compares unequal to Success and fails here
    // too.
    EXPECT_EQ(host.download(kProgrammed), link::ProgrammingOutcome::Success);
    ASSERT_FALSE(host.report.empty());
    EXPECT_EQ(host.report.back(), "Programming completed - SUCCESS");
    for (const std::uint8_t module : kProgrammed) {
      EXPECT_EQ(test::readBytes(sim::moduleDumpPath(m_dumps, module)), recordsOf(program, module))
          << "module " << int(module) << ", round " << round;
    }
    host.link.disconnectCommand();
    EXPECT_EQ(host.driver.close(), link::kStatusInvalidHandle) << "the link closed its driver";
    // Without this, the second round could pass on the dumps left by the first.
    for (const std::uint8_t module : kProgrammed) {
      std::filesystem::remove(sim::moduleDumpPath(m_dumps, module));
    }
  }
}

}  // namespace
}  // namespace qx::serial
