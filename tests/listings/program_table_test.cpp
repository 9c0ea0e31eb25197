/*
 * Tests the program table that writeProgramTable puts in the build folder as text, and the binary
 * image it writes beside it. Tests fill records and per-module counts in a CompiledProgram, call
 * the writer, then read program.txt and program_data.qxp back and compare bytes. The text is a
 * nine-line header, a block for each module with records and a closing line of hyphens; the image
 * is the same records joined with nothing between them. The writer returns the files it could not
 * write, each with its reason, and the later tests provoke that with blocked paths and a full
 * disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "listings/Listings.h"
#include "tests/listings/Support.h"
#include "tests/support/FullDisk.h"

namespace qx::listings {
namespace {

using testing::crlfcr;
using testing::kHyphens;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// Date, time and program name are fixed so that the header can be spelled out literally. The
// device count is passed by hand and is not derived from the records a test stores.
ListingContext contextFor(const std::filesystem::path& buildDir, unsigned programmedModules) {
  ListingContext context;
  context.buildDir = buildDir;
  context.locale.date = "14.12.2026";
  context.locale.time = "15:40:12";
  context.programFile = "C:\\qx\\axis.txt";
  context.programmedModules = programmedModules;
  return context;
}

const std::vector<UnwrittenFile> kNothingUnwritten;

// Spells the header out instead of calling listingHeader, so the file tests do not rest on the
// function they exercise. The title line must come with its trailing blanks. Each line ends in
// "\r\n\r".
std::string headerBytes(std::string_view titleLine, std::string_view devices) {
  return crlfcr({kHyphens, titleLine, "Start:         14.12.2026 o 15:40:12",
                 "Source file:   C:\\qx\\axis.txt", kHyphens, kHyphens,
                 std::string("Number of devices: ") + std::string(devices), kHyphens, kHyphens});
}

TEST(listingHeader, NineLinesWithExactTitleLines) {
  struct Case {
    std::string_view title;
    std::string_view line;
    // The widths are not uniform: the line for "List of commands" is 53 wide and the other two 54,
    // so padding all titles to one width would fail.
    std::size_t length;  // the title line's width, trailing blanks included
  };
  const Case cases[] = {
      {"Program Table", "Compilation:      Program Table                       ", 54},
      {"List of parameters", "Compilation:      List of parameters                  ", 54},
      {"List of commands", "Compilation:      List of commands                   ", 53},
  };
  const auto context = contextFor("unused", 7);
  for (const auto& [title, line, length] : cases) {
    // Tested apart from the whole header because a missing trailing blank is hard to spot in a
    // printed mismatch. Index 1 is the title line, after the first hyphens.
    EXPECT_EQ(listingHeader(title, context).at(1).size(), length) << title;
    const std::vector<std::string> expected = {
        kHyphens,
        std::string(line),
        "Start:         14.12.2026 o 15:40:12",
        "Source file:   C:\\qx\\axis.txt",
        kHyphens,
        kHyphens,
        "Number of devices: 7",
        kHyphens,
        kHyphens,
    };
    EXPECT_EQ(listingHeader(title, context), expected) << title;
  }
}

TEST(listingHeader, UntitledProgramLeavesOnlyTheSpaces) {
  auto context = contextFor("unused", 0);
  context.programFile.clear();
  const auto lines = listingHeader("Program Table", context);
  // Stops the test here if lines are missing, since the indexes below would read past the end.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[3], "Source file:   ");
  EXPECT_EQ(lines[6], "Number of devices: 0");
}

class ProgramTable : public ::testing::Test {
 protected:
  // The image is large; one per test keeps the tests independent.
  std::unique_ptr<CompiledProgram> m_comp = std::make_unique<CompiledProgram>();
  TempDir m_dir;
  // Built from m_dir, so it must be declared after it. The folder itself is not created here; the
  // writer has to make it.
  std::filesystem::path m_build = m_dir.path() / "build";

  std::string table() const { return readBytes(m_build / "program.txt"); }
  std::string image() const { return readBytes(m_build / "program_data.qxp"); }
};

TEST_F(ProgramTable, EmptyProgramGivesHeaderAndClosingLineAndEmptyImage) {
  EXPECT_EQ(writeProgramTable(*m_comp, contextFor(m_build, 0)), kNothingUnwritten);
  EXPECT_EQ(table(), headerBytes("Compilation:      Program Table                       ", "0") +
                         crlfcr({kHyphens}));
  // A program without records still gets an image file, with no bytes in it.
  ASSERT_TRUE(std::filesystem::exists(m_build / "program_data.qxp"));
  EXPECT_EQ(std::filesystem::file_size(m_build / "program_data.qxp"), 0u);
}

TEST_F(ProgramTable, ModulesThreeAndTwelveInAscendingOrder) {
  m_comp->record(3, 0) = {0x03, 0x05, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  m_comp->record(3, 1) = {0x03, 0x1F, 0xF0, 0xFF, 0x0A, 0xA0, 0x10, 0x01, 0x9B, 0xB9, 0x7E};
  m_comp->record(12, 0) = {0x0C, 0x02, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0xAB};
  // A record past the count is not part of the dump.
  m_comp->record(12, 1) = {0x0C, 0x02, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
  // These counts decide how many records are dumped. Modules left at 0 get no block at all, not
  // even a "Device:" line.
  m_comp->moduleCommandCount[3] = 2;
  m_comp->moduleCommandCount[12] = 1;

  EXPECT_EQ(writeProgramTable(*m_comp, contextFor(m_build, 2)), kNothingUnwritten);

  const std::string expected =
      headerBytes("Compilation:      Program Table                       ", "2") +
      crlfcr({"Device: 3", "    03 05 78 00 00 00 00 00 00 00 00 ",
              "    03 1F F0 FF 0A A0 10 01 9B B9 7E ", "", "Device: 12",
              "    0C 02 00 00 C0 3F 00 00 00 00 AB ", "", kHyphens});
  EXPECT_EQ(table(), expected);
  // The length, 3 records of 11 bytes, must be given because the data contains zero bytes. Without
  // it the string would end at the first one, after three bytes.
  const std::string expectedImage(
      "\x03\x05\x78\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x03\x1F\xF0\xFF\x0A\xA0\x10\x01\x9B\xB9\x7E"
      "\x0C\x02\x00\x00\xC0\x3F\x00\x00\x00\x00\xAB",
      33);
  EXPECT_EQ(image(), expectedImage);
}

TEST_F(ProgramTable, FullModuleDumpsAThousandRecords) {
  // Fills one record more than the count set below, so a dump that runs one too far shows up in
  // the sizes.
  for (int index = 0; index <= 1000; ++index) {
    auto& record = m_comp->record(15, index);
    for (std::size_t b = 0; b < record.size(); ++b) {
      // The cast keeps the low eight bits, so neighbouring records and bytes differ. Record 40,
      // byte 1 gives 280 + 13 = 293, which is stored as 37.
      record[b] = static_cast<std::uint8_t>(index * 7 + static_cast<int>(b) * 13);
    }
  }
  m_comp->moduleCommandCount[15] = 1000;

  EXPECT_EQ(writeProgramTable(*m_comp, contextFor(m_build, 1)), kNothingUnwritten);

  const std::string text = table();
  const std::string header =
      headerBytes("Compilation:      Program Table                       ", "1");
  ASSERT_EQ(text.compare(0, header.size(), header), 0);
  const std::string blockStart = crlfcr({"Device: 15"});
  ASSERT_EQ(text.compare(header.size(), blockStart.size(), blockStart), 0);
  const std::size_t firstRecord = header.size() + blockStart.size();
  // Four blanks and 11 bytes at three characters each make 37; the line end "\r\n\r" adds 3.
  constexpr std::size_t kRecordLine = 37 + 3;
  const std::string tail = crlfcr({"", kHyphens});
  // Together with the header and tail comparisons this leaves room for exactly 1000 record lines,
  // and it keeps the substr calls below within the text.
  ASSERT_EQ(text.size(), firstRecord + 1000 * kRecordLine + tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

  std::string expectedImage;
  for (int index = 0; index < 1000; ++index) {
    const auto& record = m_comp->record(15, index);
    std::string line = "    ";
    for (std::uint8_t byte : record) {
      // Two digits, a blank and the terminating zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X ", byte);
      line += hex;
    }
    line += "\r\n\r";
    ASSERT_EQ(text.substr(firstRecord + static_cast<std::size_t>(index) * kRecordLine, kRecordLine),
              line)
        << "record " << index;
    expectedImage.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  EXPECT_EQ(image().size(), 11000u);
  EXPECT_EQ(image(), expectedImage);
}

TEST_F(ProgramTable, EveryByteValueTakesTwoUpperCaseDigits) {
  // 24 records hold the 256 values 00..FF and then 00..07 again.
  constexpr int kRecords = 24;
  for (int value = 0; value < kRecords * kRecordSize; ++value) {
    // The quotient picks the record and the remainder the byte: value 255 lands in record 23, byte
    // 2. The cast wraps 256 to 263 back to 00 to 07.
    m_comp->record(0, value / kRecordSize)[value % kRecordSize] = static_cast<std::uint8_t>(value);
  }
  m_comp->moduleCommandCount[0] = kRecords;

  EXPECT_EQ(writeProgramTable(*m_comp, contextFor(m_build, 1)), kNothingUnwritten);

  const char* const digits = "0123456789ABCDEF";
  std::string dump;
  std::string expectedImage;
  for (int index = 0; index < kRecords; ++index) {
    std::string line = "    ";
    for (int b = 0; b < kRecordSize; ++b) {
      const int value = (index * kRecordSize + b) % 256;
      // Digits are looked up by hand, so the expected text does not depend on printf formatting.
      // Value 171 gives digits[10] and digits[11], "AB".
      line += digits[value / 16];
      line += digits[value % 16];
      line += ' ';
      expectedImage += static_cast<char>(value);
    }
    dump += line + "\r\n\r";
  }
  EXPECT_EQ(table(), headerBytes("Compilation:      Program Table                       ", "1") +
                         crlfcr({"Device: 0"}) + dump + crlfcr({"", kHyphens}));
  EXPECT_EQ(image(), expectedImage);
}

TEST_F(ProgramTable, ReplacesEarlierFilesAndCreatesNestedMissingFolder) {
  const auto nested = m_dir.path() / "exe" / "build";
  std::filesystem::create_directories(nested);
  // Long old contents, so a file that is overwritten without being cut to its new length would
  // keep some of the x's.
  writeBytes(nested / "program.txt", std::string(5000, 'x'));
  writeBytes(nested / "program_data.qxp", std::string(5000, 'x'));
  EXPECT_EQ(writeProgramTable(*m_comp, contextFor(nested, 0)), kNothingUnwritten);
  EXPECT_EQ(readBytes(nested / "program.txt"),
            headerBytes("Compilation:      Program Table                       ", "0") +
                crlfcr({kHyphens}));
  EXPECT_EQ(readBytes(nested / "program_data.qxp"), "");

  // Makes sure that the next call really has to create the folder.
  ASSERT_FALSE(std::filesystem::exists(m_build));
  m_comp->moduleCommandCount[1] = 1;
  m_comp->record(1, 0)[0] = 1;
  EXPECT_EQ(writeProgramTable(*m_comp, contextFor(m_build, 1)), kNothingUnwritten);
  EXPECT_TRUE(std::filesystem::is_directory(m_build));
  EXPECT_EQ(image(), std::string("\x01\0\0\0\0\0\0\0\0\0\0", 11));
}

TEST_F(ProgramTable, UnwritablePlacesNameTheFileAndTheReason) {
  // A plain file where the folder's parent should be: the folder cannot be made.
  writeBytes(m_dir.path() / "blocker", "keep");
  m_comp->moduleCommandCount[0] = 1;
  const auto blocked = m_dir.path() / "blocker" / "build";
  // Both files are reported, the table first: failing on one does not keep the writer from trying
  // the other.
  EXPECT_EQ(
      writeProgramTable(*m_comp, contextFor(blocked, 1)),
      (std::vector<UnwrittenFile>{{blocked / "program.txt", testing::kBelowAFileReason},
                                  {blocked / "program_data.qxp", testing::kBelowAFileReason}}));
  EXPECT_EQ(readBytes(m_dir.path() / "blocker"), "keep");

  // A folder in place of program.txt does not stop the image file, and no temporary is left.
  std::filesystem::create_directories(m_build / "program.txt");
  EXPECT_EQ(writeProgramTable(*m_comp, contextFor(m_build, 1)),
            (std::vector<UnwrittenFile>{{m_build / "program.txt", "Is a directory"}}));
  EXPECT_TRUE(std::filesystem::is_directory(m_build / "program.txt"));
  // Module 0 counts one record that was never filled, and make_unique zeroed the program, so the
  // image is 11 zero bytes.
  EXPECT_EQ(image(), std::string(11, '\0'));
  // The two entries are the folder named program.txt and the image; a third would be a leftover
  // temporary.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_build),
                          std::filesystem::directory_iterator()),
            2);
}

TEST_F(ProgramTable, FullDiskLeavesNoTruncatedOrStaleFile) {
  test::FullDisk disk;
  if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
  const auto build = disk.path() / "build";
  std::filesystem::create_directories(build);
  writeBytes(build / "program.txt", "old table");
  writeBytes(build / "program_data.qxp", "old image");
  for (int index = 0; index < 400; ++index) m_comp->record(2, index).fill(0xA5);
  m_comp->moduleCommandCount[2] = 400;
  // The disk is filled only now because the folder and the old files need space themselves.
  ASSERT_TRUE(disk.fill());

  const auto failures = writeProgramTable(*m_comp, contextFor(build, 1));
  // At least one file must fail, but which one depends on the space left, so the loop below
  // accepts either outcome for each file.
  ASSERT_FALSE(failures.empty());
  const std::string expectedImage(400 * 11, '\xA5');
  for (const char* name : {"program.txt", "program_data.qxp"}) {
    // Only the exact reason counts as a failure here. A file reported with another reason falls to
    // the other branch and would have to hold the new contents.
    const bool failed = std::any_of(failures.begin(), failures.end(), [&](const auto& failure) {
      return failure == UnwrittenFile{build / name, "No space left on device"};
    });
    const std::string bytes = readBytes(build / name);
    if (failed) {
      // After a failed write neither the old contents nor a partial new file may remain.
      EXPECT_FALSE(std::filesystem::exists(build / name)) << name << " holds: " << bytes;
    } else {
      // "Device: 2" does not occur in the old table, so finding it proves the text is new. The
      // image must hold all 4400 bytes.
      EXPECT_NE(bytes.find(std::string(name) == "program.txt" ? "Device: 2" : expectedImage),
                std::string::npos)
          << name;
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(build)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
        << "temporary left: " << entry.path();
  }
}

}  // namespace
}  // namespace qx::listings
