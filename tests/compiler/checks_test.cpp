/*
 * Checks how single commands are encoded into 11-byte device records, and which error codes
 * refused values give. Records compiles a short program and compares one record byte for byte;
 * Refusals compiles one line and compares the whole list of errors. The tests after them look at
 * what a refused command leaves behind: whether it takes a record, which bytes are already filled
 * in, and what stands in the label field. Each test compiles first and then reads the shared
 * program object.
 */
#include <gtest/gtest.h>

#include "CompilerFixture.h"

namespace qx::test {
namespace {

// Byte 0 is the module and byte 1 the command code; the arguments start at byte 2, low byte first.
// SetVal with 1000 (0x3E8) stores E8 03, and SetVmax with 1500 stores the float 0x44BB8000 as 00
// 80 BB 44. A jump keeps the record index of its label from byte 7 on. The index counts the
// records of that module from 0.
struct RecordCase {
  std::vector<std::string> program;
  int module;
  int index;
  std::vector<int> bytes;  // the 11 bytes of the record
};

// Names the case by its program in test listings.
void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.program.back(); }

class Records : public CompilerTest, public ::testing::WithParamInterface<RecordCase> {};

// The record is read after the whole program is compiled, since a jump may come before its label.
// JumpInput at record 0 gets 1 in byte 7 from the Label that follows it. The error check matters
// as well, because a refused command can also leave a record.
TEST_P(Records, CommandWritesItsDeviceRecord) {
  const RecordCase& c = GetParam();
  compile(c.program);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(hex(comp().record(c.module, c.index)), c.bytes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Encoding, Records,
    ::testing::Values(
        RecordCase{{"CfgDriver(1,64)"}, 1, 0, {1, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0}},
        RecordCase{{"SetVmin(0,0.002)"}, 0, 0, {0, 1, 0x6F, 0x12, 0x03, 0x3B, 0, 0, 0, 0, 0}},
        RecordCase{{"SetVmax(0,1500)"}, 0, 0, {0, 2, 0x00, 0x80, 0xBB, 0x44, 0, 0, 0, 0, 0}},
        RecordCase{{"SetAmax(0,6000)"}, 0, 0, {0, 3, 0x00, 0x80, 0xBB, 0x45, 0, 0, 0, 0, 0}},
        RecordCase{{"MotorEnable(5)"}, 5, 0, {5, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        RecordCase{{"MotorDisable(5)"}, 5, 0, {5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        RecordCase{{"SetVdest(0,-1500)"}, 0, 0, {0, 6, 0x00, 0x80, 0xBB, 0xC4, 0, 0, 0, 0, 0}},
        RecordCase{{"SetXdest(0,-9999999)"}, 0, 0, {0, 7, 0x7F, 0x96, 0x18, 0xCB, 0, 0, 0, 0, 0}},
        RecordCase{{"GoHome(15,-1000)"}, 15, 0, {15, 8, 0x00, 0x00, 0x7A, 0xC4, 0, 0, 0, 0, 0}},
        RecordCase{{"Brake(0)"}, 0, 0, {0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        RecordCase{{"Stop(0)"}, 0, 0, {0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        RecordCase{{"SetOut(0,2,off)"}, 0, 0, {0, 11, 2, 2, 0, 0, 0, 0, 0, 0, 0}},
        RecordCase{{"SetVal(2,mem_7,1000)"}, 2, 0, {2, 0x0C, 7, 0xE8, 3, 0, 0, 0, 0, 0, 0}},
        RecordCase{{"SetVal(0,mem_0,999999)"}, 0, 0, {0, 12, 0, 0x3F, 0x42, 0x0F, 0, 0, 0, 0, 0}},
        RecordCase{{"IncVal(0,mem_9)"}, 0, 0, {0, 13, 9, 0, 0, 0, 0, 0, 0, 0, 0}},
        RecordCase{{"DecVal(0,mem_1)"}, 0, 0, {0, 14, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        RecordCase{{"Stop(0)", "Label(0,AB)", "Jump(0,AB)"}, 0, 1, {0, 15, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        RecordCase{{"SetVmax(0,10)", "Label(0,L)", "Jump(0,L)"}, 0, 2, {0, 16, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        RecordCase{{"JumpInput(0,L,2,off)", "Label(0,L)"}, 0, 0, {0, 17, 2, 2, 0, 0, 0, 1, 0, 0, 0}},
        RecordCase{{"JumpVal(0,L1,mem_3,5)", "Label(0,L1)"}, 0, 0, {0, 0x12, 3, 5, 0, 0, 0, 1, 0, 0, 0}},
        RecordCase{{"WaitTime(0,999999)"}, 0, 0, {0, 19, 0x3F, 0x42, 0x0F, 0, 0, 0, 0, 0, 0}},
        RecordCase{{"WaitMsg(1,GO)"}, 1, 0, {1, 0x14, 2, 0x47, 0x4F, 0, 0, 0, 0, 0, 0}},
        RecordCase{{"WaitInput(0,1,on)"}, 0, 0, {0, 21, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        RecordCase{{"SendMsg(0,ABCD)"}, 0, 0, {0, 22, 4, 'A', 'B', 'C', 'D', 0, 0, 0, 0}},
        RecordCase{{"JumpNotVal(0,X,mem_4,0)", "Label(0,X)"}, 0, 0, {0, 23, 4, 0, 0, 0, 0, 1, 0, 0, 0}},
        RecordCase{{"Interrupt(0,I,1,falling_rising)", "Label(0,I)"}, 0, 0, {0, 24, 1, 3, 0, 0, 0, 1, 0, 0, 0}},
        RecordCase{{"CfgPower(0,20)"}, 0, 0, {0, 25, 20, 0, 0, 0, 0, 0, 0, 0, 0}},
        RecordCase{{"End(0)"}, 0, 0, {0, 26, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        RecordCase{{"JumpMsg(0,M,ok)", "Label(0,M)"}, 0, 0, {0, 27, 2, 'o', 'k', 0, 0, 1, 0, 0, 0}},
        RecordCase{{"SetXmove(0,0.5)"}, 0, 0, {0, 28, 0, 0, 0, 0x3F, 0, 0, 0, 0, 0}},
        RecordCase{{"Return(0)"}, 0, 0, {0, 29, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        RecordCase{{"IntEnable(0,2)"}, 0, 0, {0, 30, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        RecordCase{{"IntDisable(0,1)"}, 0, 0, {0, 31, 1, 0, 0, 0, 0, 0, 0, 0, 0}}));
// clang-format on

struct RefusalCase {
  // The whole program: one command and nothing else, so no label is defined for a jump to find.
  const char* line;
  // Every error the line gives, in order. A refused jump keeps its record with the label name
  // in it, so label resolution adds a 54 unless the label exists.
  std::vector<int> errors;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.line; }

class Refusals : public CompilerTest, public ::testing::WithParamInterface<RefusalCase> {};

// The full list is compared, so a second error that follows from the first is not overlooked.
// Jump(0,ABCDE) must give 64 for the long name and then 54 for the label not found.
TEST_P(Refusals, ValueOutsideItsRangeGivesItsCode) {
  compile({GetParam().line});
  EXPECT_EQ(errors(), GetParam().errors) << GetParam().line;
}

// Many values lie just past a limit that Records shows as accepted: CfgPower takes 20 and refuses
// 19, WaitTime takes 999999 and refuses 1000000.
INSTANTIATE_TEST_SUITE_P(
    Ranges, Refusals,
    ::testing::Values(
        RefusalCase{"SetVmax(0,1500.01)", {57}}, RefusalCase{"SetVmax(0,0.0029)", {57}},
        RefusalCase{"SetVmin(0,0.0019)", {57}}, RefusalCase{"SetAmax(0,6000.001)", {57}},
        RefusalCase{"SetVdest(0,-1500.1)", {57}}, RefusalCase{"SetXdest(0,10000000)", {57}},
        RefusalCase{"SetXmove(0,-10000000)", {57}}, RefusalCase{"GoHome(0,1000.5)", {57}},
        RefusalCase{"CfgDriver(0,4)", {58}}, RefusalCase{"SetOut(0,3,on)", {59}},
        RefusalCase{"SetOut(0,0,on)", {59}}, RefusalCase{"SetOut(0,1,On)", {60}},
        RefusalCase{"SetVal(0,mem_10,1)", {61}}, RefusalCase{"SetVal(0,MEM_1,1)", {61}},
        RefusalCase{"SetVal(0,mem_1,1000000)", {57}}, RefusalCase{"SetVal(0,mem_1,-1)", {57}},
        RefusalCase{"IncVal(0,mem)", {61}}, RefusalCase{"Label(0,ABCDE)", {64}},
        RefusalCase{"Jump(0,ABCDE)", {64, 54}}, RefusalCase{"JumpInput(0,L,3,on)", {65, 54}},
        RefusalCase{"JumpInput(0,L,1,no)", {60, 54}},
        RefusalCase{"JumpVal(0,L,mem_1,1000000)", {57, 54}},
        RefusalCase{"WaitTime(0,1000000)", {57}}, RefusalCase{"WaitTime(0,-1)", {57}},
        RefusalCase{"WaitMsg(0,HELLO)", {66}}, RefusalCase{"WaitInput(0,0,on)", {65}},
        RefusalCase{"Interrupt(0,L,1,up)", {67, 54}}, RefusalCase{"CfgPower(0,19)", {57}},
        RefusalCase{"CfgPower(0,101)", {57}}, RefusalCase{"JumpMsg(0,LABEL,m)", {64, 54}},
        RefusalCase{"JumpMsg(0,L,MESSG)", {66, 54}}, RefusalCase{"IntEnable(0,3)", {65}},
        RefusalCase{"Stop(16)", {56}}, RefusalCase{"Stop(-1)", {56}}));

// The record is taken and gets its module and command code before the value is checked. The
// refused 4 is not stored, so byte 2 stays 0.
TEST_F(CompilerTest, RefusedValueKeepsTheTakenRecordWithItsFirstBytes) {
  compile({"CfgDriver(3,4)"});
  EXPECT_EQ(errors(), std::vector<int>{58});
  EXPECT_EQ(hex(comp().record(3, 0)), (std::vector<int>{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(comp().moduleRecordCount[3], 1u);
  // The two counts differ here: the module has one record, but the refused command is not counted
  // as a command.
  EXPECT_EQ(comp().commandCount, 0u);
}

// Addresses run from 0 to 15, so 16 and -1 are the nearest values outside. Without a valid module
// there is no record list to write to, and all counts stay 0.
TEST_F(CompilerTest, BadModuleAddressTakesNoRecord) {
  compile({"Stop(16)", "Stop(-1)"});
  EXPECT_EQ(errors(), (std::vector<int>{56, 56}));
  for (const auto count : comp().moduleRecordCount) EXPECT_EQ(count, 0u);
}

TEST_F(CompilerTest, FailedCheckKeepsBytesWrittenBeforeIt) {
  // The input is written before the state is refused; the label field stays empty, so even
  // with L defined the kept record names no label and resolution gives 54.
  compile({"JumpInput(0,L,2,no)", "Label(0,L)"});
  EXPECT_EQ(errors(), (std::vector<int>{60, 54}));
  // Byte 2 holds input 2, byte 3 would hold the state, and bytes 7 to 10 would hold the label
  // name.
  EXPECT_EQ(hex(comp().record(0, 0)), (std::vector<int>{0, 17, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Until labels are resolved, the field that later holds the record index holds the name itself.
// Four characters fill it completely, with no terminating zero.
TEST_F(CompilerTest, JumpLabelFieldBeforeResolutionHoldsTheName) {
  // Module 1's jump has no label; its name stays in bytes 7..10 and gives 54.
  compile({"Jump(1,ABCD)"});
  EXPECT_EQ(errors(), std::vector<int>{54});
  EXPECT_EQ(hex(comp().record(1, 0)), (std::vector<int>{1, 16, 0, 0, 0, 0, 0, 'A', 'B', 'C', 'D'}));
  // A shorter name is padded with zeros. The 'A' is the character, not a record index.
  compile({"Jump(0,A)"});
  EXPECT_EQ(hex(comp().record(0, 0)), (std::vector<int>{0, 16, 0, 0, 0, 0, 0, 'A', 0, 0, 0}));
}

}  // namespace
}  // namespace qx::test
