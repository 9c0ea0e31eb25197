/*
 * Checks the settings file byte for byte: each test sets up a file in a temporary folder or on a
 * full disk, changes it through ConfigFile or loadForStartUp, and compares the raw bytes as well
 * as the values read back. Expected texts are mostly made from kCreatedFile by replacing single
 * entries, so an unwanted change elsewhere in the file also fails. The later tests cover places
 * that cannot be written, symbolic links and start-up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/ConfigFile.h"
#include "tests/settings/CreatedConfig.h"
#include "tests/support/FullDisk.h"

namespace qx::settings {
namespace {

using testing::kCreatedFile;
using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;

// Replaces the first match only and throws when there is none, so a mistyped key cannot leave the
// expected text silently unchanged. The = in the searched text matters: "ProgQx1=0" does not match
// inside "ProgQx10=0".
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("no " + std::string(from));
  return text.replace(at, from.size(), to);
}

TEST(ConfigFile, FirstStartCreatesTheFile) {
  TempFolder folder;
  const ConfigFile file(folder.path() / "config.ini");
  EXPECT_FALSE(file.exists());
  EXPECT_EQ(file.readOptions(), Options{});  // a missing file reads as all defaults
  ASSERT_TRUE(file.create().ok());
  EXPECT_TRUE(file.exists());
  EXPECT_EQ(readBytes(file.path()), kCreatedFile);
  EXPECT_EQ(file.readOptions(), createdOptions());
}

// Changes options both inside and outside kDialogKeys; the expected text differs only in the five
// dialog keys, each still on its old line.
TEST(ConfigFile, DialogKeysAreWrittenInPlace) {
  TempFolder folder;
  const ConfigFile file(folder.path() / "config.ini");
  ASSERT_TRUE(file.create().ok());
  Options options = createdOptions();
  options.logFunctions = false;
  options.autoSaveIndex = 0;
  options.commentLineIndex = 80;
  options.autoConnect = true;
  options.insertionModeIndex = 2;
  // Set to show that the key list decides what is written: AutoLoadFile keeps its created value
  // although the option differs.
  options.autoLoadFile = "/not/written/by/ok";
  options.baudIndex = 4;  // a connection key: not written by OK
  ASSERT_TRUE(file.write(options, kDialogKeys).ok());

  std::string expected(kCreatedFile);
  expected = replaced(expected, "LogFunctions=1", "LogFunctions=0");
  expected = replaced(expected, "AutoSaveTime=5", "AutoSaveTime=0");
  expected = replaced(expected, "CommentLine=50", "CommentLine=80");
  expected = replaced(expected, "AutoConnect=0", "AutoConnect=1");
  expected = replaced(expected, "CommandHelp=0", "CommandHelp=2");
  EXPECT_EQ(readBytes(file.path()), expected);
}

TEST(ConfigFile, StimulusFileIsWrittenOnlyWhenSet) {
  TempFolder folder;
  const ConfigFile file(folder.path() / "config.ini");
  ASSERT_TRUE(file.create().ok());
  EXPECT_EQ(file.readStimulusFile(), "");
  EXPECT_EQ(readBytes(file.path()), kCreatedFile);  // reading added nothing
  // The created file has no SimInputs key, so the first write appends it at the end of the section
  // instead of replacing a line.
  ASSERT_TRUE(file.writeStimulusFile("c:\\inputs.txt").ok());
  EXPECT_EQ(file.readStimulusFile(), "c:\\inputs.txt");
  EXPECT_EQ(readBytes(file.path()), std::string(kCreatedFile) + "SimInputs=c:\\inputs.txt\r\n");
  Options withStimuli = createdOptions();
  withStimuli.stimulusFile = "c:\\inputs.txt";
  // Comparing the whole struct shows that the new key changed no other option.
  EXPECT_EQ(file.readOptions(), withStimuli);
}

TEST(ConfigFile, FirstShutdownAddsTopAndLeft) {
  TempFolder folder;
  const ConfigFile file(folder.path() / "config.ini");
  ASSERT_TRUE(file.create().ok());
  WindowSettings window;
  window.top = 120;
  // A negative position, as a window partly off the screen has, must survive writing and reading.
  window.left = -8;
  window.selectedModules[2] = true;
  window.selectedModules[15] = true;
  ASSERT_TRUE(file.write(window).ok());

  std::string expected(kCreatedFile);
  expected = replaced(expected, "ProgQx2=0", "ProgQx2=1");
  expected = replaced(expected, "ProgQx15=0", "ProgQx15=1");
  expected += "Top=120\r\nLeft=-8\r\n";
  EXPECT_EQ(readBytes(file.path()), expected);
  EXPECT_EQ(file.readWindowSettings(), window);

  // The second shutdown finds them in place.
  window.top = 11;
  // The new value is shorter than the old one: Top=120 must become Top=11 with no digit left over
  // and no second Top line.
  ASSERT_TRUE(file.write(window).ok());
  EXPECT_EQ(readBytes(file.path()), replaced(expected, "Top=120", "Top=11"));
}

// Covers a comment, an unknown key, a second section and bytes that are not valid UTF-8, all of
// which must come through both writes unchanged.
TEST(ConfigFile, WindowsFileKeepsItsBytesAndLineBreaks) {
  TempFolder folder;
  const ConfigFile file(folder.path() / "config.ini");
  const std::string windowsFile =
      "; QX\r\n"
      "[Options]\r\n"
      "LogParameters=1\r\n"
      "AutoLoadFile=C:\\Programy\\o\xB9\xE6.txt\r\n"
      "Unknown=keep me\r\n"
      "ConRS=1\r\n"
      "Top=-4\r\n"
      "\r\n"
      "[Printer]\r\n"
      "Name=\\\\server\\lp\r\n";
  writeBytes(file.path(), windowsFile);
  EXPECT_EQ(file.readOptions().autoLoadFile, "C:\\Programy\\o\xB9\xE6.txt");

  // Starts from the options as read, so connection keys missing from the file are written with the
  // values reading gave them.
  Options options = file.readOptions();
  options.logParameters = false;
  options.usbConverter = true;
  options.serialCable = false;
  ASSERT_TRUE(file.write(options, kConnectionKeys).ok());
  ASSERT_TRUE(file.writeValue("LogParameters", "0").ok());
  // ConRS exists and changes in place. ConUsb, ConCom and ConBr are missing and go after the last
  // key of [Options], before the blank line and [Printer]; at the very end of the file they would
  // belong to the printer's section.
  EXPECT_EQ(readBytes(file.path()),
            "; QX\r\n"
            "[Options]\r\n"
            "LogParameters=0\r\n"
            "AutoLoadFile=C:\\Programy\\o\xB9\xE6.txt\r\n"
            "Unknown=keep me\r\n"
            "ConRS=0\r\n"
            "Top=-4\r\n"
            "ConUsb=1\r\n"
            "ConCom=0\r\n"
            "ConBr=0\r\n"
            "\r\n"
            "[Printer]\r\n"
            "Name=\\\\server\\lp\r\n");
}

TEST(ConfigFile, GarbageFileIsKeptAndGetsTheSection) {
  TempFolder folder;
  const ConfigFile file(folder.path() / "config.ini");
  // The length 7 is given because the text holds a zero byte, at which a plain C string would end
  // after two bytes. The "[x" is a section header that is never closed.
  const std::string garbage = std::string("\xFF\xD8\0\x01[x\n", 7) + std::string(100'000, 'g');
  writeBytes(file.path(), garbage);
  EXPECT_TRUE(file.exists());
  EXPECT_EQ(file.readOptions(), Options{});
  ASSERT_TRUE(file.writeValue("ConBr", "2").ok());
  // The garbage ends without a line break, so one is added before the new section. The file's only
  // line break is a bare \n, and the added lines use the same.
  EXPECT_EQ(readBytes(file.path()), garbage + "\n[Options]\nConBr=2\n");
  EXPECT_EQ(file.readOptions().baudIndex, 2);
}

// Root writes through file modes, so an unwritable place is one that is no file at all.
TEST(ConfigFile, UnwritablePlaceReportsAndReadsDefaults) {
  TempFolder folder;
  writeBytes(folder.path() / "plain", "not a folder");
  std::filesystem::create_directory(folder.path() / "folder.ini");
  // In the first path the parent is a plain file; in the second the path itself is a folder, which
  // exists() must not count as a settings file.
  for (const auto& path : {folder.path() / "plain" / "config.ini", folder.path() / "folder.ini"}) {
    SCOPED_TRACE(path.string());
    const ConfigFile file(path);
    const std::string message = "Unable to write to " + path.string();
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(file.create().error, message);
    EXPECT_EQ(file.writeValue("ConBr", "1").error, message);
    EXPECT_EQ(file.write(createdOptions(), kDialogKeys).error, message);
    EXPECT_EQ(file.write(WindowSettings{}).error, message);
    EXPECT_EQ(file.readOptions(), Options{});
    EXPECT_EQ(file.readWindowSettings(), WindowSettings{});
  }
  // The failed writes must neither replace the folder with a file nor touch the plain file.
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "folder.ini"));
  EXPECT_EQ(readBytes(folder.path() / "plain"), "not a folder");
}

// A disk that fills up under a write leaves the file as it was and says so.
TEST(ConfigFile, FullDiskLeavesTheFileWhole) {
  test::FullDisk disk;
  if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
  const ConfigFile file(disk.path() / "config.ini");
  ASSERT_TRUE(file.create().ok());
  // Filled only after create(), so there is a complete file for the failing writes to damage.
  ASSERT_TRUE(disk.fill());
  const std::string message = "Unable to write to " + file.path().string();
  // The long value makes the file grow by about 8000 bytes; the window write below tries a small
  // change on the same full disk.
  EXPECT_EQ(file.writeStimulusFile(std::string(8000, 'p')).error, message);
  WindowSettings window;
  window.selectedModules[3] = true;
  EXPECT_EQ(file.write(window).error, message);
  EXPECT_EQ(readBytes(file.path()), kCreatedFile);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(disk.path())) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives its entries in no fixed order, so the names are sorted before
  // comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"config.ini", "filler"}));  // no copy left behind
}

// A file that may not be written is not replaced through its folder either.
TEST(ConfigFile, ReadOnlyFileStaysAsItIs) {
  TempFolder folder;
  const ConfigFile file(folder.path() / "config.ini");
  ASSERT_TRUE(file.create().ok());
  std::filesystem::permissions(file.path(), std::filesystem::perms::owner_read |
                                                std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);
  // Some users, such as root, can write despite the file's mode, so the test tries it. Append mode
  // opens the file without emptying it.
  if (std::ofstream(file.path(), std::ios::app)) GTEST_SKIP() << "this user writes read-only files";
  EXPECT_EQ(file.writeValue("ConBr", "1").error, "Unable to write to " + file.path().string());
  EXPECT_EQ(readBytes(file.path()), kCreatedFile);
}

TEST(ConfigFile, LinkStaysALinkToTheWrittenFile) {
  TempFolder folder;
  writeBytes(folder.path() / "kept.ini", kCreatedFile);
  std::error_code linked;
  // The target is relative and is resolved from the link's own folder, not from the working
  // directory.
  std::filesystem::create_symlink("kept.ini", folder.path() / "config.ini", linked);
  // MinGW's library makes no symbolic links (and a user on Windows rarely has them).
  if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();
  const ConfigFile file(folder.path() / "config.ini");
  ASSERT_TRUE(file.writeValue("ConBr", "3").ok());
  // Renaming a new file over config.ini would replace the link itself and leave kept.ini with its
  // old bytes.
  EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "config.ini"));
  EXPECT_EQ(readBytes(folder.path() / "kept.ini"),
            replaced(std::string(kCreatedFile), "ConBr=0", "ConBr=3"));
}

// Loading at start-up also writes: the connection goes back as it was understood, and a missing
// file is created.
TEST(ConfigFile, StartUpReadsTheWindowAndWritesTheConnectionBackAsShown) {
  TempFolder folder;
  const ConfigFile file(folder.path() / "config.ini");
  // The nested calls put in a second connection type beside ConRS=1, a baud index of 9 and a
  // comment column of 300, with one module selected and a window position added.
  const std::string stored =
      replaced(replaced(replaced(replaced(std::string(kCreatedFile), "ConUsb=0", "ConUsb=1"),
                                 "ConBr=0", "ConBr=9"),
                        "ProgQx7=0", "ProgQx7=1"),
               "CommentLine=50", "CommentLine=300") +
      "Top=33\r\nLeft=44\r\n";
  writeBytes(file.path(), stored);
  const StartupSettings loaded = loadForStartUp(file);
  EXPECT_TRUE(loaded.firstFailure.ok());
  EXPECT_EQ(loaded.window.top, 33);
  EXPECT_EQ(loaded.window.left, 44);
  EXPECT_TRUE(loaded.window.selectedModules[7]);
  // With ConUsb and ConRS both 1, the USB choice is dropped, and ConUsb=0 is written back.
  EXPECT_FALSE(loaded.options.usbConverter);
  // The stored 9 and 300 both load as -1, but only ConBr is rewritten; CommentLine=300 stays in
  // the file.
  EXPECT_EQ(loaded.options.baudIndex, -1);
  EXPECT_EQ(loaded.options.commentLineIndex, -1);
  // Only the connection keys are written back; the marker column keeps its bytes till OK.
  EXPECT_EQ(readBytes(file.path()),
            replaced(replaced(stored, "ConUsb=1", "ConUsb=0"), "ConBr=9", "ConBr=-1"));

  // With no file present, loading creates it and returns the created options with a default
  // window, and reports no failure.
  TempFolder empty;
  const ConfigFile created(empty.path() / "config.ini");
  const StartupSettings first = loadForStartUp(created);
  EXPECT_TRUE(first.firstFailure.ok());
  EXPECT_EQ(first.options, createdOptions());
  EXPECT_EQ(first.window, WindowSettings{});
  EXPECT_EQ(readBytes(created.path()), kCreatedFile);
}

}  // namespace
}  // namespace qx::settings
