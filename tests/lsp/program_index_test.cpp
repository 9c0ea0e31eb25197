// Where the pieces of a line stand as written, as the compiler splits it; positions in the
// protocol's units; named parameters resolved as the compiler replaces them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/ProgramIndex.h"
#include "lsp/TextPositions.h"

namespace {

using namespace qx::lsp;

// "kind name [begin,end) | parameter [begin,end) ..." of one line.
std::string described(const std::string& line) {
  const SourceLine source = readSourceLine(line);
  const char* kinds[] = {"blank", "comment", "command", "definition"};
  std::string text = kinds[static_cast<int>(source.kind)];
  const auto token = [](const SourceToken& t) {
    return t.text + " [" + std::to_string(t.begin) + "," + std::to_string(t.end) + ")";
  };
  if (source.kind == LineKind::Command || source.kind == LineKind::Definition) {
    text += " " + token(source.name);
  }
  for (const SourceToken& parameter : source.parameters) text += " | " + token(parameter);
  for (const SourceToken& word : source.valueWords) text += " / " + token(word);
  if (source.command) text += " #" + std::to_string(*source.command);
  return text;
}

TEST(SourceLines, PiecesStandWhereTheyAreWritten) {
  const std::vector<std::pair<std::string, std::string>> table = {
      {"SetVmax(0,120.5)", "command SetVmax [0,7) | 0 [8,9) | 120.5 [10,15) #2"},
      {" Label ( 3 , L1 )", "command Label [1,6) | 3 [9,10) | L1 [13,15) #15"},
      {"Set Vmax(0,1)", "command SetVmax [0,8) | 0 [9,10) | 1 [11,12) #2"},
      {"St\xC3\xB3p(0)", "command Stp [0,5) | 0 [6,7)"},  // "Stóp": the ó is not read
      {"Stop((0)", "command Stop [0,4) | 0 [5,7) #10"},
      {"SetOut(0,,on)", "command SetOut [0,6) | 0 [7,8) |  [9,9) | on [10,12) #11"},
      {"Stop()", "command Stop [0,4) #10"},
      {"Stop(0)%x,y", "command Stop [0,4) | 0 [5,6) #10"},
      {"SetOut(0,1,", "command SetOut [0,6) | 0 [7,8) | 1 [9,10) |  [11,11) #11"},
      {"Sto%p(0)", "command Sto [0,3)"},
      {"#half=feed/2 % comment", "definition half [1,5) | feed/2 [6,12) / feed [6,10)"},
      {"#x=a*-b1+2c", "definition x [1,2) | a*-b1+2c [3,11) / a [3,4) / b1 [6,8)"},
      {"#m", "definition m [1,2)"},
      {"   % comment", "comment"},
      {" \t ", "blank"},
  };
  for (const auto& [line, expected] : table) EXPECT_EQ(described(line), expected) << line;
}

TEST(SourceLines, ParametersResolveAsTheCompilerReplacesThem) {
  ProgramIndex index;
  qx::CompiledProgram compiler;
  index.update("#a=b\n#b=7\n#lab=L1\n#sp=1.5\nWaitTime(0,a)\nJump(0,lab)\n#a2=a", compiler);
  const auto resolved = [&](const std::string& written, int line) {
    const ResolvedValue value = index.resolve(written, line);
    std::string text(1, value.type);
    text += value.type == 'i'   ? std::to_string(value.intValue)
            : value.type == 'f' ? std::to_string(value.floatValue)
                                : value.text;
    if (value.namedBy) text += " by " + std::to_string(*value.namedBy);
    return text;
  };
  EXPECT_EQ(resolved("a", 4), "i7 by 0");  // a is "b", and b, defined later, is 7
  EXPECT_EQ(resolved("a", 1), "sb by 0");  // before b is defined
  EXPECT_EQ(resolved("a", 0), "sa");       // before a is defined
  EXPECT_EQ(resolved("lab", 5), "sL1 by 2");
  EXPECT_EQ(resolved("sp", 5), "f1.500000 by 3");
  EXPECT_EQ(resolved("-12", 5), "i-12");
  EXPECT_EQ(resolved("1.2.3", 5), "*1.2.3");
  EXPECT_EQ(index.moduleOf(4), 0);
  EXPECT_EQ(index.moduleOf(0), -1);
  ASSERT_EQ(index.labelJumps().size(), 1u);
  EXPECT_EQ(index.labelJumps()[0].token.text, "L1");
  // Uses of named parameters: in commands and in the values of later definitions (the "b" of
  // "#a=b" is a text there, as b is not yet defined).
  std::vector<std::string> uses;
  for (const auto& [entry, site] : index.namedParameterUses()) {
    uses.push_back(std::to_string(entry) + "@" + std::to_string(site.line));
  }
  EXPECT_EQ(uses, (std::vector<std::string>{"0@4", "2@5", "0@6"}));
}

TEST(TextPositions, UnitsAndBytesOfEachEncoding) {
  // "a", "ż" (2 bytes, 1 UTF-16 unit), "😀" (4 bytes, 2 units), "b".
  const std::string line =
      "a\xC5\xBC\xF0\x9F\x98\x80"
      "b";
  struct Case {
    PositionEncoding encoding;
    std::vector<std::size_t> unitsAtBytes;  // at bytes 0, 1, 3, 7, 8
  };
  const std::vector<std::size_t> bytes = {0, 1, 3, 7, 8};
  const std::vector<Case> table = {
      {PositionEncoding::Utf8, {0, 1, 3, 7, 8}},
      {PositionEncoding::Utf16, {0, 1, 2, 4, 5}},
      {PositionEncoding::Utf32, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : table) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      EXPECT_EQ(unitsBefore(line, bytes[i], c.encoding), c.unitsAtBytes[i]);
      EXPECT_EQ(byteOffsetOf(line, c.unitsAtBytes[i], c.encoding), bytes[i]);
    }
    EXPECT_EQ(byteOffsetOf(line, 99, c.encoding), line.size()) << "past the end: the end";
  }
  // Inside a character: its start.
  EXPECT_EQ(byteOffsetOf(line, 3, PositionEncoding::Utf16), 3u);
  EXPECT_EQ(byteOffsetOf(line, 2, PositionEncoding::Utf8), 1u);
  // A byte that begins no character counts as one.
  EXPECT_EQ(unitsBefore("\xC5x", 2, PositionEncoding::Utf16), 2u);
}

}  // namespace
