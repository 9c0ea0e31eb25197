/*
 * Checks the help data and the editing aids against the command catalogue, with the command id as
 * the common index into both tables. One loop compares each help row with its catalogue row in
 * general, and the other tests fix exact texts, orders and groupings. The last part covers what an
 * editor asks while the user types: the call tip with the span of each parameter, the call that is
 * open at the caret and the word to complete. Rows, ids and expected lists depend on each other,
 * so a new or moved command touches several tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "help/CommandHelp.h"

namespace qx {
namespace {

// value() throws for an unknown name, so a misspelt command fails the test instead of reading
// another row.
std::uint8_t idOf(std::string_view name) { return findCommand(name).value(); }

// Every help row must fit its catalogue row: as many argument letters, parameter lines, dialog
// labels at most and call-tip parts as the command has parameters.
TEST(CommandHelp, EveryRowFitsItsCatalogueRow) {
  for (std::uint8_t id = 0; id < kCommandKinds; ++id) {
    const CatalogueRow& command = commandCatalogue()[id];
    const CommandHelp& help = commandHelp()[id];
    SCOPED_TRACE(std::string(command.name));

    // Takes the text up to and including the first ')', so that "(A,B)     " becomes "(A,B)" with
    // one comma and two parameters. Counting commas plus one cannot give 0, so the check presumes
    // at least one parameter.
    const auto letters = help.parameters.substr(0, help.parameters.find(')') + 1);
    EXPECT_EQ(std::count(letters.begin(), letters.end(), ',') + 1, command.paramCount);

    const auto lines = parameterHelpLines(id);
    // The lines below read entries 0 and 1 and start counting at entry 2, so a shorter result has
    // to end the test here.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, command.name.size()), command.name);
    EXPECT_EQ(lines[0].size(), command.name.size() + 10);  // letters padded to 10
    EXPECT_EQ(lines[1], "");
    // Counts lines shaped like "A - Adres". A range line such as "    [0:15] " has a blank at
    // index 2 and is passed over. The size test keeps the indexing within the string.
    const auto nameLines = std::count_if(lines.begin() + 2, lines.end(), [](const std::string& l) {
      return l.size() > 4 && l[1] == ' ' && l[2] == '-' && l[3] == ' ';
    });
    EXPECT_EQ(nameLines, command.paramCount);

    for (std::size_t label = 0; label < help.dialogLabels.size(); ++label) {
      if (!help.dialogLabels[label].empty()) {
        // Label 0 belongs to the second parameter, as the first has none. With two parameters only
        // label 0 may be filled.
        EXPECT_LT(label + 1, command.paramCount);
      }
    }
    EXPECT_EQ(callTip(id).parameterSpans.size(), command.paramCount);
  }
}

// A dollar ends a line instead of separating two, so "a$" is one line and "$" is one empty line.
// This differs from splitProgramText, where a final break opens another line. Tabs and blanks are
// kept.
TEST(CommandHelp, DollarBreaksLines) {
  const struct {
    std::string_view text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a$", {"a"}},
      {"$", {""}},
      {"$$", {"", ""}},
      {"a$$b", {"a", "", "b"}},
      {"a $\tb$c", {"a ", "\tb", "c"}},
      {"a$b$", {"a", "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitHelpText(c.text), c.lines) << c.text;
  }
}

TEST(CommandHelp, RenderedTexts) {
  EXPECT_EQ(splitHelpText(commandHelp()[idOf("MotorEnable")].description),
            (std::vector<std::string>{
                "Ustawienie sygnału ENABLE\t\t\t\t\t", "",
                "Funkcja umożliwia ustawienie sygnału ENABLE sterownika w stan aktywny"}));
  EXPECT_EQ(parameterHelpLines(idOf("CfgDriver")).front(), "CfgDriver(A,B)     ");
  // A has a range line of its own below its name, while B, a memory variable, has none. The
  // trailing blanks are part of the expected text.
  EXPECT_EQ(
      parameterHelpLines(idOf("IncVal")),
      (std::vector<std::string>{"IncVal(A,B)     ", "", "A - Adres Quexa/silnika ", "    [0:15] ",
                                "B - Zmienna w pamięci                       "}));
  EXPECT_EQ(
      parameterHelpLines(idOf("End")),
      (std::vector<std::string>{"End(A)       ", "", "A - Adres Quexa/silnika ", "    [0:15] "}));
}

TEST(CommandHelp, InsertionTexts) {
  const struct {
    std::string_view name;
    InsertionMode mode;
    std::string text;
  } cases[] = {
      {"SetVmax", InsertionMode::BlankCommand, "SetVmax() "},
      {"JumpInput", InsertionMode::BlankCommand, "JumpInput() "},
      {"MotorEnable", InsertionMode::CommandWithCommas, "MotorEnable() "},
      {"SetVmax", InsertionMode::CommandWithCommas, "SetVmax(,) "},
      {"WaitInput", InsertionMode::CommandWithCommas, "WaitInput(,,) "},
      {"JumpInput", InsertionMode::CommandWithCommas, "JumpInput(,,,) "},
  };
  // A blank command has empty brackets however many parameters it takes. The other mode writes one
  // comma fewer than there are parameters, three for the four of JumpInput. Both end in a blank.
  for (const auto& c : cases) {
    EXPECT_EQ(commandTemplate(idOf(c.name), c.mode), c.text);
  }
  // A finished call has no trailing blank. Empty values keep their commas, so later values stay in
  // position, and the number of values is not checked: End without any gives "End()".
  EXPECT_EQ(commandCall("SetVmax", {"3", "120.5"}), "SetVmax(3,120.5)");
  EXPECT_EQ(commandCall("SetVmax", {"3", ""}), "SetVmax(3,)");
  EXPECT_EQ(commandCall("WaitInput", {"", "", ""}), "WaitInput(,,)");
  EXPECT_EQ(commandCall("End", {}), "End()");
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  // The blank is added once text has content, so empty words at the front would leave no trace in
  // the result.
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

TEST(CommandHelp, KeywordsAreTheCommandsAndTheLanguageWords) {
  EXPECT_EQ(joined(highlightKeywords()),
            "BRAKE CFGDRIVER CFGPOWER DECVAL END FALLING FALLING_RISING GOHOME INCVAL INTDISABLE "
            "INTENABLE INTERRUPT JUMP JUMPINPUT JUMPMSG JUMPNOTVAL JUMPVAL LABEL MEM_0 MEM_1 MEM_2 "
            "MEM_3 MEM_4 MEM_5 MEM_6 MEM_7 MEM_8 MEM_9 MOTORDISABLE MOTORENABLE OFF ON RETURN "
            "RISING SENDMSG SETAMAX SETOUT SETVAL SETVDEST SETVMAX SETVMIN SETXDEST SETXMOVE STOP "
            "WAITINPUT WAITMSG WAITTIME");
  // 32 commands plus 15 language words: ten memory names, ON, OFF and the three edge words.
  EXPECT_EQ(highlightKeywords().size(), 47u);
}

TEST(CommandHelp, CompletionListOrder) {
  std::vector<std::string> entries;
  // The list has its own order, not that of the ids: Brake has id 9 but is the eleventh entry.
  for (std::uint8_t id : completionOrder()) entries.push_back(completionEntry(id));
  EXPECT_EQ(joined(entries),
            "CfgDriver() SetVmin() SetVmax() SetAmax() MotorEnable() MotorDisable() SetVdest() "
            "SetXdest() SetXmove() GoHome() Brake() Stop() SetOut() SetVal() IncVal() DecVal() "
            "Label() Jump() JumpMsg() JumpInput() JumpVal() JumpNotVal() WaitTime() WaitMsg() "
            "WaitInput() SendMsg() Interrupt() CfgPower() End() Return() IntEnable() "
            "IntDisable()");
}

// The hint panel's rows: ids per group top to bottom, and the top of each group at 24 px a row
// plus 16 px a group.
TEST(CommandHelp, PanelGroups) {
  const std::vector<std::vector<int>> groups = {
      {0, 1, 2, 3, 25},           {15, 16, 17, 18, 23, 24, 27}, {19, 20, 21},
      {4, 5, 6, 7, 28, 8, 9, 10}, {11, 12, 13, 14, 22, 26},     {29, 30, 31}};
  const int groupTops[] = {8, 144, 328, 416, 624, 784};
  std::vector<std::vector<int>> found(kPanelGroups);
  // Walks the slots from top to bottom and looks up the id that holds each one, which turns the
  // table of slots per id into ids per group. A missing or doubled slot shows up in the final
  // comparison.
  for (int slot = 0; slot < kCommandKinds; ++slot) {
    for (int id = 0; id < kCommandKinds; ++id) {
      const CommandHelp& help = commandHelp()[id];
      if (help.panelSlot != slot) continue;
      if (found[help.panelGroup].empty()) {
        // Runs for the first row of a group only. Group 1 starts at slot 5, so its top is 8 + 24 *
        // 5 + 16 * 1 = 144.
        EXPECT_EQ(8 + 24 * slot + 16 * help.panelGroup, groupTops[help.panelGroup]);
      }
      found[help.panelGroup].push_back(id);
    }
  }
  EXPECT_EQ(found, groups);
}

TEST(CommandHelp, PicturesAndColours) {
  for (int id = 0; id < kCommandKinds; ++id) {
    SCOPED_TRACE(id);
    const bool amber = id <= 10 || id == 25 || id >= 28;
    EXPECT_EQ(commandHelp()[id].colour, amber ? HelpColour::Amber : HelpColour::Navy);
    const PictureScene* scene = pictureOfCommand(static_cast<std::uint8_t>(id));
    // Ids 27 and 29 to 31 have no picture, which leaves 28 as the one id above 27 that has one.
    if (id == 27 || id >= 29) {
      EXPECT_EQ(scene, nullptr);
      continue;
    }
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->kind, amber ? PictureKind::Axis : PictureKind::ProgramLines);
  }
  // Compares pointers, so the two commands must share one scene, not merely have equal ones.
  EXPECT_EQ(pictureOfCommand(idOf("SetXmove")), pictureOfCommand(idOf("SetXdest")));
}

TEST(CommandHelp, CallTipText) {
  const CallTip tip = callTip(idOf("SetVmax"));
  EXPECT_EQ(tip.text,
            "(A,B)  A - Adres Quexa/silnika [0:15]  B - Prędkość maksymalna [0.3 : 1500.0]");
  ASSERT_EQ(tip.parameterSpans.size(), 2u);
  const auto part = [&tip](int i) {
    // A span is a begin and an end offset, with the end not included, while substr wants a length.
    // The offsets count bytes, so a letter like "ę" takes two in UTF-8.
    const auto [begin, end] = tip.parameterSpans[i];
    return tip.text.substr(begin, end - begin);
  };
  EXPECT_EQ(part(0), "A - Adres Quexa/silnika [0:15]");
  EXPECT_EQ(part(1), "B - Prędkość maksymalna [0.3 : 1500.0]");

  const CallTip incVal = callTip(idOf("IncVal"));
  // Without a length substr runs to the end of the text, so this also shows that nothing follows
  // the last parameter.
  EXPECT_EQ(incVal.text.substr(incVal.parameterSpans[1].first), "B - Zmienna w pamięci");
}

TEST(CommandHelp, CallAtCaret) {
  const struct {
    std::string_view line;
    int id;  // -1: no call
    int parameter;
  } cases[] = {
      {"SetVmax(", 2, 0},
      {"SetVmax(0,", 2, 1},
      {"  JumpVal(0,L1,mem_3,", 18, 3},
      {"SetVmax(0,(1+2)*", 2, 1},
      {"Foo(SetVmax(0,", 2, 1},
      {"SetVmax(0,1)", -1, 0},
      {"SetVmax(0,1) Brake(", 9, 0},
      {"setvmax(", -1, 0},
      {"SetVmax", -1, 0},
      {"% SetVmax(", -1, 0},
      {"SetVmax(0,1) % Brake(", -1, 0},
      {"#speed=SetVmax(", -1, 0},
      {"", -1, 0},
  };
  // Each line is the text up to the caret, and parameter counts from 0. The brackets in "(1+2)*"
  // are closed again and do not hide SetVmax, whereas a closed call, a comment or a definition
  // yields no call.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto call = callAtCaret(c.line);
    if (c.id < 0) {
      EXPECT_FALSE(call.has_value());
      continue;
    }
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->id, c.id);
    EXPECT_EQ(call->parameter, c.parameter);
  }
  // Two blanks and five letters put the bracket at index 7.
  EXPECT_EQ(callAtCaret("  Brake(")->openParen, 7u);
}

TEST(CommandHelp, CompletionWordEndsAtBracketsDotAndSpace) {
  const struct {
    std::string_view line;
    std::size_t caret, begin, end;
  } cases[] = {
      {"", 0, 0, 0},
      {"SetV", 4, 0, 4},
      {"  SetV", 6, 2, 6},
      {"SetVmax(0,1)", 3, 0, 7},
      {"SetVmax(0,1)", 8, 8, 11},  // "0,1": a comma does not end a word
      {"a.bc", 3, 2, 4},
      {"x[ab]", 4, 2, 4},
      {"Brake() SetV", 12, 8, 12},
      {"\tSetV", 5, 0, 5},  // a tab does not end a word either
      {"abc", 9, 0, 3},
  };
  // The word reaches both ways from the caret: at 3 in "SetVmax(0,1)" it is 0 to 7, with the end
  // not included. A caret past the end, 9 in "abc", is treated as being at the end.
  for (const auto& c : cases) {
    const WordRange word = completionWord(c.line, c.caret);
    EXPECT_EQ(word.begin, c.begin) << c.line << " @" << c.caret;
    EXPECT_EQ(word.end, c.end) << c.line << " @" << c.caret;
  }
}

}  // namespace
}  // namespace qx
