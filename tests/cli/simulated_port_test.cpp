// `--port sim:LIST`: the device verbs against modules simulated inside qx itself, no
// pseudo-terminal and no `qx simulate`.

#include <gtest/gtest.h>

#include "Processes.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

// Module 0 with a label and a jump, module 3 with a message: a header and records each.
const char* const kProgram =
    "#speed=120.5\n"
    "SetVmax(0,speed)\nLabel(0,A)\nSetXmove(0,10)\nWaitTime(0,100)\nJump(0,A)\n"
    "CfgDriver(3,16)\nSendMsg(3,HI)\nEnd(3)\n";

class SimulatedPort : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(program(), kProgram); }
  fs::path program() const { return m_dir.path() / "program.txt"; }

  TempDir m_dir;
};

// The report as it ends over a pseudo-terminal, at every rate the wire is paced at.
TEST_F(SimulatedPort, ProgramDownloadsToSuccess) {
  for (const char* baud : {"9600", "115200"}) {
    const Outcome run = runQx({"program", program().string(), "--port", "sim:0,3", "--baud", baud});
    ASSERT_EQ(run.exitCode, 0) << baud << run.out << run.err;
    const auto lines = splitLines(run.out);
    const auto start = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("Programming started: ");
    });
    ASSERT_NE(start, lines.end()) << run.out;
    EXPECT_EQ(std::vector<std::string>(start + 1, lines.end()),
              (std::vector<std::string>{std::string(69, '-'), "Programming devices:  0   [5/5]",
                                        "Programming devices:  3   [3/3]", std::string(69, '-'),
                                        "Programming completed - SUCCESS"}))
        << baud;
    EXPECT_EQ(run.err, "") << baud;
  }
}

TEST_F(SimulatedPort, VerbsAnswerAsTheModulesOfTheListDo) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* out;  // found in stdout
    const char* err;  // found in stderr
  };
  const std::vector<Case> cases = {
      {{"scan", "--port", "sim:3,15"}, 0, "Devices: 2 [0001000000000001]\n", ""},
      {{"program", program().string(), "--port=sim:0"}, 1, "", "Device 3 not corresponse"},
      {{"home", "3", "--port", "sim:3"}, 0, "X = 0.00\n", ""},
      {{"set-address", "2", "9", "--port", "sim:2"}, 0, "Device address 2 was changed to 9\n", ""},
      {{"scan", "--port", "sim:16"}, 2, "", "qx scan: --port sim:LIST takes addresses 0..15"},
      {{"scan", "--port", "sim:"}, 2, "", "qx scan: --port sim:LIST takes addresses 0..15"},
  };
  for (const Case& c : cases) {
    const Outcome run = runQx(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.front() << run.out << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace qx::test
