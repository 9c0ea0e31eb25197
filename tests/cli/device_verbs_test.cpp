#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>

#include "Processes.h"
#include "compiler/Compiler.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

// Two modules with a few records each, a label and a jump, so that a download needs a header
// and several records per module.
const char* const kProgram =
    "#speed=120.5\n"
    "SetVmax(0,speed)\nLabel(0,A)\nSetXmove(0,10)\nWaitTime(0,100)\nJump(0,A)\n"
    "CfgDriver(3,16)\nSendMsg(3,HI)\nEnd(3)\n";

// The records the compiler made for `module`, as the simulator dumps them.
std::string imageOf(const CompiledProgram& comp, int module) {
  std::string bytes;
  for (std::uint32_t r = 0; r < comp.moduleRecordCount[module]; ++r) {
    const auto& record = comp.record(module, static_cast<int>(r));
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  return bytes;
}

class DeviceVerbs : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(program(), kProgram);
    m_comp = std::make_unique<CompiledProgram>();
    CompileOptions options;
    compile(*m_comp, splitProgramText(kProgram), options);
    ASSERT_EQ(m_comp->errorCount, 0u);
  }

  fs::path program() const { return m_dir.path() / "program.txt"; }
  fs::path bus() const { return m_dir.path() / "bus"; }
  fs::path dump() const { return m_dir.path() / "dump"; }

  // Module 0 with so many records that a download interrupted once it has begun is in the middle,
  // however late the interruption comes.
  static constexpr int kLongProgramRecords = 1000;
  fs::path longProgram() const {
    std::string records;
    for (int i = 0; i < kLongProgramRecords; ++i) {
      records += "SetXmove(0," + std::to_string(i) + ")\n";
    }
    const fs::path path = m_dir.path() / "long.txt";
    writeFile(path, records);
    return path;
  }

  std::string expectedImage(int module) const { return imageOf(*m_comp, module); }

  Outcome qx(std::vector<std::string> arguments) {
    arguments.push_back("--port");
    arguments.push_back(bus().string());
    return runQx(arguments);
  }

  TempDir m_dir;
  std::unique_ptr<CompiledProgram> m_comp;
};

TEST_F(DeviceVerbs, ProgramDownloadsEveryModuleAndReportsSuccess) {
  Simulator simulator(bus(), {"--modules", "0,3", "--dump", dump().string()});
  ASSERT_TRUE(simulator.ready());
  const Outcome run = qx({"program", program().string()});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const auto lines = splitLines(run.out);
  const auto start = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("Programming started: ", 0) == 0;
  });
  ASSERT_NE(start, lines.end());
  EXPECT_EQ(std::vector<std::string>(start + 1, lines.end()),
            (std::vector<std::string>{std::string(69, '-'), "Programming devices:  0   [5/5]",
                                      "Programming devices:  3   [3/3]", std::string(69, '-'),
                                      "Programming completed - SUCCESS"}));
  EXPECT_EQ(readFile(dump() / "module-0.qxp"), expectedImage(0));
  EXPECT_EQ(readFile(dump() / "module-3.qxp"), expectedImage(3));
}

TEST_F(DeviceVerbs, ProgramRefusesCompileErrorsAndReportsEmptySelection) {
  Simulator simulator(bus(), {"--dump", dump().string()});
  ASSERT_TRUE(simulator.ready());
  writeFile(m_dir.path() / "bad.txt", "Stop(0)\nStop(99)\n");
  const Outcome bad = qx({"program", (m_dir.path() / "bad.txt").string(), "--trace"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.err.find("FF FF FF"), std::string::npos) << "a frame was sent";
  EXPECT_FALSE(fs::exists(dump() / "module-0.qxp"));

  const Outcome none = qx({"program", program().string(), "--modules", "5"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.out.find("Programming device:  5   [no commands to program]\n" +
                          std::string(69, '-') + "\nProgramming completed - ERROR\n"),
            std::string::npos)
      << none.out;
}

TEST_F(DeviceVerbs, SilentModuleFailsVisibly) {
  Simulator simulator(bus(), {"--modules", "0"});
  ASSERT_TRUE(simulator.ready());
  const Outcome run = qx({"program", program().string()});  // module 3 is absent
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Device 3 not corresponse"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("SUCCESS\n", run.out.find("Programming started")), std::string::npos);
}

TEST_F(DeviceVerbs, LinkAndUsageErrorsExitTwoAndSayWhy) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"program", program().string(), "--port", bus().string()}, "qx: cannot open '"},
      {{"scan", "--baud", "1234"}, "--baud takes 9600"},
      {{"scan", "--port", ""}, "qx scan: --port needs a device"},
      {{"monitor", "--port"}, "qx monitor: --port needs a device"},
      {{"home"}, "give the module address N"},
      {{"left", "1", "abc"}, "STEP is not a number"},
      // The steps of the editor's step box, either way.
      {{"left", "1", "1e9"},
       "qx left: STEP must be from 1 to 20 (or -20 to -1 to move the other way)\n"},
      {{"right", "1", "0.5"}, "STEP must be from 1 to 20"},
      {{"right", "1", "-20.5"}, "STEP must be from 1 to 20"},
      {{"monitor", "--modules", "0"}, "qx monitor: --modules names the modules --positions asks"},
      {{"set-address", "7", "7"}, "Addresses can not be equal"},
  };
  for (const Case& c : cases) {
    const Outcome run = runQx(c.arguments);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST_F(DeviceVerbs, StepTakesADotInEveryLocaleBesidesTheLocalesOwnSeparator) {
  Simulator simulator(bus(), {"--modules", "3"});
  ASSERT_TRUE(simulator.ready());
  struct Case {
    const char* locale;
    const char* step;
    int exitCode;
    const char* lastLine;  // the read-out uses the locale's separator
  };
  const Case cases[] = {
      {"pl_PL.UTF-8", "1,5", 0, "X = 1,50"},
      {"pl_PL.UTF-8", "1.5", 0, "X = 3,00"},
      {"de_DE.UTF-8", "-1.5", 0, "X = 1,50"},
      {"C", "1.5", 0, "X = 3.00"},
      {"C", "1,5", 2, nullptr},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.environment = {std::string("LC_ALL=") + c.locale};
    const Outcome run = runQx({"right", "3", c.step, "--port", bus().string()}, options);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.locale << ' ' << c.step << ": " << run.err;
    if (c.lastLine == nullptr) {
      EXPECT_NE(run.err.find("STEP is not a number"), std::string::npos) << run.err;
    } else {
      const auto lines = splitLines(run.out);
      ASSERT_FALSE(lines.empty()) << c.locale << ' ' << c.step;
      EXPECT_EQ(lines.back(), c.lastLine) << c.locale << ' ' << c.step;
    }
  }
}

TEST_F(DeviceVerbs, ScanMovesAndAddresses) {
  Simulator simulator(bus(), {"--modules", "3,15"});
  ASSERT_TRUE(simulator.ready());
  const Outcome scan = qx({"scan"});
  EXPECT_EQ(scan.exitCode, 0);
  EXPECT_EQ(scan.out, "Devices: 2 [0001000000000001]\n");

  const Outcome right = qx({"right", "3", "2"});
  EXPECT_EQ(right.exitCode, 0) << right.err;
  const auto positions = splitLines(right.out);
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back(), "X = 2.00");

  const Outcome home = qx({"home", "3"});
  EXPECT_EQ(home.exitCode, 0);
  EXPECT_EQ(splitLines(home.out).back(), "X = 0.00");

  const Outcome absent = qx({"home", "4"});
  EXPECT_EQ(absent.exitCode, 1);
  EXPECT_NE(absent.err.find("Device 4 not corresponse"), std::string::npos);

  const Outcome moved = qx({"set-address", "3", "5"});
  EXPECT_EQ(moved.exitCode, 0);
  EXPECT_EQ(moved.out, "Device address 3 was changed to 5\n");
  EXPECT_EQ(qx({"scan"}).out, "Devices: 2 [0000010000000001]\n");
}

TEST_F(DeviceVerbs, GroupCommandsGoToAddressTwentyWithTheMask) {
  Simulator simulator(bus(), {});
  ASSERT_TRUE(simulator.ready());
  const Outcome run = qx({"run", "--modules", "0,2", "--trace"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "FF FF FF 14 0A 03   05 00   03 23 \n");
  EXPECT_EQ(qx({"stop", "--trace"}).err, "FF FF FF 14 0A 05   FF FF   05 1E \n");
}

TEST_F(DeviceVerbs, MonitorPrintsModuleMessagesUntilInterrupted) {
  Simulator simulator(bus(), {"--modules", "4", "--message", "HI", "--message-every", "150"});
  ASSERT_TRUE(simulator.ready());
  Background monitor({"monitor", "--port", bus().string()});
  EXPECT_TRUE(monitor.waitFor([&] { return splitLines(monitor.out()).size() >= 3; }))
      << monitor.out() << monitor.err();
  monitor.signal(SIGINT);
  const Outcome run = monitor.finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const auto lines = splitLines(run.out);
  EXPECT_GE(lines.size(), 3u) << run.out;
  for (const auto& line : lines) EXPECT_EQ(line, "Message: HI  ");
}

// The position lines of a move: each one at least 0.10 from the one before, except the last,
// which is where the axis came to rest.
void expectVisibleSteps(const std::vector<std::string>& lines, const std::string& prefix,
                        const std::string& rest) {
  ASSERT_FALSE(lines.empty());
  std::vector<double> positions;
  for (const std::string& line : lines) {
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    positions.push_back(std::stod(line.substr(prefix.size())));
  }
  for (std::size_t i = 1; i + 1 < positions.size(); ++i) {
    EXPECT_GE(std::fabs(positions[i] - positions[i - 1]), 0.095)
        << lines[i - 1] << " then " << lines[i];
  }
  EXPECT_EQ(lines.back(), prefix + rest);
}

// A jog of 2 units at 2 units/s gets a report every few milliseconds; the read-out prints only
// those that moved visibly from the last one printed.
TEST_F(DeviceVerbs, MovePrintsAPositionOnlyWhenItMovedVisibly) {
  writeFile(program(), "SetVmax(3,2)\nMotorEnable(3)\nEnd(3)\n");
  Simulator simulator(bus(), {"--modules", "3"});
  ASSERT_TRUE(simulator.ready());
  ASSERT_EQ(qx({"program", program().string()}).exitCode, 0);
  ASSERT_EQ(qx({"run"}).exitCode, 0);
  const Outcome right = qx({"right", "3", "2"});
  EXPECT_EQ(right.exitCode, 0) << right.err;
  const auto lines = splitLines(right.out);
  expectVisibleSteps(lines, "X = ", "2.00");
  EXPECT_LE(lines.size(), 22u) << right.out;
}

// With stdout a terminal the read-out is one line, rewritten in place, ended once.
TEST_F(DeviceVerbs, OnATerminalTheReadOutIsOneLineRewrittenInPlace) {
  Simulator simulator(bus(), {"--modules", "3"});
  ASSERT_TRUE(simulator.ready());
  const Outcome right = runQxOnTerminal({"right", "3", "2", "--port", bus().string()});
  EXPECT_EQ(right.exitCode, 0) << right.err;
  EXPECT_EQ(right.out.rfind("X = 0.00", 0), 0u) << right.out;
  EXPECT_EQ(std::count(right.out.begin(), right.out.end(), '\n'), 1) << right.out;
  const std::size_t last = right.out.rfind("\r\033[K");
  ASSERT_NE(last, std::string::npos) << right.out;
  EXPECT_EQ(right.out.substr(last + 4), "X = 2.00\n");
}

// `qx simulate --inputs` gives the modules' programs and axes the stimulus file: module 3
// starts at 40, and module 0 finds input 1 on.
TEST_F(DeviceVerbs, SimulatorGivesItsModulesTheStimulusFile) {
  writeFile(program(), "WaitInput(0,1,on)\nSendMsg(0,IN)\nEnd(0)\n");
  const fs::path inputs = m_dir.path() / "inputs.txt";
  writeFile(inputs, "module 3 start 40\nat 0 module 0 input 1 on\n");
  Simulator simulator(bus(), {"--modules", "0,3", "--inputs", inputs.string()});
  ASSERT_TRUE(simulator.ready());
  const Outcome right = qx({"right", "3", "2"});
  EXPECT_EQ(right.exitCode, 0) << right.err;
  ASSERT_NE(right.out.rfind("X = "), std::string::npos);
  EXPECT_EQ(right.out.substr(right.out.rfind("X = ")), "X = 42.00\n");
  ASSERT_EQ(qx({"program", program().string()}).exitCode, 0);
  Background run({"run", "--modules", "0", "--watch", "--port", bus().string()});
  EXPECT_TRUE(run.waitFor([&] { return run.out().find("Message: IN  \n") != std::string::npos; }))
      << run.out() << run.err();
  run.signal(SIGINT);
  EXPECT_EQ(run.finish().exitCode, 0);
}

// Each verb given --watch does its command, then prints what the modules send until Ctrl+C.
TEST_F(DeviceVerbs, WatchingVerbsPrintWhatTheModulesSendUntilInterrupted) {
  Simulator simulator(bus(), {"--modules", "0", "--message", "HI", "--message-every", "100"});
  ASSERT_TRUE(simulator.ready());
  struct Case {
    std::vector<std::string> arguments;
    const char* rest;  // for a move, the read-out where the axis came to rest
  };
  const Case cases[] = {
      {{"run"}, nullptr},
      {{"pause"}, nullptr},
      {{"stop"}, nullptr},
      {{"home", "0"}, "X = 0.00\n"},
      {{"left", "0", "1"}, "X = -1.00\n"},
      {{"right", "0", "1"}, "X = 0.00\n"},
  };
  for (const Case& c : cases) {
    const std::string& name = c.arguments.front();
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--watch", "--port", bus().string()});
    Background verb(arguments);
    // A message after the command's own work: after the read-out of where a move came to rest.
    const auto watched = [&] {
      const std::string out = verb.out();
      const std::size_t done = c.rest == nullptr ? 0 : out.find(c.rest);
      return done != std::string::npos && out.find("Message: HI  \n", done) != std::string::npos;
    };
    EXPECT_TRUE(verb.waitFor(watched)) << name << ": " << verb.out() << verb.err();
    verb.signal(SIGINT);
    const Outcome run = verb.finish();
    EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
  }
}

// `qx monitor --positions` asks the modules of its list in turn every period: module 0 at rest
// is printed once, module 3's move whenever it moved visibly, and the absent module 4 is named
// once and asked no more.
TEST_F(DeviceVerbs, MonitorAsksTheModulesForTheirPositionsEveryPeriod) {
  writeFile(program(), "SetVmax(3,5)\nMotorEnable(3)\nSetXmove(3,10)\nEnd(3)\n");
  const fs::path inputs = m_dir.path() / "inputs.txt";
  writeFile(inputs, "module 0 start 7\nmodule 3 start 40\n");
  Simulator simulator(bus(), {"--modules", "0,3", "--inputs", inputs.string()});
  ASSERT_TRUE(simulator.ready());
  ASSERT_EQ(qx({"program", program().string()}).exitCode, 0);
  ASSERT_EQ(qx({"run", "--modules", "3"}).exitCode, 0);
  Background monitor(
      {"monitor", "--positions", "50ms", "--modules", "0,3,4", "--port", bus().string()});
  EXPECT_TRUE(monitor.waitFor([&] {
    return monitor.out().find("Module 3: X = 50.00\n") != std::string::npos;
  })) << monitor.out()
      << monitor.err();
  monitor.signal(SIGINT);
  const Outcome run = monitor.finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> module0, module3;
  for (const std::string& line : splitLines(run.out)) {
    (line.rfind("Module 0: ", 0) == 0 ? module0 : module3).push_back(line);
  }
  EXPECT_EQ(module0, std::vector<std::string>{"Module 0: X = 7.00"});
  expectVisibleSteps(module3, "Module 3: X = ", "50.00");
  EXPECT_EQ(run.err, "qx: Device 4 not corresponse\n");
}

// A module message ends the link's wait for an answer, so a position report lost after one
// brings neither a re-send nor a give-up: the polling goes on regardless.
TEST_F(DeviceVerbs, MonitorGoesOnWhenAReportIsLostAmongMessages) {
  writeFile(program(), "SetVmax(0,5)\nMotorEnable(0)\nSetXmove(0,5)\nEnd(0)\n");
  Simulator simulator(
      bus(), {"--modules", "0", "--drop-every", "2", "--message", "HI", "--message-every", "25"});
  ASSERT_TRUE(simulator.ready());
  ASSERT_EQ(qx({"program", program().string()}).exitCode, 0);
  ASSERT_EQ(qx({"run"}).exitCode, 0);
  Background monitor(
      {"monitor", "--positions", "50ms", "--modules", "0", "--port", bus().string()});
  EXPECT_TRUE(monitor.waitFor([&] {
    return monitor.out().find("Module 0: X = 5.00\n") != std::string::npos;
  })) << monitor.out()
      << monitor.err();
  monitor.signal(SIGINT);
  EXPECT_EQ(monitor.finish().exitCode, 0);
}

// A download followed by `qx run` sets the program going in the simulator, and its messages
// reach the host. Module 0 sends A until module 1's GO turns it to sending B; `qx stop` rewinds
// it, so that the next run sends A again. The port is one program's at a time: `qx monitor`
// listens between the other verbs.
TEST_F(DeviceVerbs, SimulatedModulesRunTheirPrograms) {
  writeFile(program(),
            "Label(0,A)\nSendMsg(0,A)\nWaitTime(0,50)\nJumpMsg(0,B,GO)\nJump(0,A)\n"
            "Label(0,B)\nSendMsg(0,B)\nWaitTime(0,50)\nJump(0,B)\n"
            "SendMsg(1,GO)\nEnd(1)\n");
  Simulator simulator(bus(), {"--modules", "0,1"});
  ASSERT_TRUE(simulator.ready());
  const Outcome download = qx({"program", program().string()});
  ASSERT_EQ(download.exitCode, 0) << download.out << download.err;
  // The first line `qx monitor` prints, listening until `line` has come.
  const auto monitorUntil = [&](const std::string& line) {
    Background monitor({"monitor", "--port", bus().string()});
    EXPECT_TRUE(monitor.waitFor([&] { return monitor.out().find(line) != std::string::npos; }))
        << line << ": " << monitor.out() << monitor.err();
    monitor.signal(SIGINT);
    const Outcome run = monitor.finish();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lines = splitLines(run.out);
    return lines.empty() ? std::string() : lines.front();
  };

  EXPECT_EQ(qx({"run", "--modules", "0"}).exitCode, 0);
  EXPECT_EQ(monitorUntil("Message: A   "), "Message: A   ");
  EXPECT_EQ(qx({"run", "--modules", "1"}).exitCode, 0);
  monitorUntil("Message: B   ");
  EXPECT_EQ(qx({"stop", "--modules", "0"}).exitCode, 0);
  EXPECT_EQ(qx({"run", "--modules", "0"}).exitCode, 0);
  EXPECT_EQ(monitorUntil("Message: A   "), "Message: A   ")
      << "the run went on where it was stopped";
}

// The device vanishes under a running verb (the simulator is killed, as a converter is pulled
// out): the verb ends at once with the loss, not after a time-out of its own.
TEST_F(DeviceVerbs, VanishedDeviceEndsEveryWaitingVerbWithTheLoss) {
  struct Case {
    const char* name;
    std::vector<std::string> simulator;
    std::vector<std::string> arguments;
    std::function<bool(const Background&)> running;  // the verb is in the middle of its work
  };
  const std::vector<Case> cases = {
      {"monitor",
       {"--modules", "4", "--message", "HI", "--message-every", "100"},
       {"monitor"},
       [](const Background& b) { return b.out().find("Message: HI") != std::string::npos; }},
      {"program",
       {"--modules", "0", "--answer-delay", "100"},
       {"program", longProgram().string()},
       [](const Background& b) {
         return b.out().find("Programming started") != std::string::npos;
       }},
      {"scan",
       {"--modules", "15"},
       {"scan", "--trace"},
       [](const Background& b) { return b.err().find("FF FF FF 00 08") != std::string::npos; }},
  };
  for (const Case& c : cases) {
    Simulator simulator(bus(), c.simulator);
    ASSERT_TRUE(simulator.ready()) << c.name;
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--port", bus().string()});
    Background verb(arguments);
    ASSERT_TRUE(verb.waitFor([&] { return c.running(verb); })) << c.name << verb.err();
    simulator.kill();
    const Outcome run = verb.finish();
    EXPECT_EQ(run.exitCode, 2) << c.name;
    EXPECT_NE(run.err.find("qx: The connection was terminated\n"), std::string::npos)
        << c.name << ": " << run.err;
    EXPECT_EQ(run.err.find("no answer from the bus"), std::string::npos) << c.name;
    EXPECT_EQ(run.out.find("Programming completed"), std::string::npos) << c.name;
    EXPECT_EQ(run.out.find("Devices:"), std::string::npos) << c.name;
    fs::remove(bus());  // the killed simulator's link
  }
}

TEST_F(DeviceVerbs, OutputThatCannotBeWrittenExitsTwoOnceTheWorkIsDone) {
  Simulator simulator(bus(), {"--modules", "0,3", "--dump", dump().string(), "--message", "HI",
                              "--message-every", "100"});
  ASSERT_TRUE(simulator.ready());
  RunOptions full;
  full.stdoutPath = "/dev/full";
  // The download still runs to its end: only its report is lost.
  const Outcome program =
      runQx({"program", this->program().string(), "--port", bus().string()}, full);
  EXPECT_EQ(program.exitCode, 2);
  EXPECT_EQ(program.err, "qx: cannot write to stdout: No space left on device\n");
  EXPECT_EQ(readFile(dump() / "module-0.qxp"), expectedImage(0));
  EXPECT_EQ(readFile(dump() / "module-3.qxp"), expectedImage(3));
  // Printing is all monitor does: it ends at the first message it cannot write.
  const Outcome monitor = runQx({"monitor", "--port", bus().string()}, full);
  EXPECT_EQ(monitor.exitCode, 2);
  EXPECT_EQ(monitor.err, "qx: cannot write to stdout: No space left on device\n");
}

TEST_F(DeviceVerbs, InterruptedDownloadSaysWhereItStopped) {
  Simulator simulator(bus(), {"--modules", "0", "--answer-delay", "50"});
  ASSERT_TRUE(simulator.ready());
  Background download({"program", longProgram().string(), "--port", bus().string()});
  ASSERT_TRUE(download.waitFor(
      [&] { return download.out().find("Programming started") != std::string::npos; }));
  download.signal(SIGINT);
  const Outcome run = download.finish();
  EXPECT_EQ(run.exitCode, 130) << run.err;
  const std::regex where("qx: interrupted: the download stopped at module 0 with ([0-9]+) of " +
                         std::to_string(kLongProgramRecords) + " records confirmed\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(run.err, match, where)) << run.err;
  EXPECT_LT(std::stoi(match[1]), kLongProgramRecords);
  EXPECT_EQ(run.out.find("Programming completed"), std::string::npos);
}

// A module that sends messages as fast as the wire carries them shares it with the answers of
// every module: the download gets its turn between messages and ends with the right images.
TEST_F(DeviceVerbs, DownloadGetsThroughMessagesAsFastAsTheWireCarriesThem) {
  const std::string threeModules =
      std::string(kProgram) + "SetVmax(5,10)\nWaitTime(5,20)\nEnd(5)\n";
  writeFile(program(), threeModules);
  CompiledProgram comp;
  CompileOptions compileOptions;
  compile(comp, splitProgramText(threeModules), compileOptions);
  ASSERT_EQ(comp.errorCount, 0u);
  Simulator simulator(bus(), {"--modules", "0,3,5", "--dump", dump().string(), "--baud", "9600",
                              "--message", "HI", "--message-every", "1"});
  ASSERT_TRUE(simulator.ready());
  const Outcome run = qx({"program", program().string(), "--baud", "9600"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Programming completed - SUCCESS"), std::string::npos) << run.out;
  for (const int module : {0, 3, 5}) {
    EXPECT_EQ(readFile(dump() / ("module-" + std::to_string(module) + ".qxp")),
              imageOf(comp, module))
        << "module " << module;
  }
}

// Late, lost, corrupt and duplicated answers and module messages, at the slowest, a middle and
// the fastest rate: a download either ends in SUCCESS with every module holding exactly its
// records when qx exits, or fails visibly.
struct FaultCase {
  std::uint32_t baud;
  const char* delay;
  std::vector<std::string> faults;
  bool mustSucceed;  // a sound download gets through these faults
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.baud << " baud, delay " << c.delay;
  for (const auto& fault : c.faults) *out << ' ' << fault;
}

std::vector<FaultCase> faultMatrix() {
  struct Row {
    const char* delay;
    std::vector<std::string> faults;
    bool mustSucceed;
  };
  const std::vector<std::string> messages = {"--message", "HI", "--message-every", "40"};
  // The program needs ten answers: header, five records, header, three records.
  const std::vector<Row> rows = {
      // The next-to-last answer comes twice: the repeat must not confirm the last record.
      {"0", {"--duplicate-every", "3"}, true},
      {"0", {"--duplicate-every", "2"}, true},
      {"0", {"--drop-every", "3"}, true},
      {"0", {"--corrupt-every", "3"}, true},
      // Module 3's header answer comes twice and its first record's answer is lost; then a
      // message before each lost answer: neither may cost the re-send.
      {"0", {"--duplicate-every", "7", "--drop-every", "8"}, true},
      {"0", {"--message", "HI", "--message-every", "50", "--drop-every", "3"}, true},
      {"0", {"--duplicate-every", "3", "--drop-every", "4", "--corrupt-every", "5"}, true},
      {"150", {"--duplicate-every", "2", "--drop-every", "3"}, true},
      // Every frame written three times, its answers later than two ticks: nothing tells the
      // download how fast this bus is, so every re-sent frame settles a tick per write.
      {"250", {"--duplicate-every", "2", "--drop-every", "3"}, false},
      {"300", {"--duplicate-every", "2", "--message", "HI", "--message-every", "40"}, true},
      // Late and lost together: the answer to a re-send may come after the give-up.
      {"300", {"--duplicate-every", "3", "--drop-every", "4", "--corrupt-every", "5"}, false},
  };
  std::vector<FaultCase> cases;
  for (const std::uint32_t baud : {9600u, 19200u, 115200u}) {
    for (const Row& row : rows) cases.push_back({baud, row.delay, row.faults, row.mustSucceed});
  }
  // Everything at once.
  for (const std::uint32_t baud : {9600u, 115200u}) {
    std::vector<std::string> all = {"--duplicate-every", "3", "--drop-every", "4",
                                    "--corrupt-every",   "5"};
    all.insert(all.end(), messages.begin(), messages.end());
    cases.push_back({baud, "0", all, true});
  }
  return cases;
}

class DownloadFaults : public DeviceVerbs, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DownloadFaults, NeverSuccessWithAWrongImage) {
  const FaultCase& c = GetParam();
  const std::string baud = std::to_string(c.baud);
  std::vector<std::string> options = {"--modules",      "0,3",   "--dump", dump().string(),
                                      "--answer-delay", c.delay, "--baud", baud};
  options.insert(options.end(), c.faults.begin(), c.faults.end());
  Simulator simulator(bus(), options);
  ASSERT_TRUE(simulator.ready());
  const Outcome run = qx({"program", program().string(), "--baud", baud});
  // Read at once: a download that claimed success too early has not reached the module yet.
  const std::string image0 = readFile(dump() / "module-0.qxp");
  const std::string image3 = readFile(dump() / "module-3.qxp");
  if (run.exitCode == 0) {
    EXPECT_NE(run.out.find("Programming completed - SUCCESS"), std::string::npos);
    EXPECT_EQ(image0, expectedImage(0));
    EXPECT_EQ(image3, expectedImage(3));
  } else {
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("not corresponse"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Programming completed - SUCCESS"), std::string::npos);
  }
  if (c.mustSucceed) {
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, DownloadFaults, ::testing::ValuesIn(faultMatrix()));

}  // namespace
}  // namespace qx::test
