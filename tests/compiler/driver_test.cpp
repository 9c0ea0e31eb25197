/*
 * Compiles short programs, given as lists of source lines, and checks both the report that comes
 * back and the state left in comp(): errors, labels, named parameters and the records and commands
 * of each module. The tests work at the edges, such as the limit of ten errors, full modules and
 * jumps resolved after the last line. A test that compiles twice reuses comp(), so its second
 * expectations rely on the first results being cleared. A random-input test closes the circle by
 * asking for a trace of each line that is neither empty nor a comment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "CompilerFixture.h"

namespace qx::test {
namespace {

using Lines = std::vector<std::string>;
const std::string kDashes(69, '-');

TEST_F(CompilerTest, EmptyProgramReport) {
  const auto report = compile({});
  // With no errors the two separators stand next to each other, and with no commands there are no
  // device lines between the counts.
  EXPECT_EQ(report, (Lines{"Compilation started: D at T", kDashes, kDashes, "Compilation:",
                           "    Program lines:         0", "    All commands :         0",
                           "    Programmed modules: 0", "    Compilation errors:      0", kDashes,
                           "Compilation completed - SUCCESS"}));
}

TEST_F(CompilerTest, ReportListsDeviceLinesAndErrors) {
  // Empty and comment lines count as program lines, giving 6. The commands are the three accepted
  // Stop lines, one for device 0 and two for device 12; Bad(0) is listed as error 68 and adds no
  // command.
  const auto report = compile({"Stop(0)", "", "% comment", "Stop(12)", "Stop(12)", "Bad(0)"});
  EXPECT_EQ(report,
            (Lines{"Compilation started: D at T", kDashes, "[Error - line: 6][68]  ", kDashes,
                   "Compilation:", "    Program lines:         6", "    All commands :         3",
                   "       Device 0:             1", "       Device 12:            2",
                   "    Programmed modules: 2", "    Compilation errors:      1", kDashes,
                   "Compilation completed - ERROR"}));
}

TEST_F(CompilerTest, OnlyTenErrorsAreRecorded) {
  const auto report = compile(Lines(12, "Stop(99)"));
  EXPECT_EQ(comp().errorCount, 10u);
  // Errors begin at index 2, after the start line and a separator, so the tenth is at index 11 and
  // the next separator at 12.
  EXPECT_EQ(report[11], "[Error - line: 10][56]  ");
  EXPECT_EQ(report[12], kDashes);
  EXPECT_EQ(report[report.size() - 3], "    Compilation errors:      10");
}

TEST_F(CompilerTest, UnresolvedJumpIsReportedWithLineZeroAndItsOwnLineKept) {
  // X is defined in module 1 but the jump belongs to module 0, so it finds no target.
  const auto report = compile({"Label(1,X)", "Stop(0)", "Jump(0,X)"});
  EXPECT_EQ(report[2], "[Error - line: 0][54]  ");
  EXPECT_EQ(comp().errorList[0].sourceLine, 3);
  EXPECT_EQ(comp().errorList[0].target, "X");
  EXPECT_EQ(report.back(), "Compilation completed - ERROR");
}

// The errors as data name the report line that tells each, the line to show and the words.
TEST_F(CompilerTest, ReportedErrorsPointAtTheirReportLinesAndProgramLines) {
  const auto report = compile({"Label(1,X)", "Stop(99)", "Jump(0,X)", "Bad(0)"});
  const std::vector<ReportedError> errors = reportedErrors(comp());
  ASSERT_EQ(errors.size(), 3u);
  const std::pair<std::int32_t, std::string> expected[] = {
      {2, "error 56: "}, {4, "error 68: "}, {3, "error 54: jump target \"X\" not defined"}};
  for (std::size_t i = 0; i < errors.size(); ++i) {
    ASSERT_LT(errors[i].reportLine, report.size());
    const CompileError& error = comp().errorList[i];
    EXPECT_EQ(report[errors[i].reportLine], "[Error - line: " + std::to_string(error.line) + "][" +
                                                std::to_string(codeNumber(error.code)) + "]  ");
    EXPECT_EQ(errors[i].line, expected[i].first);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(errors[i].text.rfind(expected[i].second, 0), 0u) << errors[i].text;
  }
  EXPECT_TRUE(reportedErrors(CompiledProgram()).empty());
}

TEST_F(CompilerTest, LabelsAreLocalAndMatchWhole) {
  compile({"Label(0,A)", "Label(0,A)", "Label(1,A)"});
  EXPECT_EQ(errors(), std::vector<int>{63});
  EXPECT_EQ(comp().errorList[0].line, 2);

  compile({"Label(0,AB)", "Jump(0,A)"});
  EXPECT_EQ(errors(), std::vector<int>{54});
}

TEST_F(CompilerTest, RefusedLabelStaysInTheTable) {
  // A five-character label is refused but kept; the jump to it is refused by its own check.
  compile({"Label(0,ABCDE)", "Label(0,ABCDE)"});
  // The repeated label gives 64 again instead of the duplicate code 63.
  EXPECT_EQ(errors(), (std::vector<int>{64, 64}));
  EXPECT_EQ(comp().labelCount, 2u);
}

TEST_F(CompilerTest, UnresolvedJumpsAreListedInModuleAndRecordOrder) {
  compile({"Jump(3,B)", "Jump(1,A)", "Jump(3,C)"});
  ASSERT_EQ(comp().errorCount, 3u);
  EXPECT_EQ(comp().errorList[0].target, "A");
  EXPECT_EQ(comp().errorList[1].target, "B");
  EXPECT_EQ(comp().errorList[2].target, "C");
}

TEST_F(CompilerTest, ModuleCapacity) {
  Lines program(1002, "Stop(4)");
  program.push_back("Stop(5)");
  const auto report = compile(program);
  // The 1001st command takes the last record but is not stored; the 1002nd takes none and,
  // refused by its check, is not counted as accepted.
  EXPECT_EQ(errors(), (std::vector<int>{51, 51}));
  EXPECT_EQ(comp().errorList[0].line, 1001);
  EXPECT_EQ(comp().errorList[1].line, 1002);
  // Module 4 has 1001 records but 1000 commands. The total of 1001 commands is those 1000 plus the
  // one Stop(5), so a full module does not stop another from being filled.
  EXPECT_EQ(comp().moduleRecordCount[4], 1001u);
  EXPECT_EQ(comp().moduleCommandCount[4], 1000u);
  EXPECT_EQ(comp().commandCount, 1001u);
  EXPECT_EQ(comp().record(4, 1000)[1], 10);
  EXPECT_NE(std::find(report.begin(), report.end(), "       Device 4:             1001"),
            report.end());
  EXPECT_NE(std::find(report.begin(), report.end(), "       Device 5:             1"),
            report.end());
}

TEST_F(CompilerTest, TwentyThousandLinesFillEveryModule) {
  Lines program;
  for (int i = 0; i < 20000; ++i) program.push_back("WaitTime(" + std::to_string(i % 16) + ",1)");
  const auto report = compile(program);
  EXPECT_EQ(comp().commandCount, 16000u);
  EXPECT_EQ(comp().errorCount, 10u);
  for (std::uint32_t i = 0; i < comp().errorCount; ++i)
    EXPECT_EQ(comp().errorList[i].code, CompileCode::ModuleFull);
  EXPECT_NE(std::find(report.begin(), report.end(), "       Device 15:            1001"),
            report.end());
  EXPECT_EQ(comp().programmedModules, 16);
}

TEST_F(CompilerTest, LimitsOfTheParameterTable) {
  Lines program;
  for (int i = 0; i < 1001; ++i)
    program.push_back("#p" + std::to_string(i) + "=" + std::to_string(i));
  program.push_back("#p3=1");
  compile(program);
  // The 1001st distinct name finds the table full, error 53. The repeated p3 still gives 52, so a
  // duplicate is recognised even when there is no room left.
  EXPECT_EQ(errors(), (std::vector<int>{53, 52}));
  EXPECT_EQ(comp().namedParamCount, 1000u);
}

TEST_F(CompilerTest, ListingHooksSeeStoredRecordsWithTheirNumbers) {
  std::vector<std::pair<std::string, std::uint32_t>> seen;
  CompileOptions options;
  options.appendParameterRecord = [&](const NamedParameter& p, std::uint32_t n) {
    seen.emplace_back("P" + p.name, n);
  };
  options.appendCommandRecord = [&](const StoredCommand& c, std::uint32_t n) {
    seen.emplace_back("C" + c.name, n);
  };
  // The refused lines #a=2 and Stop(99) reach no hook and use up no number, so End is command 2
  // and b is parameter 2. Both counts start at 1 and run separately, while the calls keep program
  // order.
  qx::compile(comp(), {"#a=1", "#a=2", "Stop(0)", "Stop(99)", "End(1)", "#b=x"}, options);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint32_t>>{
                      {"Pa", 1}, {"CStop", 1}, {"CEnd", 2}, {"Pb", 2}}));
}

TEST_F(CompilerTest, NextCompileStartsFromScratch) {
  compile({"Stop(0)", "Label(0,A)", "#x=1", "Bad("});
  compile({"Stop(1)"});
  EXPECT_EQ(comp().errorCount, 0u);
  EXPECT_EQ(comp().commandCount, 1u);
  EXPECT_EQ(comp().namedParamCount, 0u);
  EXPECT_EQ(comp().labelCount, 0u);
  EXPECT_EQ(comp().moduleRecordCount[0], 0u);
  // The second program writes to module 1 only, so this record of module 0 must read as eleven
  // zero bytes.
  EXPECT_EQ(hex(comp().record(0, 1)), std::vector<int>(11, 0));
  EXPECT_EQ(comp().moduleCommandCount[0], 0u);
}

TEST_F(CompilerTest, GarbageNeverCrashesAndEveryLineGetsAnAnswer) {
  // A fixed seed with plain remainders gives the same lines on each run and platform; the standard
  // fixes the output of mt19937 but not that of its distributions.
  std::mt19937 random(12345);
  const std::string alphabet = "()%#=,.+-*/_ abcXYZmem_019\x80\xFF\t";
  for (int round = 0; round < 100; ++round) {
    Lines program;
    for (int line = 0; line < 50; ++line) {
      std::string text;
      const int length = static_cast<int>(random() % 30);
      for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
      program.push_back(text);
    }
    const auto report = compile(program);
    ASSERT_GE(report.size(), 4u);
    EXPECT_NE(std::find(report.begin(), report.end(), "    Program lines:         50"),
              report.end());
    EXPECT_EQ(report.back(), comp().errorCount == 0 ? "Compilation completed - SUCCESS"
                                                    : "Compilation completed - ERROR");

    // Alone, each line is stored, defines a name or is refused with its line number; only an
    // empty or comment line leaves no trace.
    for (const std::string& text : program) {
      compile({text});
      const std::string stripped = stripLine(text);
      // The percent sign is looked for after stripping, so a comment that follows blanks is silent
      // too.
      const bool silent = stripped.empty() || stripped.front() == '%';
      bool refused = false;
      for (std::uint32_t i = 0; i < comp().errorCount; ++i) {
        // Uses sourceLine because line is 0 for an unresolved jump.
        refused = refused || comp().errorList[i].sourceLine == 1;
      }
      const bool answered = comp().commandCount == 1 || comp().namedParamCount == 1 || refused;
      // Checks both directions: a line with content must leave a trace, and a silent one must
      // leave none.
      EXPECT_EQ(answered, !silent) << '"' << text << '"';
      EXPECT_LE(comp().commandCount + comp().namedParamCount, 1u) << '"' << text << '"';
    }
  }
}

TEST(Catalogue, LooksUpExactNames) {
  EXPECT_EQ(findCommand("CfgDriver"), 0);
  EXPECT_EQ(findCommand("IntDisable"), 31);
  EXPECT_EQ(findCommand("JumpMsg"), 27);
  EXPECT_FALSE(findCommand("jumpmsg"));
  // One letter for each parameter, here the four of JumpVal.
  EXPECT_EQ(commandCatalogue()[18].signature, "issi");
}

}  // namespace
}  // namespace qx::test
