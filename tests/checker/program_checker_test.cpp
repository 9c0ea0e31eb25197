// The program checker: small programs with the exact findings each must give, and programs
// that do what they mean to, which must give none.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "checker/ProgramChecker.h"
#include "compiler/Compiler.h"
#include "tests/support/WellFormedLargestProgram.h"

namespace {

// "LINE MODULE warning: text" or "LINE MODULE note: text", in the checker's order.
std::vector<std::string> findingsOf(const std::vector<std::string>& lines) {
  // compile() fills this object in place and checkProgram() reads the same one, so the findings
  // rest on exactly what the compiler stored, not on the source lines.
  auto comp = std::make_unique<qx::CompiledProgram>();
  qx::compile(*comp, lines, {});
  // An expectation rather than an assertion, since gtest's ASSERT macros need a function that
  // returns void. A program that does not compile fails its test here, yet its findings are still
  // gathered and compared. The streamed error line is evaluated only when the count is not 0, so
  // errorList[0] is read only when an error was counted.
  EXPECT_EQ(comp->errorCount, 0u) << "line " << comp->errorList[0].line;
  std::vector<std::string> texts;
  for (const qx::Finding& finding : qx::checkProgram(*comp)) {
    texts.push_back(std::to_string(finding.line) + " " + std::to_string(finding.module) +
                    (finding.severity == qx::FindingSeverity::Note ? " note: " : " warning: ") +
                    finding.text);
  }
  // The order is kept as the checker gave it, without sorting, so the callers' comparisons pin the
  // order of the findings too.
  return texts;
}

// One row of the table below: a program and everything the checker may say about it. An empty list
// of findings is a claim of its own, that the checker stays silent, and guards against false
// alarms next to the rows that expect a warning.
struct CheckerCase {
  const char* name;
  std::vector<std::string> program;
  // Full texts in the form findingsOf() builds, so a change of wording in the checker has to be
  // repeated here.
  std::vector<std::string> findings;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CheckerCase. Without it a failing case would be shown as a dump of the object's bytes instead of
// its name.
void PrintTo(const CheckerCase& c, std::ostream* out) { *out << c.name; }

class Findings : public ::testing::TestWithParam<CheckerCase> {};

// The whole lists are compared: a missing finding, an additional one or a different order fails as
// surely as a wrong text.
TEST_P(Findings, AreExactlyThoseExpected) {
  EXPECT_EQ(findingsOf(GetParam().program), GetParam().findings);
}

INSTANTIATE_TEST_SUITE_P(
    Checker, Findings,
    ::testing::Values(
        CheckerCase{
            "MessageNobodySendsWithTheNearestSent",
            {"SendMsg(0,GO)", "WaitMsg(0,BACK)", "End(0)", "WaitMsg(1,G0)", "WaitTime(1,100)",
             "SendMsg(1,BACK)", "End(1)"},
            {"1 0 note: message \"GO\" is sent but no other module waits for it or tests it",
             "4 1 warning: module 1 waits for message \"G0\" that no module sends (did "
             "you mean \"GO\"?)"}},
        CheckerCase{"TheNearestOfSeveralSentTexts",
                    {"SendMsg(0,GO)", "SendMsg(0,STOP)", "WaitMsg(1,STP)", "WaitMsg(1,GO)",
                     "WaitMsg(1,STOP)"},
                    {"3 1 warning: module 1 waits for message \"STP\" that no module sends (did "
                     "you mean \"STOP\"?)"}},
        CheckerCase{"MessageTestedThatNothingSends",
                    {"JumpMsg(0,L,XY)", "Label(0,L)", "End(0)"},
                    {"1 0 warning: module 0 tests message \"XY\" that no module sends"}},
        CheckerCase{"OwnMessageIsNotReceived",
                    {"SendMsg(0,A)", "WaitMsg(0,A)"},
                    {"1 0 note: message \"A\" is sent but no other module waits for it or tests it",
                     "2 0 warning: module 0 waits for message \"A\", which only module 0 itself "
                     "sends (a module does not receive its own messages)"}},
        CheckerCase{"LinesAfterAJump",
                    {"Label(0,A)", "WaitTime(0,10)", "Jump(0,A)", "SetOut(0,1,on)",
                     "SetOut(0,2,on)", "End(0)", "SetOut(0,1,off)"},
                    {"4 0 warning: module 0 never reaches lines 4-7 (after Jump on line 3)"}},
        CheckerCase{"LineAfterEndInAnInterleavedProgram",
                    {"End(1)", "WaitTime(0,5)", "WaitTime(1,5)", "End(0)"},
                    {"3 1 warning: module 1 never reaches line 3 (after End on line 1)"}},
        CheckerCase{"LabelNeverJumpedTo",
                    {"Label(0,TOP)", "WaitTime(0,10)", "End(0)"},
                    {"1 0 note: label \"TOP\" is never jumped to"}},
        CheckerCase{"MoveOnAPathThatSkipsTheEnable",
                    {"SetVmax(0,10)", "JumpInput(0,GO,1,on)", "MotorEnable(0)", "Label(0,GO)",
                     "SetXmove(0,5)", "End(0)"},
                    {"5 0 warning: SetXmove can run before the motor of module 0 is enabled (no "
                     "MotorEnable on some path to it)"}},
        CheckerCase{"PositionMoveBeforeAnySpeed",
                    {"MotorEnable(0)", "SetXdest(0,5)", "SetVmax(0,10)", "SetVdest(0,3)", "End(0)"},
                    {"2 0 warning: SetXdest can run before any SetVmax of module 0 (no speed on "
                     "some path to it)"}},
        CheckerCase{"MoveAfterTheLoopDisabledTheMotor",
                    {"SetVmax(0,10)", "MotorEnable(0)", "Label(0,L)", "SetXmove(0,5)",
                     "MotorDisable(0)", "WaitTime(0,100)", "Jump(0,L)"},
                    {"4 0 warning: SetXmove can run before the motor of module 0 is enabled (no "
                     "MotorEnable on some path to it)"}},
        CheckerCase{"HandlerMovesAfterTheMainProgramDisabled",
                    {"SetVmax(0,10)", "MotorEnable(0)", "Interrupt(0,I,1,rising)",
                     "WaitInput(0,2,on)", "MotorDisable(0)", "WaitTime(0,100)", "End(0)",
                     "Label(0,I)", "SetXmove(0,5)", "Return(0)"},
                    {"9 0 warning: SetXmove can run before the motor of module 0 is enabled (no "
                     "MotorEnable on some path to it)"}},
        CheckerCase{"HandlerDisablesUnderTheMainProgramsMove",
                    {"SetVmax(0,10)", "MotorEnable(0)", "Interrupt(0,I,1,rising)", "Label(0,L)",
                     "SetXmove(0,5)", "WaitTime(0,10)", "Jump(0,L)", "Label(0,I)",
                     "MotorDisable(0)", "Return(0)"},
                    {"5 0 warning: SetXmove can run before the motor of module 0 is enabled (no "
                     "MotorEnable on some path to it)"}},
        // The edge may strike after MotorDisable, but the handler returns there, not to the move.
        CheckerCase{"HandlerReturnsWhereTheEdgeStruck",
                    {"SetVmax(0,10)", "MotorEnable(0)", "Interrupt(0,I,1,rising)", "Label(0,L)",
                     "SetXmove(0,5)", "JumpInput(0,OUT,2,on)", "Jump(0,L)", "Label(0,OUT)",
                     "MotorDisable(0)", "End(0)", "Label(0,I)", "SetOut(0,1,on)", "Return(0)"},
                    {}},
        CheckerCase{"HomingAtSpeedZero",
                    {"SetVmax(0,5)", "MotorEnable(0)", "GoHome(0,0)", "End(0)"},
                    {"3 0 warning: GoHome with speed 0 does not move"}},
        CheckerCase{"LoopWithoutWait",
                    {"WaitTime(1,1)", "Label(0,L)", "SetOut(0,1,on)", "Jump(0,L)"},
                    {"2 0 warning: the loop of lines 2-4 passes no wait, move or input test: "
                     "module 0 spins"}},
        CheckerCase{"LoopOnAValueNothingChanges",
                    {"SetVal(0,mem_1,0)", "Label(0,L)", "JumpVal(0,L,mem_1,0)", "End(0)"},
                    {"2 0 warning: the loop of lines 2-3 passes no wait, move or input test: "
                     "module 0 spins"}},
        CheckerCase{"CountedLoopEnds",
                    {"SetVal(0,mem_1,0)", "Label(0,L)", "IncVal(0,mem_1)",
                     "JumpNotVal(0,L,mem_1,10)", "End(0)"},
                    {}},
        CheckerCase{
            "LoopUntilAnInterruptSetsAFlag",
            {"SetVal(0,mem_1,0)", "Interrupt(0,I,1,rising)", "Label(0,L)", "JumpVal(0,L,mem_1,0)",
             "End(0)", "Label(0,I)", "SetVal(0,mem_1,1)", "Return(0)"},
            {}},
        CheckerCase{"HandlerReachesEnd",
                    {"Interrupt(0,I,1,rising)", "WaitInput(0,2,on)", "End(0)", "Label(0,I)",
                     "SetOut(0,1,on)", "End(0)"},
                    {"1 0 warning: interrupt handler \"I\" can reach End on line 6 without "
                     "Return"}},
        CheckerCase{"HandlerRunsPastTheLastCommand",
                    {"Interrupt(0,I,1,rising)", "WaitInput(0,2,on)", "End(0)", "Label(0,I)",
                     "SetOut(0,1,on)"},
                    {"1 0 warning: interrupt handler \"I\" can run past the last command of "
                     "module 0 without Return"}},
        CheckerCase{"HandlerJumpsToTheStart",
                    {"Label(0,S)", "Interrupt(0,I,1,rising)", "WaitInput(0,2,on)", "Jump(0,S)",
                     "Label(0,I)", "Jump(0,S)"},
                    {"2 0 warning: interrupt handler \"I\" can reach the start of the program "
                     "(line 1) without Return"}},
        CheckerCase{"ReturnNoInterruptLeadsTo",
                    {"WaitTime(0,5)", "Return(0)"},
                    {"2 0 warning: Return that no interrupt leads to: module 0 reaches it from "
                     "the program start"}},
        CheckerCase{"ProgramRunsIntoItsHandler",
                    {"Interrupt(0,I,1,rising)", "WaitInput(0,2,on)", "Label(0,I)", "SetOut(0,1,on)",
                     "Return(0)"},
                    {"5 0 warning: module 0 can reach this Return from the program start, with "
                     "no interrupt served"}},
        CheckerCase{"InterruptSwitchedThatNothingSets",
                    {"Interrupt(0,I,1,rising)", "IntEnable(0,2)", "IntDisable(0,1)", "End(0)",
                     "Label(0,I)", "Return(0)"},
                    {"2 0 warning: IntEnable of interrupt 2, which no Interrupt command of module "
                     "0 sets"}},
        CheckerCase{"VariableNeverSet",
                    {"JumpVal(0,L,mem_4,3)", "JumpNotVal(0,L,mem_5,3)", "Label(0,L)", "End(0)"},
                    {"1 0 warning: mem_4 is never set in module 0: it stays 0, so JumpVal never "
                     "jumps",
                     "2 0 warning: mem_5 is never set in module 0: it stays 0, so JumpNotVal "
                     "always jumps"}}));

// Binary mode hands the bytes over as stored, so that splitting into lines is left to
// splitProgramText(). A file that cannot be opened gives an empty text rather than an error.
std::vector<std::string> fileLines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return qx::splitProgramText(text.str());
}

// The examples double as a check against false alarms: each has to compile without errors, which
// findingsOf() expects, and has to draw neither a warning nor a note. A program added to the
// directory is taken up without a change here.
TEST(Checker, FindsNothingInTheExamples) {
  // Counts the files really checked, for the expectation after the loop.
  int programs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_SOURCE_DIR "/examples")) {
    const std::string name = entry.path().filename().string();
    // These lie beside the programs but hold no commands, so compiling them as programs would fail
    // the test. A new stimulus file needs this ending to be passed over.
    if (name.ends_with("-inputs.txt")) continue;  // stimulus files
    ++programs;
    EXPECT_EQ(findingsOf(fileLines(entry.path())), std::vector<std::string>{}) << name;
  }
  // A directory with no programs in it would otherwise pass, since the loop would have compared
  // nothing.
  EXPECT_GT(programs, 0);
}

// Runs the compiler and the checker at full size, where a limit or a table that is too small would
// show, and expects silence as for the small programs.
TEST(Checker, FindsNothingInTheLargestProgram) {
  const auto lines = qx::test::wellFormedLargestProgram();
  // An assertion, so that the test stops here when the generator yields another size: a clean
  // result for a shorter program would not show what the test's name says.
  ASSERT_EQ(lines.size(), 16016u);
  EXPECT_EQ(findingsOf(lines), std::vector<std::string>{});
}

// Programs of the runtime's and `qx try`'s tests that run as their authors meant.
TEST(Checker, FindsNothingInTheRunTestsPrograms) {
  // Several rows are the sound counterparts of rows in the table above. GoHome with speed -5
  // moves, where speed 0 is warned of; IntDisable and IntEnable name interrupt 1, which the row's
  // first line sets; the endless loops of modules 0 and 1 pass moves and message waits, so they do
  // not spin. In the last two rows a module runs past its last command without End, which in a
  // main program is no finding, unlike in an interrupt handler.
  const std::vector<std::vector<std::string>> programs = {
      {"SetVmax(0,100)", "SetAmax(0,200)", "MotorEnable(0)", "SetXdest(0,100)", "End(0)"},
      {"SetVmax(0,100)", "SetAmax(0,50)", "MotorEnable(0)", "SetVdest(0,20)", "WaitTime(0,1000)",
       "Brake(0)", "End(0)"},
      {"SetVmax(0,100)", "MotorEnable(0)", "GoHome(0,-5)", "SetXmove(0,2)", "End(0)"},
      {"SendMsg(0,GO)", "WaitMsg(0,BACK)", "End(0)", "WaitMsg(1,GO)", "WaitTime(1,100)",
       "SendMsg(1,BACK)", "End(1)"},
      {"SetVmax(0,10)", "MotorEnable(0)", "Interrupt(0,INT,1,rising)", "SetXdest(0,10)", "End(0)",
       "Label(0,INT)", "SetOut(0,1,on)", "Return(0)"},
      {"Interrupt(0,INT,1,falling_rising)", "WaitTime(0,1000)", "End(0)", "Label(0,INT)",
       "WaitTime(0,200)", "Return(0)"},
      {"Interrupt(0,INT,1,rising)", "IntDisable(0,1)", "WaitTime(0,1000)", "IntEnable(0,1)",
       "WaitTime(0,1000)", "End(0)", "Label(0,INT)", "WaitTime(0,500)", "Return(0)"},
      {"SetVmax(0,33.3)", "SetAmax(0,71)", "MotorEnable(0)", "Interrupt(0,I,1,falling_rising)",
       "Label(0,L)", "SetXmove(0,17.7)", "SendMsg(0,A)", "SetXmove(0,-9.1)", "Jump(0,L)",
       "Label(0,I)", "SendMsg(0,B)", "Return(0)", "Label(1,L)", "WaitMsg(1,A)", "WaitMsg(1,B)",
       "Jump(1,L)"},
      {"WaitInput(0,1,on)", "SendMsg(0,GO)", "WaitMsg(1,GO)", "End(1)"},
      {"SendMsg(0,A)", "WaitMsg(0,B)", "WaitMsg(1,A)", "WaitInput(1,2,on)", "SendMsg(1,B)"},
  };
  // The first command is printed with a failure to help find the row, as these programs have no
  // names.
  for (const auto& program : programs)
    EXPECT_EQ(findingsOf(program), std::vector<std::string>{}) << program.front();
}

// A program with compile errors is checked as far as it was stored, without a crash.
TEST(Checker, ReadsWhatAFailedCompileStored) {
  // No lines at all is a valid program: findingsOf() also expects that compiling it reports no
  // error.
  EXPECT_EQ(findingsOf({}), std::vector<std::string>{});
  auto comp = std::make_unique<qx::CompiledProgram>();
  // The first line jumps to a label that does not exist, the second breaks off inside its
  // arguments. The compiler is called directly because findingsOf() expects a compile without
  // errors.
  qx::compile(*comp, {"Jump(0,NOWHERE)", "WaitMsg(0,"}, {});
  // Should the compiler ever accept these lines, the check below would no longer be about a failed
  // compile, so the test ends here.
  ASSERT_NE(comp->errorCount, 0u);
  // Neither line gives a finding; the faults in them are left to the compiler's own error list.
  EXPECT_TRUE(qx::checkProgram(*comp).empty());
}

}  // namespace
