/*
 * Pins down how IniText reads and edits INI text. One table of cases calls setValue on the Options
 * section and compares the whole resulting text, so a change to an unrelated byte fails as surely
 * as a wrong value. A second table looks values up through value and tells a missing key from an
 * empty one. The last test parses text and asks for it back unedited, first with awkward line
 * breaks and then with random bytes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "settings/IniText.h"

namespace qx::settings {
namespace {

using namespace std::string_literals;

// The texts are std::string rather than const char* because one case holds a NUL byte, which would
// otherwise cut the text short. The key and value views point at string literals, which outlive
// the tests.
struct SetCase {
  const char* name;
  std::string before;
  std::string_view key;
  std::string_view value;
  std::string after;
};

class IniSetValue : public ::testing::TestWithParam<SetCase> {};

// The section is always Options, so a case about other sections has to put them into the before
// text. Comparing the full text also covers line breaks, comments and duplicate entries.
TEST_P(IniSetValue, ChangesOnlyTheKey) {
  const SetCase& c = GetParam();
  IniText ini = IniText::parse(c.before);
  ini.setValue("Options", c.key, c.value);
  EXPECT_EQ(ini.text(), c.after);
}

// An existing entry is rewritten as name=value with the name as the file spells it: AutoSave set
// to 0 turns "autosave=1" into "autosave=0", and "  A = 1 " becomes "A=2" without its blanks. A
// new key goes after the last entry of the first matching section, ahead of a blank line that
// separates the next one. Its line break follows the file's own style, be it LF, CR or CR LF; an
// empty file gets CR LF.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniSetValue,
    ::testing::Values(
        SetCase{"ReplaceKeepsOtherSectionsCommentsAndUnknownKeys",
                "; written by hand\r\n[Other]\r\nB=1\r\n[Options]\r\nA=1\r\nUnknown=zz\r\nB=2\r\n"
                "\r\n[Last]\r\nB=3\r\n",
                "B", "7",
                "; written by hand\r\n[Other]\r\nB=1\r\n[Options]\r\nA=1\r\nUnknown=zz\r\nB=7\r\n"
                "\r\n[Last]\r\nB=3\r\n"},
        SetCase{"LineFeedFileStaysLineFeed", "[Options]\nA=1\nB=2\n", "A", "0",
                "[Options]\nA=0\nB=2\n"},
        SetCase{"LineFeedFileGetsLineFeedForNewKey", "[Options]\nA=1\n", "Top", "10",
                "[Options]\nA=1\nTop=10\n"},
        SetCase{"NewKeyGoesBeforeTheBlankLineOfTheNextSection",
                "[Options]\r\nA=1\r\n\r\n[Next]\r\nC=3\r\n", "B", "v",
                "[Options]\r\nA=1\r\nB=v\r\n\r\n[Next]\r\nC=3\r\n"},
        SetCase{"MissingSectionIsAddedAtTheEnd", "[Other]\nX=1\n", "A", "v",
                "[Other]\nX=1\n[Options]\nA=v\n"},
        SetCase{"EmptyFileGetsCrLf", "", "A", "v", "[Options]\r\nA=v\r\n"},
        SetCase{"LastLineWithoutBreakGetsOneBeforeANewKey", "[Options]\r\nA=1", "B", "2",
                "[Options]\r\nA=1\r\nB=2\r\n"},
        SetCase{"LastLineWithoutBreakKeepsItsMissingBreak", "[Options]\r\nA=1", "A", "5",
                "[Options]\r\nA=5"},
        SetCase{"NamesMatchWithoutRegardToCase", "[options]\r\nautosave=1\r\n", "AutoSave", "0",
                "[options]\r\nautosave=0\r\n"},
        SetCase{"FirstOfTwoEqualKeysIsWritten", "[Options]\r\nA=1\r\nA=2\r\n", "A", "3",
                "[Options]\r\nA=3\r\nA=2\r\n"},
        SetCase{"SameKeyInAnotherSectionIsNotTouched", "[Other]\r\nA=1\r\n[Options]\r\n", "A", "2",
                "[Other]\r\nA=1\r\n[Options]\r\nA=2\r\n"},
        SetCase{"FirstOfTwoEqualSectionsIsWritten", "[Options]\r\nA=1\r\n[Options]\r\nB=1\r\n", "B",
                "2", "[Options]\r\nA=1\r\nB=2\r\n[Options]\r\nB=1\r\n"},
        SetCase{"BackslashIsWrittenAsItIs", "[Options]\r\nAutoLoadFile=x\r\n", "AutoLoadFile",
                "c:\\", "[Options]\r\nAutoLoadFile=c:\\\r\n"},
        SetCase{"EightBitPathOfAnotherKeyStays",
                "[Options]\r\nAutoLoadFile=C:\\Programy\\\xB9\xE6\xEA.txt\r\nA=1\r\n", "A", "0",
                "[Options]\r\nAutoLoadFile=C:\\Programy\\\xB9\xE6\xEA.txt\r\nA=0\r\n"},
        SetCase{"CommentedKeyIsNoEntry", "[Options]\r\n;A=1\r\n", "A", "2",
                "[Options]\r\n;A=1\r\nA=2\r\n"},
        SetCase{"ByteOrderMarkBeforeTheHeader", "\xEF\xBB\xBF[Options]\r\nA=1\r\n", "A", "2",
                "\xEF\xBB\xBF[Options]\r\nA=2\r\n"},
        SetCase{"LoneCarriageReturns", "[Options]\rA=1\r", "B", "2", "[Options]\rA=1\rB=2\r"},
        SetCase{"BlanksAroundNamesAreNotPartOfThem", "[ Options ]\r\n  A = 1 \r\n", "A", "2",
                "[ Options ]\r\nA=2\r\n"},
        SetCase{"NulBytesAndGarbageLinesStay", "\x01\x02\0zz\r\n[Options]\r\n\xFF\xFE=\r\n"s, "A",
                "1", "\x01\x02\0zz\r\n[Options]\r\n\xFF\xFE=\r\nA=1\r\n"s}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty optional means that the key was not found, while an optional holding "" means that it
// was found with nothing after the equals sign. The EmptyValue and MissingKey cases depend on that
// difference.
struct ValueCase {
  const char* name;
  std::string text;
  std::string_view key;
  std::optional<std::string> value;
};

class IniValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(IniValue, ReadsAsTheWindowsReaderDoes) {
  const ValueCase& c = GetParam();
  EXPECT_EQ(IniText::parse(c.text).value("Options", c.key), c.value);
}

// The first equals sign ends the name, so "A=b=c" gives "b=c". One pair of quotes is dropped only
// if both ends use the same kind: 'x' gives x, but "x' keeps both marks. Keys ahead of any header,
// or below a header that lacks its bracket, belong to no section and are not found.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniValue,
    ::testing::Values(ValueCase{"BlanksAroundAreDropped", "[Options]\r\n  A =\t 1 \r\n", "A", "1"},
                      ValueCase{"InnerBlanksStay", "[Options]\r\nA=a  b\r\n", "A", "a  b"},
                      ValueCase{"DoubleQuotesAreDropped", "[Options]\r\nA=\"x y\"\r\n", "A", "x y"},
                      ValueCase{"SingleQuotesAreDropped", "[Options]\r\nA='x'\r\n", "A", "x"},
                      ValueCase{"UnmatchedQuotesStay", "[Options]\r\nA=\"x'\r\n", "A", "\"x'"},
                      ValueCase{"EmptyValue", "[Options]\r\nA=\r\n", "A", ""},
                      ValueCase{"EqualsSignInTheValue", "[Options]\r\nA=b=c\r\n", "A", "b=c"},
                      ValueCase{"Backslash", "[Options]\r\nA=c:\\\r\n", "A", "c:\\"},
                      ValueCase{"MissingKey", "[Options]\r\nB=1\r\n", "A", std::nullopt},
                      ValueCase{"MissingSection", "A=1\r\n[Other]\r\nA=2\r\n", "A", std::nullopt},
                      ValueCase{"KeyOfTheNextSection", "[Options]\r\n[Other]\r\nA=2\r\n", "A",
                                std::nullopt},
                      ValueCase{"FirstOfTwoEqualKeys", "[Options]\nA=1\nA=2\n", "A", "1"},
                      ValueCase{"CaseOfNames", "[OPTIONS]\nautoconnect=0\n", "AutoConnect", "0"},
                      ValueCase{"HeaderWithoutClosingBracketIsNoHeader", "[Options\r\nA=1\r\n", "A",
                                std::nullopt},
                      ValueCase{"LastLineWithoutBreak", "[Options]\r\nA=9", "A", "9"},
                      ValueCase{"ByteOrderMark", "\xEF\xBB\xBF[Options]\nA=1\n", "A", "1"}),
    [](const auto& info) { return std::string(info.param.name); });

// An unedited text must come back unchanged, even when it mixes break styles, lacks a final break
// or holds NUL bytes. The s suffix keeps the bytes from the first NUL on.
TEST(IniText, GivesBackEveryByteItWasParsedFrom) {
  for (const std::string& text :
       {""s, "\r"s, "\n"s, "\r\r\n"s, "\n\r"s, "a\r\nb"s, "[Options]\r\nA=1\n\rB=2"s, "\0\0"s}) {
    EXPECT_EQ(IniText::parse(text).text(), text);
  }
  // A fixed seed repeats the same bytes on each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 200; ++round) {
    // Lengths run from 0 to 255 * 8 = 2040 bytes in steps of eight, so an empty text can turn up
    // as well.
    std::string text(static_cast<std::size_t>(byte(random)) * 8, '\0');
    for (char& c : text) c = static_cast<char>(byte(random));
    ASSERT_EQ(IniText::parse(text).text(), text);
  }
}

}  // namespace
}  // namespace qx::settings
