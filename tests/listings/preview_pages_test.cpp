/*
 * Tests the text pages built from a CompiledProgram in memory: one page of named parameters, and
 * one page of commands for each module. The fixture's store() appends an entry and raises the
 * count that bounds what the pages show; the page functions then return lines that are compared
 * exactly. The separator argument is the decimal mark, so the same float is expected with a point
 * or with a comma.
 */
#include <gtest/gtest.h>

#include <memory>

#include "listings/Listings.h"
#include "tests/listings/Support.h"

namespace qx::listings {
namespace {

using testing::floatSlot;
using testing::intSlot;
using testing::makeCommand;
using testing::makeParam;
using testing::otherSlot;
using testing::stringSlot;
using Lines = std::vector<std::string>;

class PreviewPages : public ::testing::Test {
 protected:
  std::unique_ptr<CompiledProgram> m_comp = std::make_unique<CompiledProgram>();

  // Writes at the current count and then raises it, so entries keep the order of the calls. The
  // table must still have room for one more entry.
  void store(StoredCommand command) {
    m_comp->commandTable[m_comp->commandCount++] = std::move(command);
  }
  void store(NamedParameter param) {
    m_comp->paramTable[m_comp->namedParamCount++] = std::move(param);
  }
};

TEST_F(PreviewPages, NothingStoredGivesEmptyPages) {
  // Stale entries past the counts are never shown.
  m_comp->commandTable[0] = makeCommand("Run", {intSlot(0)});
  m_comp->paramTable[0] = makeParam("OLD", 'i', 1);
  EXPECT_TRUE(variablesPage(*m_comp, ".").empty());
  for (const auto& page : modulePages(*m_comp, ".")) EXPECT_TRUE(page.empty());
}

TEST_F(PreviewPages, VariablesLineUpTheirEqualSigns) {
  store(makeParam("SPEED", 'i', 120));
  store(makeParam("ACC", 'f', 0, 0.5f));
  store(makeParam("ID", 's', 0, 0.0f, "ab\xB3"));
  // The letter '?' names no known type, so the value stays blank although the integer, float and
  // string are all set. The name and its equal sign are still shown.
  store(makeParam("Q", '?', 5, 5.0f, "five"));
  store(makeParam("NEG", 'f', 0, -2.0f));
  EXPECT_EQ(variablesPage(*m_comp, ","), (Lines{
                                             "# SPEED = 120",
                                             "# ACC   = 0,500",
                                             "# ID    = ab\xB3",
                                             "# Q     = ",
                                             "# NEG   = -2,000",
                                         }));
}

TEST_F(PreviewPages, SingleVariableGetsNoExtraSpaces) {
  store(makeParam("SPEED", 'f', 0, 12345.678f));
  // Seven significant digits are kept before the three decimals are filled in: 12345.678 becomes
  // 12345.68 and prints as 12345.680, not 12345.678.
  EXPECT_EQ(variablesPage(*m_comp, "."), Lines{"# SPEED = 12345.680"});
}

TEST_F(PreviewPages, CommandLines) {
  struct Case {
    const char* what;
    StoredCommand command;
    const char* separator;
    std::string line;
  };
  const Case cases[] = {
      {"float speed", makeCommand("SetVmax", {intSlot(3), floatSlot(120.5f)}), ".",
       "SetVmax(3; 120.500)"},
      {"comma separator", makeCommand("SetVmax", {intSlot(3), floatSlot(120.5f)}), ",",
       "SetVmax(3; 120,500)"},
      {"module only", makeCommand("Run", {intSlot(3)}), ".", "Run(3)"},
      {"string as held", makeCommand("Label", {intSlot(3), stringSlot("L1")}), ".", "Label(3; L1)"},
      {"unknown letter keeps its separator",
       makeCommand("Odd", {intSlot(3), otherSlot('*'), intSlot(-7)}), ".", "Odd(3; ; -7)"},
      {"unknown last slot", makeCommand("Odd", {intSlot(3), otherSlot('z')}), ".", "Odd(3; )"},
      {"large float", makeCommand("GoAbs", {intSlot(3), floatSlot(-12345678.0f)}), ".",
       "GoAbs(3; -1.234568E7)"},
  };
  for (const auto& c : cases) {
    // Setting the count back to 0 makes store() overwrite entry 0, so each case sees only its own
    // command. Page 3 is read because each case has 3 in its first slot.
    m_comp->commandCount = 0;
    store(c.command);
    const auto pages = modulePages(*m_comp, c.separator);
    EXPECT_EQ(pages[3], Lines{c.line}) << c.what;
  }
}

TEST_F(PreviewPages, EachModuleGetsItsCommandsInProgramOrder) {
  store(makeCommand("SetVmax", {intSlot(9), floatSlot(1.0f)}));
  store(makeCommand("Run", {intSlot(9)}));
  store(makeCommand("Wait", {intSlot(9), intSlot(100)}));
  auto pages = modulePages(*m_comp, ".");
  EXPECT_EQ(pages[9], (Lines{"SetVmax(9; 1.000)", "Run(9)", "Wait(9; 100)"}));
  for (int module = 0; module < kModuleCount; ++module) {
    if (module != 9) {
      EXPECT_TRUE(pages[module].empty()) << module;
    }
  }

  m_comp->commandCount = 0;
  store(makeCommand("A", {intSlot(0)}));
  store(makeCommand("B", {intSlot(15)}));
  store(makeCommand("C", {intSlot(0)}));
  // Modules 16 and -1 lie just outside 0 to 15, so these two commands belong on no page.
  store(makeCommand("Lost", {intSlot(16)}));
  store(makeCommand("Lost", {intSlot(-1)}));
  store(makeCommand("D", {intSlot(15)}));
  pages = modulePages(*m_comp, ".");
  EXPECT_EQ(pages[0], (Lines{"A(0)", "C(0)"}));
  EXPECT_EQ(pages[15], (Lines{"B(15)", "D(15)"}));
  // A, B, C and D make four lines. A higher total would mean that a "Lost" command had been
  // wrapped or clamped onto some page.
  std::size_t shown = 0;
  for (const auto& page : pages) shown += page.size();
  EXPECT_EQ(shown, 4u);
}

}  // namespace
}  // namespace qx::listings
