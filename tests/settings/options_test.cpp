/*
 * Checks how settings text becomes Options and WindowSettings, and how those values are used
 * afterwards. Two sets of defaults are kept apart: the creation values written into a new file,
 * and the read defaults that stand in for missing or malformed entries. Reading keeps an
 * out-of-range index as it is; the table functions and heldByControls then each deal with it in
 * their own way. The tests follow that path from the created text through parsing to the interval,
 * column and control values.
 */
#include "settings/Options.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/settings/CreatedConfig.h"

namespace qx::settings {
namespace {

using namespace std::string_literals;
using testing::kCreatedFile;

// Removes the first occurrence of the line, which has to include its line break or a blank line
// stays behind. The line must be present: otherwise find gives npos and erase throws
// std::out_of_range.
std::string withoutLine(std::string_view text, std::string_view line) {
  std::string result(text);
  result.erase(result.find(line), line.size());
  return result;
}

TEST(CreatedFile, HoldsTheCreationValuesInTheirOrder) {
  EXPECT_EQ(createdFileText(), kCreatedFile);
}

// The spelled-out checks guard against createdOptions and the file text drifting together, which
// the comparison of the two alone would not show. 1'200'000 ms are 20 minutes.
TEST(CreatedFile, ReadsBackAsTheCreationValues) {
  const Options options = readOptions(kCreatedFile);
  EXPECT_EQ(options, createdOptions());
  EXPECT_FALSE(options.autoConnect);
  EXPECT_EQ(options.autoLoadFile, "c:\\");
  EXPECT_EQ(autoSaveIntervalMs(options.autoSaveIndex), 1'200'000);
  EXPECT_EQ(rightEdgeColumn(options.commentLineIndex), 50);
  EXPECT_EQ(readWindowSettings(kCreatedFile), WindowSettings{});
}

// Options{} holds the read defaults, so an empty text must equal it. These are not the creation
// values: autoConnect is true here and false in a created file.
TEST(ReadOptions, MissingEntriesTakeTheReadDefaults) {
  const Options defaults;
  EXPECT_EQ(readOptions(""), defaults);
  EXPECT_TRUE(defaults.autoConnect);
  EXPECT_TRUE(defaults.serialCable);
  EXPECT_FALSE(defaults.usbConverter);
  EXPECT_EQ(defaults.devicePath, "");

  // A file without AutoConnect connects at start-up although a created file holds 0.
  Options expected = createdOptions();
  // Removing one line from the created file may change one field only; the others still come from
  // the lines that remain.
  expected.autoConnect = true;
  EXPECT_EQ(readOptions(withoutLine(kCreatedFile, "AutoConnect=0\r\n")), expected);

  // A single module key shows that its number picks the slot: ProgQx3 sets index 3 and leaves the
  // others false, while the absent Top and Left fall back to 10.
  const WindowSettings window = readWindowSettings("[Options]\r\nProgQx3=1\r\n");
  EXPECT_EQ(window.top, 10);
  EXPECT_EQ(window.left, 10);
  for (std::size_t module = 0; module < kModuleCount; ++module) {
    EXPECT_EQ(window.selectedModules[module], module == 3) << module;
  }
}

TEST(ReadOptions, FileOfTheWindowsProgram) {
  const std::string file =
      "[Options]\r\n"
      "LogParameters=0\r\n"
      "LogFunctions=1\r\n"
      "AutoSave=0\r\n"
      "AutoSaveTime=2\r\n"
      "AutoLoad=1\r\n"
      "AutoLoadFile=C:\\Program Files\\QX\\Programy\\o\xB9\xE6.txt\r\n"
      "DebugFile=0\r\n"
      "SaveComp=0\r\n"
      "CommentLine=72\r\n"
      "ProgQx0=1\r\n"
      "ProgQx15=1\r\n"
      "AutoConnect=1\r\n"
      "CommandHelp=2\r\n"
      "ConUsb=1\r\n"
      "ConRS=0\r\n"
      "ConCom=3\r\n"
      "ConBr=4\r\n"
      "Top=-4\r\n"
      "Left=1290\r\n";
  // Starts from the read defaults and lists only what the file changes. LogFunctions, AutoLoad and
  // AutoConnect are 1 in the file and equal their defaults, so they are not assigned. The path
  // holds bytes above 0x7F that must pass through without conversion.
  Options expected;
  expected.logParameters = false;
  expected.autoSave = false;
  expected.autoSaveIndex = 2;
  expected.autoLoadFile = "C:\\Program Files\\QX\\Programy\\o\xB9\xE6.txt";
  expected.debugFile = false;
  expected.saveBeforeCompile = false;
  expected.commentLineIndex = 72;
  expected.insertionModeIndex = 2;
  expected.usbConverter = true;
  expected.serialCable = false;
  expected.comPortIndex = 3;
  expected.baudIndex = 4;
  EXPECT_EQ(readOptions(file), expected);

  // Top and Left may be negative or large; they are taken as read and not fitted to a screen.
  WindowSettings window;
  window.top = -4;
  window.left = 1290;
  window.selectedModules[0] = true;
  window.selectedModules[15] = true;
  EXPECT_EQ(readWindowSettings(file), window);
}

// Each text is read into two fields with opposite defaults, which separates a parsed value from a
// fallback. "2" gives true in both, "0" gives false in both, and "x" gives true and false, the two
// defaults. "99999999999" is all digits but does not fit 32 bits, so it falls back as well.
TEST(ReadOptions, BooleansAreAnyNonZeroInteger) {
  const struct {
    const char* text;
    bool logParameters;  // read default true
    bool module;         // read default false
  } cases[] = {
      {"1", true, true},    {"0", false, false},          {"2", true, true},
      {"-1", true, true},   {" 0 ", false, false},        {"x", true, false},
      {"", true, false},    {"1.0", true, false},         {"yes", true, false},
      {"00", false, false}, {"99999999999", true, false},
  };
  for (const auto& c : cases) {
    const std::string file =
        std::string("[Options]\r\nLogParameters=") + c.text + "\r\nProgQx7=" + c.text + "\r\n";
    EXPECT_EQ(readOptions(file).logParameters, c.logParameters) << '"' << c.text << '"';
    EXPECT_EQ(readWindowSettings(file).selectedModules[7], c.module) << '"' << c.text << '"';
  }
}

// Blanks around the number and a single sign are accepted; anything else that is not a digit
// rejects the whole text, so "5x" is not read as 5. Leading zeros do not mean octal: "0050" is 50.
// Numbers past either 32-bit limit give no value instead of wrapping or being clamped.
TEST(ParseInteger, DecimalWithinThirtyTwoBits) {
  const struct {
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {"5", 5},
      {" 7\t", 7},
      {"+3", 3},
      {"-1", -1},
      {"-0", 0},
      {"0050", 50},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-", std::nullopt},
      {"abc", std::nullopt},
      {"5x", std::nullopt},
      {"1 2", std::nullopt},
      {"1.5", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseInteger(c.text), c.value) << '"' << c.text << '"';
  // The length of 2 is passed explicitly to keep the NUL in the string. As a const char* in the
  // table above, the text would end after "1" and be accepted.
  EXPECT_EQ(parseInteger(std::string("1\0", 2)), std::nullopt);
}

// A number that cannot be parsed leaves its field at the read default, and "1e3" counts as such
// because exponents are not integers. An empty AutoLoadFile is different: it replaces the default
// path.
TEST(ReadOptions, NonIntegerEntriesTakeTheirDefaults) {
  const Options options = readOptions(
      "[Options]\r\nAutoSaveTime=twenty\r\nCommentLine=\r\nConBr=1e3\r\nCommandHelp=-\r\n"
      "AutoLoadFile=\r\n");
  Options expected;
  expected.autoLoadFile = "";  // a string is taken as it is, empty or not
  EXPECT_EQ(options, expected);
}

// Reading does not clamp, so the caller sees what the file holds. The fallback comes later:
// autoSaveIntervalMs turns index 9 into 1'200'000 and rightEdgeColumn turns 101 into 50.
TEST(ReadOptions, IndicesOutsideTheListsAreKeptAsRead) {
  const Options options = readOptions(
      "[Options]\r\nAutoSaveTime=9\r\nCommentLine=101\r\nConBr=-1\r\nCommandHelp=3\r\nConCom="
      "40\r\n");
  EXPECT_EQ(options.autoSaveIndex, 9);
  EXPECT_EQ(options.commentLineIndex, 101);
  EXPECT_EQ(options.baudIndex, -1);
  EXPECT_EQ(options.insertionModeIndex, 3);
  EXPECT_EQ(options.comPortIndex, 40);
}

TEST(ReadOptions, GarbageGivesTheDefaults) {
  std::mt19937 random(77);
  std::uniform_int_distribution<int> byte(0, 255);
  // One mebibyte of random bytes. The expected defaults rely on these bytes not happening to form
  // an Options header with a known key below it.
  std::string binary(1 << 20, '\0');
  for (char& c : binary) c = static_cast<char>(byte(random));
  EXPECT_EQ(readOptions(binary), Options{});
  EXPECT_EQ(readWindowSettings(binary), WindowSettings{});

  // No section header: the keys belong to no section.
  EXPECT_EQ(readOptions(withoutLine(kCreatedFile, "[Options]\r\n")), Options{});

  // A huge line neither stops the reader nor hides the keys after it.
  const std::string huge = "[Options]\r\nLogParameters=" + std::string(10'000'000, '9') +
                           "\r\nCommentLine=7\r\n" + std::string(5'000'000, 'x') + "\r\nConBr=3";
  // Ten million nines do not fit an int, so LogParameters keeps its default of true. The keys
  // after each huge line must still be found, including ConBr on a last line without a break.
  const Options options = readOptions(huge);
  EXPECT_TRUE(options.logParameters);
  EXPECT_EQ(options.commentLineIndex, 7);
  EXPECT_EQ(options.baudIndex, 3);

  // With the s suffix the value is "0" followed by a NUL, which is no integer, so the default true
  // stays. Without the suffix the text would end at the NUL and read as a plain 0, that is false.
  EXPECT_EQ(readOptions("[Options]\r\nLogParameters=0\0\r\n"s), Options{});
}

// The interval list has rows 0 to 6, and an index outside it gives 1'200'000 ms, the same as row
// 5. The column equals the index from 0 to 100 and is 50 otherwise. Index 7 shows that the two
// limits are independent: the interval falls back while the column is 7.
TEST(OptionTables, IndexToValue) {
  const struct {
    int index;
    int intervalMs;
    int column;
  } cases[] = {
      {INT_MIN, 1'200'000, 50}, {-1, 1'200'000, 50}, {0, 30'000, 0},        {1, 60'000, 1},
      {2, 120'000, 2},          {3, 300'000, 3},     {4, 600'000, 4},       {5, 1'200'000, 5},
      {6, 1'800'000, 6},        {7, 1'200'000, 7},   {100, 1'200'000, 100}, {101, 1'200'000, 50},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(autoSaveIntervalMs(c.index), c.intervalMs) << c.index;
    EXPECT_EQ(rightEdgeColumn(c.index), c.column) << c.index;
  }
  // ASSERT stops the test here if the size is wrong, since the lines below index up to row 6. The
  // leading blank in " 1 minute" is part of the list text.
  ASSERT_EQ(autoSaveIntervals().size(), 7u);
  EXPECT_EQ(autoSaveIntervals()[0].listText, "30 second");
  EXPECT_EQ(autoSaveIntervals()[1].listText, " 1 minute");
  EXPECT_EQ(autoSaveIntervals()[3].listText, " 5 minutes");
  EXPECT_EQ(autoSaveIntervals()[6].listText, "30 minutes");
}

// Numbers are written in decimal with their sign, and booleans as 1 or 0. ConRS and ConUsb show
// the read defaults, as this test does not set them.
TEST(OptionKeys, NamesAndValueTexts) {
  Options options;
  options.autoLoadFile = "C:\\a\xB9.txt";
  options.baudIndex = -1;
  options.devicePath = "/dev/ttyUSB1";
  EXPECT_EQ(keyName(OptionKey::SaveComp), "SaveComp");
  EXPECT_EQ(keyName(OptionKey::ConRS), "ConRS");
  EXPECT_EQ(keyName(OptionKey::ConDevice), "ConDevice");
  EXPECT_EQ(moduleKey(15), "ProgQx15");
  EXPECT_EQ(valueText(options, OptionKey::AutoLoadFile), "C:\\a\xB9.txt");
  EXPECT_EQ(valueText(options, OptionKey::ConBr), "-1");
  EXPECT_EQ(valueText(options, OptionKey::ConRS), "1");
  EXPECT_EQ(valueText(options, OptionKey::ConUsb), "0");
  EXPECT_EQ(valueText(options, OptionKey::ConDevice), "/dev/ttyUSB1");
}

// Each list keeps an index it has a row for; any other becomes "no selection".
TEST(HeldByControls, IndicesOutsideTheirListsAndTheRadioGroup) {
  struct Case {
    // A pointer to member lets one loop run the same check over five different fields.
    int Options::*index;
    int lastRow;
  };
  const Case lists[] = {{&Options::autoSaveIndex, 6},
                        {&Options::commentLineIndex, 100},
                        {&Options::insertionModeIndex, 2},
                        {&Options::comPortIndex, 8},
                        {&Options::baudIndex, 4}};
  for (const Case& list : lists) {
    // Probes both edges of each list and the extremes of int. For baudIndex with last row 4, index
    // 4 is kept and 5 becomes -1; -1 itself stays -1.
    for (const int index : {INT_MIN, -2, -1, 0, 1, list.lastRow, list.lastRow + 1, INT_MAX}) {
      Options options;
      // The dot in list.index binds tighter than .*, so this selects the field that list.index
      // points to, without parentheses.
      options.*list.index = index;
      const int held = index >= 0 && index <= list.lastRow ? index : -1;
      EXPECT_EQ(heldByControls(options).*list.index, held) << list.lastRow << " " << index;
    }
  }
  // At most one of the two connection types stays set. If both are set the cable wins; if neither
  // is, none gets chosen.
  const struct {
    bool usb, cable, heldUsb, heldCable;
  } types[] = {{true, true, false, true},
               {false, false, false, false},
               {true, false, true, false},
               {false, true, false, true}};
  for (const auto& type : types) {
    Options options;
    options.usbConverter = type.usb;
    options.serialCable = type.cable;
    const Options held = heldByControls(options);
    EXPECT_EQ(held.usbConverter, type.heldUsb);
    EXPECT_EQ(held.serialCable, type.heldCable);
  }
  // Blanks around the device path are trimmed, but those around autoLoadFile are kept and the
  // module list passes through unchanged. Comparing whole objects also shows that no other field
  // moved.
  Options options;
  options.devicePath = " \t/dev/ttyUSB0 ";
  options.autoLoadFile = " c:\\x ";
  options.simulatedModules = {1, 4};
  Options expected = options;
  expected.devicePath = "/dev/ttyUSB0";
  EXPECT_EQ(heldByControls(options), expected);
  // The creation values must survive the controls unchanged, or a new file would already differ
  // from what the controls hold.
  EXPECT_EQ(heldByControls(createdOptions()), createdOptions());
}

}  // namespace
}  // namespace qx::settings
