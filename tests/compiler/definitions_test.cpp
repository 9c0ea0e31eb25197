/*
 * Checks the # definitions: the type and value they store, the codes they give when malformed, and
 * how defined names are put into later expressions and commands. Definitions compiles a few lines
 * and looks at the last one only; earlier lines supply names for it. The final test calls
 * replaceNames directly on a table filled by hand.
 */
#include <gtest/gtest.h>

#include "CompilerFixture.h"

namespace qx::test {
namespace {

// The values fix the arithmetic: operators apply from left to right without precedence, so 2+3*4
// is 20, and two integers divide toward zero, so -7/2 is -3. One float operand makes the result a
// float.
struct DefinitionCase {
  std::vector<std::string> program;  // the last line is the definition looked at
  int code;                          // 0: stored
  char type = '*';
  double value = 0;
  const char* text = "";
};

void PrintTo(const DefinitionCase& c, std::ostream* out) { *out << c.program.back(); }

class Definitions : public CompilerTest, public ::testing::WithParamInterface<DefinitionCase> {};

TEST_P(Definitions, LastDefinitionGivesItsValueOrCode) {
  const DefinitionCase& c = GetParam();
  compile(c.program);
  // A refused definition must give exactly one error, and there is no stored value to compare.
  if (c.code != 0) {
    ASSERT_EQ(comp().errorCount, 1u) << c.program.back();
    EXPECT_EQ(codeNumber(comp().errorList[0].code), c.code) << c.program.back();
    return;
  }
  ASSERT_EQ(comp().errorCount, 0u)
      << c.program.back() << " gave " << codeNumber(comp().errorList[0].code);
  // Definitions are stored in order, so the last entry belongs to the last line of the program.
  const NamedParameter& p = comp().paramTable[comp().namedParamCount - 1];
  EXPECT_EQ(p.type, c.type) << c.program.back();
  if (c.type == 'i') {
    EXPECT_EQ(p.intValue, static_cast<int>(c.value)) << c.program.back();
  } else if (c.type == 'f') {
    // The expected double is narrowed first, because 1.1 as a double is not equal to 1.1 as a
    // float.
    EXPECT_EQ(p.floatValue, static_cast<float>(c.value)) << c.program.back();
  } else {
    EXPECT_EQ(p.stringValue, c.text) << c.program.back();
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Values, Definitions,
    ::testing::Values(
        DefinitionCase{{"#speed=120.5"}, 0, 'f', 120.5},
        DefinitionCase{{"#n=-42"}, 0, 'i', -42},
        DefinitionCase{{"#n=+7%seven"}, 0, 'i', 7},
        DefinitionCase{{"#home=L1"}, 0, 's', 0, "L1"},
        DefinitionCase{{"#a=10", "#b=a*2+1"}, 0, 'i', 21},
        DefinitionCase{{"#c=2+3*4"}, 0, 'i', 20},
        DefinitionCase{{"#d=7/2"}, 0, 'i', 3},
        DefinitionCase{{"#d=-7/2"}, 0, 'i', -3},
        DefinitionCase{{"#e=7.0/2"}, 0, 'f', 3.5},
        DefinitionCase{{"#f=1.5", "#g=f*2"}, 0, 'f', 3.0},
        DefinitionCase{{"#h=5*-3"}, 0, 'i', -15},
        DefinitionCase{{"#i=5--3"}, 0, 'i', 8},
        DefinitionCase{{"#i=5+-+3"}, 0, 'i', 2},
        DefinitionCase{{"#j=--5"}, 0, 'i', 5},
        DefinitionCase{{"#j=---5"}, 0, 'i', -5},
        DefinitionCase{{"#a=3", "#k=0-a"}, 0, 'i', -3},
        DefinitionCase{{"#m=mem_1", "#x=m+1"}, 0, 'i', 1},
        DefinitionCase{{"#a=3", "#k=-a"}, 32},
        DefinitionCase{{"#m=5."}, 29},
        DefinitionCase{{"#m="}, 32},
        DefinitionCase{{"#m"}, 31},
        DefinitionCase{{"#=5"}, 33},
        DefinitionCase{{"#"}, 33},
        DefinitionCase{{"#1x=5"}, 26},
        DefinitionCase{{"#a-b=5"}, 25},
        DefinitionCase{{"#m=1e5"}, 33},
        DefinitionCase{{"#m=a=b"}, 33},
        DefinitionCase{{"#m=_5"}, 32},
        DefinitionCase{{"#m=2147483648"}, 28},
        DefinitionCase{{"#m=65536*65536"}, 28},
        DefinitionCase{{"#n=x+1"}, 39},
        DefinitionCase{{"#p=*5"}, 40},
        DefinitionCase{{"#p=5+"}, 41},
        DefinitionCase{{"#p=5+1."}, 41},
        DefinitionCase{{"#p=5*/2"}, 42},
        DefinitionCase{{"#p=5**2"}, 43},
        DefinitionCase{{"#p=5//2"}, 44},
        DefinitionCase{{"#p=5/*2"}, 45},
        DefinitionCase{{"#p=-*5"}, 46},
        DefinitionCase{{"#p=1.2.3+4"}, 47},
        DefinitionCase{{"#p=1+2.3.4*-5"}, 48},
        DefinitionCase{{"#p=1+2.3.4*5"}, 49},
        DefinitionCase{{"#p=1+2.3.4"}, 50},
        DefinitionCase{{"#p=5-*3"}, 49},
        DefinitionCase{{"#p=5/0"}, 50},
        DefinitionCase{{"#p=5/0*2"}, 49},
        DefinitionCase{{"#p=5/0*-2"}, 48},
        DefinitionCase{{"#p=5/0.0+1"}, 49},
        DefinitionCase{{"#big=12345678.0", "#p=big+1"}, 39},
        DefinitionCase{{"#q=1.1", "#p=q+0"}, 0, 'f', 1.1}));
// clang-format on

TEST_F(CompilerTest, NamedValuesReachCommands) {
  // Definitions take no record, so the commands are records 0 to 2. The jump goes through lab to
  // L1 at record 1, and v leads IncVal to memory 3.
  compile({"#lab=L1", "Jump(0,lab)", "Label(0,L1)", "#v=mem_3", "IncVal(0,v)"});
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(hex(comp().record(0, 0)), (std::vector<int>{0, 16, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(comp().record(0, 2)[2], 3);
}

TEST(replaceNames, LastTokenKeepsATrailingOperator) {
  CompiledProgram comp;
  // Entries count only up to namedParamCount, so it has to match the number filled in.
  comp.paramTable[0] = NamedParameter{"b", 'i', 2, 0, {}};
  comp.paramTable[1] = NamedParameter{"f", 'f', 0, 1.5f, {}};
  comp.paramTable[2] = NamedParameter{"t", 's', 0, 0, "L1"};
  comp.namedParamCount = 3;
  // Floats are written with three decimals. The string t at the end is replaced by nothing, which
  // leaves the operator before it standing.
  EXPECT_EQ(replaceNames("b+f*t", comp), "2+1.500*");
  // Here the last token is "b-", operator included; it matches no name, so b stays as written.
  EXPECT_EQ(replaceNames("f+b-", comp), "1.500+b-");
}

}  // namespace
}  // namespace qx::test
