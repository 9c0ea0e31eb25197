#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Processes.h"

namespace {

namespace fs = std::filesystem;
using namespace qx::test;

class CompileVerb : public ::testing::Test {
 protected:
  Outcome qx(const std::string& arguments) {
    std::vector<std::string> words;
    for (std::size_t start = 0; start <= arguments.size();) {
      const std::size_t end = std::min(arguments.find(' ', start), arguments.size());
      if (end > start) words.push_back(arguments.substr(start, end - start));
      start = end + 1;
    }
    return runQx(words);
  }

  fs::path program(const std::string& text) {
    writeFile(m_dir.path() / "program.txt", text);
    return m_dir.path() / "program.txt";
  }

  TempDir m_dir;
};

const std::string kDashes(69, '-');

TEST_F(CompileVerb, CleanProgramPrintsTheReportAndExitsZero) {
  const Outcome run = qx("compile " + program("Stop(0)\r\nStop(3)").string());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  const auto lines = splitLines(run.out);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0].rfind("Compilation started: ", 0), 0u);
  EXPECT_NE(lines[0].find(" at "), std::string::npos);
  const std::vector<std::string> rest(lines.begin() + 1, lines.end());
  EXPECT_EQ(rest,
            (std::vector<std::string>{
                kDashes, kDashes, "Compilation:", "    Program lines:         2",
                "    All commands :         2", "       Device 0:             1",
                "       Device 3:             1", "    Programmed modules: 2",
                "    Compilation errors:      0", kDashes, "Compilation completed - SUCCESS"}));
}

TEST_F(CompileVerb, ErrorsGoToStderrWithTheirLines) {
  const std::string path = program("Stop(0)\nSetVmax(0,2000)\nJump(0,NOPE)\n").string();
  const Outcome run = qx("compile " + path);
  EXPECT_EQ(run.exitCode, 1);
  const auto lines = splitLines(run.out);
  EXPECT_EQ(lines[2], "[Error - line: 2][57]  ");
  EXPECT_EQ(lines[3], "[Error - line: 0][54]  ");
  EXPECT_EQ(lines[6], "    Program lines:         4");  // the final line break gives a line
  EXPECT_EQ(lines.back(), "Compilation completed - ERROR");
  const auto diagnostics = splitLines(run.err);
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[0], path + ":2: error 57: value out of range");
  EXPECT_EQ(diagnostics[1], path + ":3: error 54: jump target \"NOPE\" not defined in the module");
}

TEST_F(CompileVerb, BadArgumentsAndUnreadableFilesExitTwoAndWriteNothing) {
  for (const std::string& arguments : std::vector<std::string>{
           "compile", "compile a b", "compile --bogus x", "compile x --build-dir",
           "compile " + (m_dir.path() / "missing.txt").string() + " --build-dir " +
               (m_dir.path() / "b").string(),
           "compile " + m_dir.path().string()}) {
    const Outcome run = qx(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments;
    EXPECT_EQ(run.out, "") << arguments;
    EXPECT_NE(run.err, "") << arguments;
  }
  EXPECT_FALSE(fs::exists(m_dir.path() / "b"));
  EXPECT_EQ(qx("frobnicate").exitCode, 2);
}

TEST_F(CompileVerb, HelpExplainsTheVerbs) {
  const Outcome overview = qx("--help");
  EXPECT_EQ(overview.exitCode, 0);
  EXPECT_NE(overview.out.find("compile"), std::string::npos);
  const Outcome verb = qx("compile --help");
  EXPECT_EQ(verb.exitCode, 0);
  EXPECT_NE(verb.out.find("--build-dir"), std::string::npos);
}

TEST_F(CompileVerb, BuildDirHoldsTheFourFiles) {
  const fs::path source = program("#speed=120.5\nSetVmax(1,speed)\nWaitMsg(1,GO)\nStop(12)");
  const fs::path build = m_dir.path() / "nested" / "build";
  const Outcome run = qx("compile " + source.string() + " --build-dir " + build.string());
  ASSERT_EQ(run.exitCode, 0) << run.err;

  EXPECT_EQ(readFile(build / "program_data.qxp"),
            std::string("\x01\x02\x00\x00\xF1\x42\x00\x00\x00\x00\x00"
                        "\x01\x14\x02\x47\x4F\x00\x00\x00\x00\x00\x00"
                        "\x0C\x0A\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                        33));

  const auto table = splitLines(readFile(build / "program.txt"), "\r\n\r");
  ASSERT_EQ(table.size(), 17u);
  EXPECT_EQ(table[1], "Compilation:      Program Table                       ");
  EXPECT_EQ(table[2].rfind("Start:         ", 0), 0u);
  EXPECT_NE(table[2].find(" o "), std::string::npos);
  EXPECT_EQ(table[3], "Source file:   " + fs::absolute(source).string());
  EXPECT_EQ(table[6], "Number of devices: 2");
  EXPECT_EQ(table[9], "Device: 1");
  EXPECT_EQ(table[10], "    01 02 00 00 F1 42 00 00 00 00 00 ");
  EXPECT_EQ(table[12], "");
  EXPECT_EQ(table[13], "Device: 12");
  EXPECT_EQ(table[16], std::string(53, '-'));

  // The first compilation of a run: listings begun before it show 0 devices.
  const auto parameters = splitLines(readFile(build / "paramerets.txt"), "\r\n\r");
  ASSERT_EQ(parameters.size(), 14u);
  EXPECT_EQ(parameters[6], "Number of devices: 0");
  EXPECT_EQ(parameters[9], "Parameter[1]:");
  EXPECT_EQ(parameters[12], "   Float:  120.500");
  const auto functions = splitLines(readFile(build / "functions.txt"), "\r\n\r");
  ASSERT_EQ(functions.size(), 9u + 3 * 15);
  EXPECT_EQ(functions[6], "Number of devices: 0");
  EXPECT_EQ(functions[9 + 2 * 15], "Function[3]:");
}

TEST_F(CompileVerb, EmptyFileAndHighBytesAndNoFinalBreak) {
  const Outcome empty = qx("compile " + program("").string());
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_NE(empty.out.find("    Program lines:         0"), std::string::npos);
  // Bytes of 128 and above vanish wherever they stand.
  const Outcome run = qx("compile " + program("St\xF3op(0)\xFF\r\nSet\xA0Vmax(0,1)").string());
  EXPECT_EQ(run.exitCode, 0) << run.out;
}

}  // namespace

namespace {

TEST_F(CompileVerb, PagesHoldTheEditorsPreviewTexts) {
  const fs::path pages = m_dir.path() / "pages";
  const Outcome run =
      qx("compile " + program("#v=2\r\nStop(1)\r\nWaitTime(1,v)\r\nEnd(1)\r\n").string() +
         " --pages " + pages.string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readFile(pages / "qx0.txt"), "");
  EXPECT_EQ(readFile(pages / "qx1.txt"), "Stop(1)\nWaitTime(1; 2)\nEnd(1)\n");
  EXPECT_EQ(readFile(pages / "variables.txt"), "# v = 2\n");
  for (int module = 2; module < 16; ++module) {
    EXPECT_TRUE(fs::exists(pages / ("qx" + std::to_string(module) + ".txt"))) << module;
  }

  // A file where the folder should be: the report still comes, the failure is named.
  writeFile(m_dir.path() / "taken", "x");
  const Outcome blocked = qx("compile " + program("Stop(0)").string() + " --pages " +
                             (m_dir.path() / "taken").string());
  EXPECT_EQ(blocked.exitCode, 2);
  EXPECT_NE(blocked.out.find("Compilation completed - SUCCESS"), std::string::npos);
  EXPECT_NE(blocked.err.find("taken"), std::string::npos) << blocked.err;
}

}  // namespace
