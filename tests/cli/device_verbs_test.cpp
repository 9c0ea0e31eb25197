#include <gtest/gtest.h>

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

  // The records the compiler made for `module`, as the simulator dumps them.
  std::string expectedImage(int module) const {
    std::string bytes;
    for (std::uint32_t r = 0; r < m_comp->moduleRecordCount[module]; ++r) {
      const auto& record = m_comp->record(module, static_cast<int>(r));
      bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    return bytes;
  }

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

TEST_F(DeviceVerbs, LinkAndUsageErrorsExitTwo) {
  EXPECT_EQ(qx({"program", program().string()}).exitCode, 2);  // nothing behind the port
  EXPECT_EQ(runQx({"scan", "--baud", "1234"}).exitCode, 2);
  EXPECT_EQ(runQx({"home"}).exitCode, 2);
  EXPECT_EQ(runQx({"left", "1", "abc"}).exitCode, 2);
  const Outcome equal = runQx({"set-address", "7", "7"});
  EXPECT_EQ(equal.exitCode, 2);
  EXPECT_NE(equal.err.find("Addresses can not be equal"), std::string::npos);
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
  const Outcome monitor = runQx({"monitor", "--port", bus().string()}, 1000);
  EXPECT_EQ(monitor.exitCode, 0) << monitor.err;
  const auto lines = splitLines(monitor.out);
  EXPECT_GE(lines.size(), 3u) << monitor.out;
  for (const auto& line : lines) EXPECT_EQ(line, "Message: HI  ");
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
