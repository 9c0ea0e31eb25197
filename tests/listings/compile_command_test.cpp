// The Compile command's sequence over real build folders: which files each switch writes, and
// which device count the listings begun before the compile show.

#include <gtest/gtest.h>

#include <memory>

#include "Support.h"
#include "listings/CompileCommand.h"

namespace qx::listings {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// Runs the whole Compile command against temporary folders and checks its files, its report and
// the program it leaves in memory. The sequence under test is: begin the parameter and command
// listings, call beforeCompile, compile, call afterCompile, then write the program table. Because
// the listings begin first, their device count comes from the program object as it was before the
// compile, so reusing one object across runs matters. The two short sources give different device
// counts, which tells an old count from a new one.
constexpr std::string_view kTwoModules = "#v=2\r\nStop(0)\r\nStop(1)\r\nEnd(1)\r\n";
constexpr std::string_view kOneModule = "Stop(3)\r\n";

// Cuts from the label up to the first carriage return, which works because listing lines end in CR
// LF CR. Text without the label gives an empty string, so a comparison fails instead of throwing.
std::string devicesLine(const std::filesystem::path& file) {
  const std::string text = readBytes(file);
  const auto start = text.find("Number of devices: ");
  return start == std::string::npos ? "" : text.substr(start, text.find('\r', start) - start);
}

TEST(CompileCommand, EachSwitchWritesItsOwnFiles) {
  struct Case {
    bool parameters, commands, table;
    std::vector<std::string> files;
  };
  // The table switch alone brings two files, the listing and the data file. The expected names are
  // in alphabetical order to match the sorted result.
  const Case cases[] = {
      {false, false, false, {}},
      {true, false, false, {"paramerets.txt"}},
      {false, true, false, {"functions.txt"}},
      {false, false, true, {"program.txt", "program_data.qxp"}},
      {true, true, true, {"functions.txt", "paramerets.txt", "program.txt", "program_data.qxp"}},
  };
  for (const Case& c : cases) {
    TempDir folder;
    auto program = std::make_unique<CompiledProgram>();
    CompileCommandOptions options;
    options.buildDir = folder.path() / "build";
    options.parameterListing = c.parameters;
    options.commandListing = c.commands;
    options.programTable = c.table;
    const auto result = runCompileCommand(*program, kTwoModules, options);
    EXPECT_EQ(result.report.back(), "Compilation completed - SUCCESS");
    EXPECT_TRUE(result.unwrittenFiles.empty());
    std::vector<std::string> written;
    // With all switches off the build folder may not exist. Passing an error code makes the
    // iterator come out empty then, where the other overload would throw.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(options.buildDir, error)) {
      written.push_back(entry.path().filename().string());
    }
    // Directory iteration has no promised order, so the names are sorted before comparing.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.files);
  }
}

TEST(CompileCommand, ListingsBegunBeforeTheCompileShowTheCountBeforeIt) {
  TempDir folder;
  auto program = std::make_unique<CompiledProgram>();
  CompileCommandOptions options;
  options.buildDir = folder.path();
  options.parameterListing = options.commandListing = options.programTable = true;
  int progressCalls = 0;
  options.progress = [&progressCalls](int, int) { ++progressCalls; };

  // The program object is still empty when the listings begin, so functions.txt shows 0, while
  // program.txt is written after the compile and shows 2.
  EXPECT_TRUE(runCompileCommand(*program, kTwoModules, options).unwrittenFiles.empty());
  EXPECT_EQ(devicesLine(folder.path() / "functions.txt"), "Number of devices: 0");
  EXPECT_EQ(devicesLine(folder.path() / "program.txt"), "Number of devices: 2");
  EXPECT_GT(progressCalls, 0);

  // The same object is compiled again: the listings now show the 2 left by the first run, and the
  // program table shows 1. That source uses module 3 alone, so the figure counts modules and is
  // not the highest module number.
  EXPECT_TRUE(runCompileCommand(*program, kOneModule, options).unwrittenFiles.empty());
  EXPECT_EQ(devicesLine(folder.path() / "paramerets.txt"), "Number of devices: 2");
  EXPECT_EQ(devicesLine(folder.path() / "functions.txt"), "Number of devices: 2");
  EXPECT_EQ(devicesLine(folder.path() / "program.txt"), "Number of devices: 1");
  EXPECT_EQ(program->moduleRecordCount[3], 1u);
  EXPECT_EQ(program->moduleRecordCount[0], 0u) << "the device image is cleared first";
}

TEST(CompileCommand, EditorStepsRunBetweenListingsCompileAndProgramTable) {
  TempDir folder;
  auto program = std::make_unique<CompiledProgram>();
  CompileCommandOptions options;
  options.buildDir = folder.path();
  options.parameterListing = options.commandListing = options.programTable = true;
  std::vector<std::string> steps;
  // Gives the name with a leading space if the file is there and nothing if not, so each step
  // becomes one string that shows which files existed at that moment.
  const auto exists = [&folder](const char* name) {
    return std::filesystem::exists(folder.path() / name) ? std::string(" ") + name : "";
  };
  options.beforeCompile = [&] {
    steps.push_back("before:" + exists("paramerets.txt") + exists("functions.txt") +
                    exists("program.txt"));
  };
  options.afterCompile = [&](const std::vector<std::string>& report) {
    // Reading the program here proves that the compile has already filled it: module 1 holds two
    // records, from Stop(1) and End(1).
    steps.push_back("after: " + report.back() + exists("program.txt") +
                    " records=" + std::to_string(program->moduleRecordCount[1]));
  };
  (void)runCompileCommand(*program, kTwoModules, options);
  // Neither step names program.txt, so it is written only after afterCompile returns; the check
  // below shows that it does appear in the end.
  EXPECT_EQ(steps, (std::vector<std::string>{"before: paramerets.txt functions.txt",
                                             "after: Compilation completed - SUCCESS records=2"}));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "program.txt"));
}

TEST(CompileCommand, FilesNotWrittenAreNamedOnceAndTheCompileStandsUnaffected) {
  TempDir folder;
  auto reference = std::make_unique<CompiledProgram>();
  // Baseline from an undisturbed compile: the report and device image of the failing run must
  // equal it.
  const auto clean = runCompileCommand(*reference, kTwoModules, {});

  // A file where the build folder should be: every block of both listings fails, each file is
  // named once, in the order of the sequence.
  writeBytes(folder.path() / "build", "a file");
  auto program = std::make_unique<CompiledProgram>();
  CompileCommandOptions options;
  options.buildDir = folder.path() / "build";
  options.parameterListing = options.commandListing = options.programTable = true;
  const auto result = runCompileCommand(*program, kTwoModules, options);
  // All four paths lead through the plain file, so they share one reason.
  const auto in = [&](const char* name) {
    return UnwrittenFile{options.buildDir / name, testing::kBelowAFileReason};
  };
  EXPECT_EQ(result.unwrittenFiles,
            (std::vector<UnwrittenFile>{in("paramerets.txt"), in("functions.txt"),
                                        in("program.txt"), in("program_data.qxp")}));
  EXPECT_EQ(result.report, clean.report);
  EXPECT_EQ(program->deviceImage, reference->deviceImage);
  // The file in the way must be neither replaced by a folder nor changed.
  EXPECT_EQ(readBytes(folder.path() / "build"), "a file");
}

TEST(CompileCommand, TheInMemoryCompileGivesTheProgramOrNothingForErrors) {
  const std::unique_ptr<CompiledProgram> two = compileInMemory(kTwoModules);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->errorCount, 0u);
  // The three commands split by their module number: Stop(0) for module 0, Stop(1) and End(1) for
  // module 1.
  EXPECT_EQ(two->moduleRecordCount[0], 1u);
  EXPECT_EQ(two->moduleRecordCount[1], 2u);
  EXPECT_EQ(two->moduleRecordCount[3], 0u);
  // The valid first command does not save the result: one unknown command gives a null pointer,
  // not a partial program.
  EXPECT_FALSE(compileInMemory("Stop(0)\r\nNoSuchCommand(1)\r\n"));
}

}  // namespace
}  // namespace qx::listings
