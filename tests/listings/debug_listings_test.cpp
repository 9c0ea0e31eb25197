/*
 * Compares the parameter and command listings byte for byte with expected text, and checks what is
 * returned when a file cannot be written. A start call creates the build folder and replaces the
 * file with a header; append calls then add one block each, opening the file by its folder path,
 * so no listing object is carried between calls. Success is an empty optional, and failure is an
 * UnwrittenFile with path and reason. The last test covers the one-line message built from such
 * failures.
 */
#include <gtest/gtest.h>

#include "listings/Listings.h"
#include "tests/listings/Support.h"
#include "tests/support/FullDisk.h"

namespace qx::listings {
namespace {

using testing::crlfcr;
using testing::floatSlot;
using testing::intSlot;
using testing::kBelowAFileReason;
using testing::kFolderInTheWayReason;
using testing::kHyphens;
using testing::makeCommand;
using testing::makeParam;
using testing::otherSlot;
using testing::readBytes;
using testing::stringSlot;
using testing::TempDir;
using testing::writeBytes;

// Gives each test its own temporary folder, a context with a fixed date, time and source path so
// that headers are reproducible, and builders for the expected headers. The build folder is only
// named here, not created, because creating it is part of what the start calls must do.
class DebugListings : public ::testing::Test {
 protected:
  TempDir m_dir;
  // Initialised from m_dir, so it has to stay declared after it: members are built in declaration
  // order.
  std::filesystem::path m_build = m_dir.path() / "build";

  // Only the device count varies between tests; everything else that reaches the header is
  // constant.
  ListingContext context(unsigned programmedModules = 0) const {
    ListingContext result;
    result.buildDir = m_build;
    result.locale.date = "2026-12-14";
    result.locale.time = "3:40:12 PM";
    result.programFile = "/home/op/axis.txt";
    result.programmedModules = programmedModules;
    return result;
  }

  // Builds the nine header lines, each closed by CR LF CR. The count is passed as text, so the
  // expected value does not go through any number formatting.
  static std::string header(std::string_view titleLine, std::string_view devices) {
    return crlfcr({kHyphens, titleLine, "Start:         2026-12-14 o 3:40:12 PM",
                   "Source file:   /home/op/axis.txt", kHyphens, kHyphens,
                   std::string("Number of devices: ") + std::string(devices), kHyphens, kHyphens});
  }
  static std::string parameterHeader(std::string_view devices) {
    // The trailing spaces belong to the title line and are compared too; trimming them would break
    // every header check.
    return header("Compilation:      List of parameters                  ", devices);
  }
  static std::string commandHeader(std::string_view devices) {
    return header("Compilation:      List of commands                   ", devices);
  }

  std::string parameters() const { return readBytes(m_build / "paramerets.txt"); }
  std::string functions() const { return readBytes(m_build / "functions.txt"); }
};

TEST_F(DebugListings, StartCreatesFolderAndWritesOnlyTheHeader) {
  ASSERT_FALSE(std::filesystem::exists(m_build));
  EXPECT_EQ(startParameterListing(context(0)), std::nullopt);
  EXPECT_EQ(parameters(), parameterHeader("0"));
  EXPECT_FALSE(std::filesystem::exists(m_build / "functions.txt"));

  // Removing the folder makes the second start create it on its own, and also clears the other
  // listing so that its absence can be checked.
  std::filesystem::remove_all(m_build);
  EXPECT_EQ(startCommandListing(context(3)), std::nullopt);
  EXPECT_EQ(functions(), commandHeader("3"));
  EXPECT_FALSE(std::filesystem::exists(m_build / "paramerets.txt"));
}

TEST_F(DebugListings, StartReplacesAnEarlierListing) {
  std::filesystem::create_directories(m_build);
  // The old content is much longer than a header, so a start that overwrote the file without
  // cutting it would leave a tail of letters behind.
  writeBytes(m_build / "paramerets.txt", std::string(4000, 'p'));
  writeBytes(m_build / "functions.txt", std::string(4000, 'f'));
  EXPECT_EQ(startParameterListing(context(2)), std::nullopt);
  EXPECT_EQ(startCommandListing(context(2)), std::nullopt);
  EXPECT_EQ(parameters(), parameterHeader("2"));
  EXPECT_EQ(functions(), commandHeader("2"));
}

TEST_F(DebugListings, ParameterBlocks) {
  // One case is one block: the parameter, the number shown in brackets, the decimal separator and
  // the exact text expected.
  struct Case {
    const char* what;
    NamedParameter param;
    std::uint32_t number;
    std::string_view separator;
    std::string expected;
  };
  // The extremes are deliberate: the lowest 32-bit integer is written as a subtraction because its
  // positive literal does not fit an int, and 4294967295 is the highest block number. Floats keep
  // about seven significant digits before three decimals are shown, so 12345.678 becomes
  // 12345,680. The byte 0xB3 passes through unchanged. A type letter other than i, f or s leaves
  // only the name, even though all three values are set.
  const Case cases[] = {
      {"third integer", makeParam("SPEED", 'i', 120), 3, ".",
       crlfcr(
           {"Parameter[3]:", "   Name: SPEED", "   Type:   Integer", "   Int:    120", kHyphens})},
      {"negative integer", makeParam("BACK", 'i', -2147483647 - 1), 1, ".",
       crlfcr({"Parameter[1]:", "   Name: BACK", "   Type:   Integer", "   Int:    -2147483648",
               kHyphens})},
      {"half", makeParam("ACC", 'f', 0, 0.5f), 4294967295u, ".",
       crlfcr({"Parameter[4294967295]:", "   Name: ACC", "   Type:   Float", "   Float:  0.500",
               kHyphens})},
      {"minus two", makeParam("POS", 'f', 0, -2.0f), 12, ".",
       crlfcr(
           {"Parameter[12]:", "   Name: POS", "   Type:   Float", "   Float:  -2.000", kHyphens})},
      {"comma separator", makeParam("POS", 'f', 0, 12345.678f), 5, ",",
       crlfcr({"Parameter[5]:", "   Name: POS", "   Type:   Float", "   Float:  12345,680",
               kHyphens})},
      {"string as held", makeParam("TAG", 's', 0, 0.0f, "L1\xB3x"), 2, ".",
       crlfcr(
           {"Parameter[2]:", "   Name: TAG", "   Type:   String", "   String: L1\xB3x", kHyphens})},
      {"unknown type", makeParam("ODD", '*', 9, 9.0f, "nine"), 6, ".",
       crlfcr({"Parameter[6]:", "   Name: ODD", kHyphens})},
  };
  for (const auto& c : cases) {
    // Append adds to whatever is there, so without removing the folder each case would also see
    // the blocks of the cases before it.
    std::filesystem::remove_all(m_build);
    std::filesystem::create_directories(m_build);
    EXPECT_EQ(appendParameterRecord(m_build, c.param, c.number, c.separator), std::nullopt);
    EXPECT_EQ(parameters(), c.expected) << c.what;
  }
}

TEST_F(DebugListings, CommandBlocks) {
  // Built with one integer and one float, so makeCommand counts one of each; the counts are then
  // changed to disagree with the slots.
  StoredCommand converted = makeCommand("SetAcc", {intSlot(1), floatSlot(100.0f)});
  // The check turned the written integer into a float but left the counts as written.
  converted.intCount = 2;
  converted.floatCount = 0;

  // The letter x raises the total to 3 but none of the three type counts, which stay at 1, 0 and
  // 1.
  StoredCommand odd = makeCommand("Odd", {intSlot(7), otherSlot('x'), stringSlot("AB")});

  struct Case {
    const char* what;
    StoredCommand command;
    std::uint32_t number;
    std::string_view separator;
    std::string expected;
  };
  // A block lists nine slots whatever the command uses: with two used, seven lines read None. The
  // type counts are printed as stored and not recounted from the slots, as the converted command
  // shows with 2 integers and 0 floats beside a Float line. A slot with an unknown letter gets no
  // line, yet later slots keep their numbers. The command's name does not appear in the block. In
  // the last case 12345678 turns to exponent form, 1.234568E7, and 0.0005 rounds up to 0.001.
  const Case cases[] = {
      {"two used slots, seven none", makeCommand("SetVmax", {intSlot(3), floatSlot(120.5f)}), 1,
       ".",
       crlfcr({"Function[1]:", "   Number of parameters:   2",
               "      Number of parameters Integer: 1", "      Number of parameters Float  : 1",
               "      Number of parameters String : 0", "         Parameter[1] - Integer : 3",
               "         Parameter[2] - Float   : 120.500", "         Parameter[3] - None    : *",
               "         Parameter[4] - None    : *", "         Parameter[5] - None    : *",
               "         Parameter[6] - None    : *", "         Parameter[7] - None    : *",
               "         Parameter[8] - None    : *", "         Parameter[9] - None    : *",
               kHyphens})},
      {"int to float keeps counts", converted, 16016, ",",
       crlfcr({"Function[16016]:", "   Number of parameters:   2",
               "      Number of parameters Integer: 2", "      Number of parameters Float  : 0",
               "      Number of parameters String : 0", "         Parameter[1] - Integer : 1",
               "         Parameter[2] - Float   : 100,000", "         Parameter[3] - None    : *",
               "         Parameter[4] - None    : *", "         Parameter[5] - None    : *",
               "         Parameter[6] - None    : *", "         Parameter[7] - None    : *",
               "         Parameter[8] - None    : *", "         Parameter[9] - None    : *",
               kHyphens})},
      {"unknown letter writes no line, string as held", odd, 40, ".",
       crlfcr({"Function[40]:", "   Number of parameters:   3",
               "      Number of parameters Integer: 1", "      Number of parameters Float  : 0",
               "      Number of parameters String : 1", "         Parameter[1] - Integer : 7",
               "         Parameter[3] - String  : AB", "         Parameter[4] - None    : *",
               "         Parameter[5] - None    : *", "         Parameter[6] - None    : *",
               "         Parameter[7] - None    : *", "         Parameter[8] - None    : *",
               "         Parameter[9] - None    : *", kHyphens})},
      {"nine parameters, negatives, large float",
       makeCommand("Nine", {intSlot(-1), floatSlot(-0.25f), floatSlot(12345678.0f), intSlot(0),
                            stringSlot("s"), intSlot(2147483647), floatSlot(0.0005f),
                            floatSlot(-2.0f), stringSlot("")}),
       9, ".",
       crlfcr(
           {"Function[9]:", "   Number of parameters:   9", "      Number of parameters Integer: 3",
            "      Number of parameters Float  : 4", "      Number of parameters String : 2",
            "         Parameter[1] - Integer : -1", "         Parameter[2] - Float   : -0.250",
            "         Parameter[3] - Float   : 1.234568E7", "         Parameter[4] - Integer : 0",
            "         Parameter[5] - String  : s", "         Parameter[6] - Integer : 2147483647",
            "         Parameter[7] - Float   : 0.001", "         Parameter[8] - Float   : -2.000",
            "         Parameter[9] - String  : ", kHyphens})},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(m_build);
    std::filesystem::create_directories(m_build);
    // An empty optional means the block was written; the text itself is checked on the next line.
    EXPECT_EQ(appendCommandRecord(m_build, c.command, c.number, c.separator), std::nullopt);
    EXPECT_EQ(functions(), c.expected) << c.what;
  }
}

TEST_F(DebugListings, BlocksFollowTheHeaderInCallOrder) {
  EXPECT_EQ(startParameterListing(context(1)), std::nullopt);
  EXPECT_EQ(startCommandListing(context(1)), std::nullopt);
  // The calls alternate between the two listings to show that each block goes to its own file and
  // that the order within a file is the order of the calls.
  EXPECT_EQ(appendParameterRecord(m_build, makeParam("A", 'i', 1), 1, "."), std::nullopt);
  EXPECT_EQ(appendCommandRecord(m_build, makeCommand("Run", {intSlot(0)}), 1, "."), std::nullopt);
  EXPECT_EQ(appendParameterRecord(m_build, makeParam("B", 'f', 0, 1.5f), 2, "."), std::nullopt);
  EXPECT_EQ(appendCommandRecord(m_build, makeCommand("Stop", {intSlot(5)}), 2, "."), std::nullopt);

  EXPECT_EQ(parameters(),
            parameterHeader("1") + crlfcr({"Parameter[1]:", "   Name: A", "   Type:   Integer",
                                           "   Int:    1", kHyphens, "Parameter[2]:", "   Name: B",
                                           "   Type:   Float", "   Float:  1.500", kHyphens}));
  // Builds the block of a command with a single integer parameter, the module. Slots 2 to 9 are
  // unused and give eight None lines, and the closing hyphens end the block.
  const auto commandBlock = [](std::string_view number, std::string_view module) {
    std::string text = crlfcr(
        {std::string("Function[") + std::string(number) + "]:", "   Number of parameters:   1",
         "      Number of parameters Integer: 1", "      Number of parameters Float  : 0",
         "      Number of parameters String : 0",
         std::string("         Parameter[1] - Integer : ") + std::string(module)});
    for (int k = 2; k <= 9; ++k) {
      text += crlfcr({"         Parameter[" + std::to_string(k) + "] - None    : *"});
    }
    return text + crlfcr({kHyphens});
  };
  // The header is expected once, ahead of both blocks, so appending must not repeat it.
  EXPECT_EQ(functions(), commandHeader("1") + commandBlock("1", "0") + commandBlock("2", "5"));
}

TEST_F(DebugListings, AppendToAMissingFileRecreatesItWithoutHeader) {
  EXPECT_EQ(startParameterListing(context()), std::nullopt);
  EXPECT_EQ(startCommandListing(context()), std::nullopt);
  // Both files are deleted after their headers were written; the folder itself stays.
  std::filesystem::remove(m_build / "paramerets.txt");
  std::filesystem::remove(m_build / "functions.txt");

  // The block number comes from the caller, so the new file begins with Parameter[3] and nothing
  // marks the lost header.
  EXPECT_EQ(appendParameterRecord(m_build, makeParam("SPEED", 'i', 120), 3, "."), std::nullopt);
  // The second slot has an unknown letter and is counted but not listed, so the lines go from
  // Parameter[1] straight to Parameter[3].
  EXPECT_EQ(appendCommandRecord(m_build, makeCommand("Run", {intSlot(0), otherSlot('q')}), 1, "."),
            std::nullopt);

  EXPECT_EQ(parameters(), crlfcr({"Parameter[3]:", "   Name: SPEED", "   Type:   Integer",
                                  "   Int:    120", kHyphens}));
  EXPECT_EQ(
      functions(),
      crlfcr({"Function[1]:", "   Number of parameters:   2",
              "      Number of parameters Integer: 1", "      Number of parameters Float  : 0",
              "      Number of parameters String : 0", "         Parameter[1] - Integer : 0",
              "         Parameter[3] - None    : *", "         Parameter[4] - None    : *",
              "         Parameter[5] - None    : *", "         Parameter[6] - None    : *",
              "         Parameter[7] - None    : *", "         Parameter[8] - None    : *",
              "         Parameter[9] - None    : *", kHyphens}));
}

TEST_F(DebugListings, UnwritableListingsNameTheFileAndTheReason) {
  // A plain file where the folder's parent should be: the folder cannot be made.
  writeBytes(m_dir.path() / "blocker", "keep");
  // The build folder would have to lie below a plain file, which no system allows, so creating it
  // and opening a file in it both fail.
  auto blocked = context();
  blocked.buildDir = m_dir.path() / "blocker" / "build";
  // The failure carries the full path of the listing, not that of the folder that could not be
  // made. The reason text differs by platform and so comes from the shared constants.
  const auto blockedFile = [&](const char* name) {
    return UnwrittenFile{blocked.buildDir / name, kBelowAFileReason};
  };
  EXPECT_EQ(startParameterListing(blocked), blockedFile("paramerets.txt"));
  EXPECT_EQ(startCommandListing(blocked), blockedFile("functions.txt"));
  // Append reports the same failure as start, so a caller can compare the two results to name a
  // file just once.
  EXPECT_EQ(appendParameterRecord(blocked.buildDir, makeParam("A", 'i', 1), 1, "."),
            blockedFile("paramerets.txt"));
  EXPECT_EQ(appendCommandRecord(blocked.buildDir, makeCommand("Run", {intSlot(0)}), 1, "."),
            blockedFile("functions.txt"));
  // The attempts must leave the file in the way as it was.
  EXPECT_EQ(readBytes(m_dir.path() / "blocker"), "keep");

  // Folders standing where the listings should be: neither start nor append can write.
  std::filesystem::create_directories(m_build / "paramerets.txt" / "inner");
  // The inner folder makes the obstacle non-empty, so the checks at the end would notice if a
  // start had cleared it away to make room.
  std::filesystem::create_directories(m_build / "functions.txt" / "inner");
  // Here the build folder exists and only the file name is taken, so the reason is that of opening
  // a folder as a file.
  const UnwrittenFile parameterFolder{m_build / "paramerets.txt", kFolderInTheWayReason};
  const UnwrittenFile commandFolder{m_build / "functions.txt", kFolderInTheWayReason};
  EXPECT_EQ(startParameterListing(context()), parameterFolder);
  EXPECT_EQ(startCommandListing(context()), commandFolder);
  // Append has to fail as start does, with the same path and reason, and not only when the folder
  // is missing.
  EXPECT_EQ(appendParameterRecord(m_build, makeParam("A", 'i', 1), 1, "."), parameterFolder);
  EXPECT_EQ(appendCommandRecord(m_build, makeCommand("Run", {intSlot(0)}), 1, "."), commandFolder);
  EXPECT_TRUE(std::filesystem::is_directory(m_build / "paramerets.txt" / "inner"));
  EXPECT_TRUE(std::filesystem::is_directory(m_build / "functions.txt" / "inner"));
}

TEST_F(DebugListings, FullDiskIsNamedWithItsReason) {
  test::FullDisk disk;
  // Where a full disk cannot be set up, the test is skipped with the reason given instead of
  // failing.
  if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
  auto onDisk = context();
  onDisk.buildDir = disk.path() / "build";
  // The folder is made while there is still room, so that the failures below come from the
  // listings and not from creating the folder.
  std::filesystem::create_directories(onDisk.buildDir);
  // The rest depends on the disk being really full, so a failed fill ends the test here.
  ASSERT_TRUE(disk.fill());
  const auto full = [&](const char* name) {
    return UnwrittenFile{onDisk.buildDir / name, "No space left on device"};
  };
  // A full disk may still let a file be opened, so the error can first show when data is written
  // or flushed; it has to be reported all the same.
  EXPECT_EQ(startParameterListing(onDisk), full("paramerets.txt"));
  EXPECT_EQ(startCommandListing(onDisk), full("functions.txt"));
  EXPECT_EQ(appendCommandRecord(onDisk.buildDir, makeCommand("Run", {intSlot(0)}), 1, "."),
            full("functions.txt"));
}

// With no failures the text is empty, so a caller can test for that. One file gives the singular
// wording and several the plural.
TEST(unwrittenFilesText, NamesEveryFileAndTheFirstReason) {
  EXPECT_EQ(unwrittenFilesText({}), "");
  // Only the file name is shown, without its folder, followed by the reason in brackets.
  const std::vector<UnwrittenFile> one = {{"/b/program_data.qxp", "No space left on device"}};
  EXPECT_EQ(unwrittenFilesText(one),
            "Build file not written: program_data.qxp (No space left on device)");
  // Names are joined by a comma in list order, and the reason stands once at the end, not after
  // each name.
  const std::vector<UnwrittenFile> two = {{"/x/b/program.txt", "Not a directory"},
                                          {"/x/b/program_data.qxp", "Not a directory"}};
  EXPECT_EQ(unwrittenFilesText(two),
            "Build files not written: program.txt, program_data.qxp (Not a directory)");
}

}  // namespace
}  // namespace qx::listings
