/*
 * Checks how a source line is cleaned, split into a name and typed parameters, and refused with a
 * code. The helper functions are tested directly, and a table of single lines then runs through
 * the whole compiler, one expected code per line. The remaining tests look at the stored commands
 * and record bytes to see where parameter values end up and how named parameters replace text.
 * Splitting a program text into lines is covered last.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "CompilerFixture.h"

namespace qx::test {
namespace {

TEST(stripLine, KeepsOnlyPrintableAsciiCodes33To127) {
  // Blanks inside the comment go as well, but the percent sign and the text after it stay:
  // stripping does not cut comments off.
  EXPECT_EQ(stripLine("SetVmax(0, 120.5)   % top speed"), "SetVmax(0,120.5)%topspeed");
  EXPECT_EQ(stripLine(" \t\r\n"), "");
  EXPECT_EQ(stripLine("St\xC3\xB3p(0)"), "Stp(0)");  // a non-ASCII letter disappears
  EXPECT_EQ(stripLine(std::string("A\x7F\x80\xFF", 4)), "A\x7F");
}

TEST(CheckIdentifier, TellsTheThreeKinds) {
  EXPECT_EQ(checkIdentifier("L1"), IdentifierCheck::Valid);
  EXPECT_EQ(checkIdentifier("_x9"), IdentifierCheck::Valid);
  EXPECT_EQ(checkIdentifier("L-1"), IdentifierCheck::BadCharacter);
  EXPECT_EQ(checkIdentifier("1-"),
            IdentifierCheck::BadCharacter);  // a bad character wins over a leading digit
  EXPECT_EQ(checkIdentifier("1L"), IdentifierCheck::StartsWithDigit);
}

struct LineCase {
  const char* line;
  int code;  // 0: compiled without error
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase. Without it a failing case would be shown as raw bytes instead of its line.
void PrintTo(const LineCase& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class LineCodes : public CompilerTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineCodes, SingleLineGivesItsCode) {
  compile({GetParam().line});
  const auto codes = errors();
  if (GetParam().code == 0) {
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(codes.empty()) << GetParam().line << " gave " << codes.front();
  } else {
    ASSERT_EQ(codes.size(), 1u) << GetParam().line;
    EXPECT_EQ(codes.front(), GetParam().code) << GetParam().line;
    EXPECT_EQ(comp().errorList[0].line, 1);
  }
}

// Neighbouring cases mark the borders of a rule. A percent sign is accepted at the start or after
// the closing bracket, but gives 11 inside the name and 14 inside the brackets. Nine parameters
// get as far as the signature check, error 68, while a tenth gives 15 even when it is empty.
// 2147483648 is one past the 32-bit range and gives 21. 1e5 gives 23 like the name 1L, as
// exponents are not read as numbers.
INSTANTIATE_TEST_SUITE_P(
    Scanner, LineCodes,
    ::testing::Values(
        LineCase{"SetVmax(0, 120.5)   % top speed", 0}, LineCase{" Stop ( 3 )", 0},
        LineCase{"% any text", 0}, LineCase{"     ", 0}, LineCase{"", 0},
        LineCase{"Set Vmax(0,1)", 0}, LineCase{"St\xC3\xB3p(0)", 68}, LineCase{"Stop(", 12},
        LineCase{"Stop", 12}, LineCase{"S", 12}, LineCase{"(", 12}, LineCase{"(0)", 13},
        LineCase{"Stop(0", 16}, LineCase{"Stop(0)x", 17}, LineCase{"Stop(0)%x", 0},
        LineCase{"St%op(0)", 11}, LineCase{"Stop(0%)", 14}, LineCase{"Stop((0)", 0},
        LineCase{"Stop()", 68}, LineCase{"Sto-p(0)", 18}, LineCase{"1Stop(0)", 19},
        LineCase{"SetOut(0,,on)", 21}, LineCase{"SetVmax(0,1.2.3)", 20},
        LineCase{"SetVmax(0,2*3)", 21}, LineCase{"Jump(0,1L)", 23}, LineCase{"Jump(0,L-1)", 22},
        LineCase{"SetVmax(0,1e5)", 23}, LineCase{"Stop(2147483648)", 21},
        LineCase{"Stop(-2147483649)", 21}, LineCase{"Stop(+3)", 0}, LineCase{"SetVmax(0,+.5)", 0},
        LineCase{"SetVmax(0,-.5)", 57}, LineCase{"SetVmax(0,1.)", 0}, LineCase{"SetVmax(0,.)", 20},
        LineCase{"SetVmax(0,-)", 21},
        LineCase{"SetXdest(0,99999999999999999999999999999999999999999.0)", 20},
        LineCase{"SetVmax(0,0.00000000000000000000000000000000000000000000000000001)", 57},
        LineCase{"Stop(0,1,2,3,4,5,6,7,8,9)", 15}, LineCase{"Stop(0,1,2,3,4,5,6,7,8)", 68},
        LineCase{"Stop(0,1,2,3,4,5,6,7,8,)", 15}, LineCase{"setvmax(0,1)", 68},
        LineCase{"SetOut(0,1,ON)", 60}, LineCase{"SetVmax(0,100)", 0}));

TEST_F(CompilerTest, IntegerParameterSatisfiesFloatPositionAndIsStoredAsFloat) {
  compile({"SetVmax(0,100)"});
  ASSERT_EQ(comp().commandCount, 1u);
  const StoredCommand& stored = comp().commandTable[0];
  EXPECT_EQ(stored.paramType[1], 'f');
  EXPECT_EQ(stored.floatParam[1], 100.0f);
  // The counts keep the parsed types.
  EXPECT_EQ(stored.intCount, 2);
  // The counts therefore do not tell the stored type: paramType[1] is 'f' although floatCount is
  // 0.
  EXPECT_EQ(stored.floatCount, 0);
}

TEST_F(CompilerTest, ScannerSplitsTypedParameters) {
  compile({"SetVmax(0, 120.5)   % top speed", " Label ( 3 , L1 )"});
  ASSERT_EQ(comp().commandCount, 2u);
  const StoredCommand& first = comp().commandTable[0];
  EXPECT_EQ(first.name, "SetVmax");
  EXPECT_EQ(first.paramCount, 2);
  EXPECT_EQ(first.intParam[0], 0);
  // A value sits at its parameter's own position in the array of its type, so the only float is at
  // index 1, not 0. The nine type letters are filled up with '*'.
  EXPECT_EQ(first.floatParam[1], 120.5f);
  EXPECT_EQ(std::string(first.paramType.begin(), first.paramType.end()), "if*******");
  const StoredCommand& second = comp().commandTable[1];
  EXPECT_EQ(second.intParam[0], 3);
  EXPECT_EQ(second.stringParam[1], "L1");
  EXPECT_EQ(second.stringCount, 1);
  EXPECT_EQ(second.sourceLine, 2);
}

TEST_F(CompilerTest, NamedParametersReplaceStringParameters) {
  compile({"#v=mem_2", "SetVal(0,v,5)", "#sp=1.5", "SetVmax(0,sp)"});
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(comp().record(0, 0)[2], 2);
  float speed;
  // The float begins at byte 2 of the record, which need not be aligned for a float, so its four
  // bytes are copied out instead of being read through a cast pointer.
  std::memcpy(&speed, comp().record(0, 1).data() + 2, 4);
  EXPECT_EQ(speed, 1.5f);
  const StoredCommand& setVal = comp().commandTable[0];
  EXPECT_EQ(setVal.stringCount, 1);
  const StoredCommand& setVmax = comp().commandTable[1];
  // Unlike an integer in a float position, a replaced name does move the counts: sp becomes a
  // float. The value mem_2 is itself text, so v stays a string.
  EXPECT_EQ(setVmax.stringCount, 0);
  EXPECT_EQ(setVmax.floatCount, 1);
}

TEST_F(CompilerTest, TextValuesChainOnlyForwards) {
  compile({"#a=b", "#b=7", "WaitTime(0,a)"});
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(comp().record(0, 0)[2], 7);

  compile({"#b=7", "#a=b", "WaitTime(0,a)"});
  EXPECT_EQ(errors(), std::vector<int>{68});
  EXPECT_EQ(comp().errorList[0].line, 3);
}

TEST_F(CompilerTest, DefinitionAppliesOnlyToLaterLines) {
  compile({"WaitTime(0,t)", "#t=100", "WaitTime(0,t)"});
  EXPECT_EQ(errors(), std::vector<int>{68});
  EXPECT_EQ(comp().errorList[0].line, 1);
}

TEST(splitProgramText, AllThreeLineEndsAndTheFinalBreak) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(splitProgramText(""), Lines{});
  EXPECT_EQ(splitProgramText("a"), Lines{"a"});
  EXPECT_EQ(splitProgramText("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
  // A final break opens one more, empty line, whereas an empty text has no lines at all. CR LF
  // counts as one break.
  EXPECT_EQ(splitProgramText("a\r\n"), (Lines{"a", ""}));
  EXPECT_EQ(splitProgramText("\n"), (Lines{"", ""}));
  EXPECT_EQ(splitProgramText("a\n\rb"), (Lines{"a", "", "b"}));  // LF CR is two breaks
}

}  // namespace
}  // namespace qx::test
