/*
 * Runs the real qx binary as a child process and checks what `compile` leaves behind: exit code,
 * report on stdout, diagnostics on stderr and the files it writes. A test writes a program text
 * into the fixture's folder, passes its path in a command line and compares the captured Outcome.
 * The exit codes expected here are 0 for a compiled program, 1 for errors in the program, 2 for
 * bad usage or input and output that fail, and 3 for a warning under --warnings=error. The
 * report's first line carries the time, so comparisons of whole reports leave it out.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "Processes.h"
#include "tests/support/FullDisk.h"

namespace {

namespace fs = std::filesystem;
using namespace qx::test;

// GoogleTest builds a new fixture object for each test, so m_dir is not shared between tests and
// file names may repeat from one test to the next.
class CompileVerb : public ::testing::Test {
 protected:
  // Splits at spaces without any quoting, so an argument holding a space, or an empty one, cannot
  // be passed this way; call runQx directly for those. Extra spaces add no empty words: "a  b"
  // gives "a" and "b", because the step between the two spaces has end == start and pushes
  // nothing.
  Outcome qx(const std::string& arguments) {
    std::vector<std::string> words;
    for (std::size_t start = 0; start <= arguments.size();) {
      // Without a further space, find gives npos, which min cuts to the text's size; start then
      // becomes size + 1 and the loop ends.
      const std::size_t end = std::min(arguments.find(' ', start), arguments.size());
      if (end > start) words.push_back(arguments.substr(start, end - start));
      start = end + 1;
    }
    return runQx(words);
  }

  // Each call rewrites the same program.txt and returns the same path, so a second call in a test
  // replaces the program that an earlier path refers to.
  fs::path program(const std::string& text) {
    writeFile(m_dir.path() / "program.txt", text);
    return m_dir.path() / "program.txt";
  }

  TempDir m_dir;
};

const std::string kDashes(69, '-');

TEST_F(CompileVerb, CleanProgramPrintsTheReportAndExitsZero) {
  const Outcome run = qx("compile " + program("Stop(0)\r\nStop(3)").string());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  const auto lines = splitLines(run.out);
  // The start line and the eleven lines compared below. The program has no final line break, so
  // its two commands count as two program lines.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0].rfind("Compilation started: ", 0), 0u);
  EXPECT_NE(lines[0].find(" at "), std::string::npos);
  const std::vector<std::string> rest(lines.begin() + 1, lines.end());
  EXPECT_EQ(rest,
            (std::vector<std::string>{
                kDashes, kDashes, "Compilation:", "    Program lines:         2",
                "    All commands :         2", "       Device 0:             1",
                "       Device 3:             1", "    Programmed modules: 2",
                "    Compilation errors:      0", kDashes, "Compilation completed - SUCCESS"}));
}

TEST_F(CompileVerb, ErrorsGoToStderrWithTheirLines) {
  const std::string path = program("Stop(0)\nSetVmax(0,2000)\nJump(0,NOPE)\n").string();
  const Outcome run = qx("compile " + path);
  EXPECT_EQ(run.exitCode, 1);
  const auto lines = splitLines(run.out);
  EXPECT_EQ(lines[2], "[Error - line: 2][57]  ");
  EXPECT_EQ(lines[3], "[Error - line: 0][54]  ");
  // A clean report has this line at index 4; the two error lines above it move it to 6.
  EXPECT_EQ(lines[6], "    Program lines:         4");  // the final line break gives a line
  EXPECT_EQ(lines.back(), "Compilation completed - ERROR");
  const auto diagnostics = splitLines(run.err);
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[0], path + ":2: error 57: value out of range");
  EXPECT_EQ(diagnostics[1], path + ":3: error 54: jump target \"NOPE\" not defined in the module");
}

TEST_F(CompileVerb, BadArgumentsAndUnreadableFilesExitTwoAndWriteNothing) {
  // In order: no file, two files, an unknown option, an option without its value, a missing
  // program with a valid --build-dir, and a folder given as the program.
  for (const std::string& arguments : std::vector<std::string>{
           "compile", "compile a b", "compile --bogus x", "compile x --build-dir",
           "compile " + (m_dir.path() / "missing.txt").string() + " --build-dir " +
               (m_dir.path() / "b").string(),
           "compile " + m_dir.path().string()}) {
    const Outcome run = qx(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments;
    EXPECT_EQ(run.out, "") << arguments;
    EXPECT_NE(run.err, "") << arguments;
  }
  // The case with the missing program named this folder, so qx must not create it before the
  // program has been read.
  EXPECT_FALSE(fs::exists(m_dir.path() / "b"));
  EXPECT_EQ(qx("frobnicate").exitCode, 2);
}

TEST_F(CompileVerb, HelpExplainsTheVerbs) {
  const Outcome overview = qx("--help");
  EXPECT_EQ(overview.exitCode, 0);
  EXPECT_NE(overview.out.find("compile"), std::string::npos);
  const Outcome verb = qx("compile --help");
  EXPECT_EQ(verb.exitCode, 0);
  EXPECT_NE(verb.out.find("--build-dir"), std::string::npos);
}

TEST_F(CompileVerb, BuildDirHoldsTheFourFiles) {
  const fs::path source = program("#speed=120.5\nSetVmax(1,speed)\nWaitMsg(1,GO)\nStop(12)");
  // Neither folder exists yet, so qx has to create the parent as well.
  const fs::path build = m_dir.path() / "nested" / "build";
  const Outcome run = qx("compile " + source.string() + " --build-dir " + build.string());
  ASSERT_EQ(run.exitCode, 0) << run.err;

  // Three records of 11 bytes each. The length 33 is given explicitly because a std::string built
  // from the literal alone would end at the first zero byte.
  EXPECT_EQ(readFile(build / "program_data.qxp"),
            std::string("\x01\x02\x00\x00\xF1\x42\x00\x00\x00\x00\x00"
                        "\x01\x14\x02\x47\x4F\x00\x00\x00\x00\x00\x00"
                        "\x0C\x0A\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                        33));

  // Lines of the listings end in CR LF CR. Splitting at "\n" alone would leave stray carriage
  // returns on the pieces and break the exact comparisons.
  const auto table = splitLines(readFile(build / "program.txt"), "\r\n\r");
  ASSERT_EQ(table.size(), 17u);
  EXPECT_EQ(table[1], "Compilation:      Program Table                       ");
  EXPECT_EQ(table[2].rfind("Start:         ", 0), 0u);
  EXPECT_NE(table[2].find(" o "), std::string::npos);
  EXPECT_EQ(table[3], "Source file:   " + fs::absolute(source).string());
  EXPECT_EQ(table[6], "Number of devices: 2");
  EXPECT_EQ(table[9], "Device: 1");
  EXPECT_EQ(table[10], "    01 02 00 00 F1 42 00 00 00 00 00 ");
  EXPECT_EQ(table[12], "");
  EXPECT_EQ(table[13], "Device: 12");
  EXPECT_EQ(table[16], std::string(53, '-'));

  // The first compilation of a run: listings begun before it show 0 devices.
  const auto parameters = splitLines(readFile(build / "paramerets.txt"), "\r\n\r");
  ASSERT_EQ(parameters.size(), 14u);
  EXPECT_EQ(parameters[6], "Number of devices: 0");
  EXPECT_EQ(parameters[9], "Parameter[1]:");
  EXPECT_EQ(parameters[12], "   Float:  120.500");
  const auto functions = splitLines(readFile(build / "functions.txt"), "\r\n\r");
  // Nine heading lines, then 15 lines for each of the three commands: 54 in all. The third block
  // therefore starts at index 9 + 2 * 15 = 39.
  ASSERT_EQ(functions.size(), 9u + 3 * 15);
  EXPECT_EQ(functions[6], "Number of devices: 0");
  EXPECT_EQ(functions[9 + 2 * 15], "Function[3]:");
}

// The report without the start line, which carries the time.
std::vector<std::string> reportBody(const std::string& out) {
  auto lines = splitLines(out);
  // Erasing begin() of an empty vector is undefined, hence the check for a run that printed
  // nothing.
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

TEST_F(CompileVerb, BuildFilesNotWrittenAreNamedWithTheReasonAndExitTwo) {
  const fs::path source = program("#speed=120.5\nSetVmax(1,speed)\nStop(12)");
  // Compiled without --build-dir, this run supplies the report that every failing case below must
  // still print.
  const Outcome clean = qx("compile " + source.string());
  ASSERT_EQ(clean.exitCode, 0);

  struct Case {
    const char* name;
    // A function rather than a path, so that the obstacle is put in place only when the loop
    // reaches its case.
    std::function<fs::path()> makeBuildDir;  // prepares the place, returns --build-dir
    std::vector<std::string> unwritten;      // "FILE: reason", in the order they are reported
  };
  // When the folder itself cannot be used, all four files fail for the same reason, and stderr
  // must name them in this order.
  const auto all = [](const char* reason) {
    std::vector<std::string> lines;
    for (const char* file :
         {"paramerets.txt", "functions.txt", "program.txt", "program_data.qxp"}) {
      lines.push_back(std::string(file) + ": " + reason);
    }
    return lines;
  };
  const std::vector<Case> cases = {
      {"a file in place of the folder",
       [&] {
         writeFile(m_dir.path() / "plain", "a file");
         return m_dir.path() / "plain";
       },
       all("Not a directory")},
      {"a file in place of the folder's parent",
       [&] {
         writeFile(m_dir.path() / "parent", "a file");
         return m_dir.path() / "parent" / "build";
       },
       all("Not a directory")},
      {"a folder where the image file should be",
       [&] {
         // The inner folder keeps program_data.qxp from being empty, so a simple remove could not
         // clear it out of the way either.
         fs::create_directories(m_dir.path() / "b1" / "program_data.qxp" / "inner");
         return m_dir.path() / "b1";
       },
       {"program_data.qxp: Is a directory"}},
  };
  for (const Case& c : cases) {
    const fs::path build = c.makeBuildDir();
    const Outcome run = qx("compile " + source.string() + " --build-dir " + build.string());
    EXPECT_EQ(run.exitCode, 2) << c.name;
    EXPECT_EQ(reportBody(run.out), reportBody(clean.out)) << c.name << ": the report is unchanged";
    std::vector<std::string> expected;
    for (const auto& line : c.unwritten) {
      // Joins the folder with the whole "FILE: reason" text, giving for example
      // ".../b1/program_data.qxp: Is a directory". This works because the reasons hold no path of
      // their own.
      expected.push_back("qx: build file not written: " + (build / line).string());
    }
    EXPECT_EQ(splitLines(run.err), expected) << c.name;
  }
  // The file standing in the folder's place must survive with its text unchanged.
  EXPECT_EQ(readFile(m_dir.path() / "plain"), "a file");
  EXPECT_NE(readFile(m_dir.path() / "b1" / "program.txt").find("Device: 1"), std::string::npos)
      << "the files that could be written were";
}

TEST_F(CompileVerb, FullDiskLeavesNoTruncatedOrStaleImage) {
  qx::test::FullDisk disk;
  if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
  const fs::path source = program("SetVmax(1,100)\nStop(1)\nStop(12)");
  // The same program built in the fixture's folder, before the other disk is filled, shows what a
  // complete image looks like.
  const fs::path reference = m_dir.path() / "reference";
  ASSERT_EQ(qx("compile " + source.string() + " --build-dir " + reference.string()).exitCode, 0);
  // The folder and the old image have to be written before fill(), while there is still room for
  // them.
  const fs::path build = disk.path() / "build";
  fs::create_directories(build);
  writeFile(build / "program_data.qxp", "an image of an older program");
  ASSERT_TRUE(disk.fill());

  const Outcome run = qx("compile " + source.string() + " --build-dir " + build.string());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("qx: build file not written: " + (build / "program_data.qxp").string() +
                         ": No space left on device\n"),
            std::string::npos)
      << run.err;
  // After the reported failure the image may be absent or complete. Both the older text and a
  // partly written image would differ from the reference.
  if (fs::exists(build / "program_data.qxp")) {
    EXPECT_EQ(readFile(build / "program_data.qxp"), readFile(reference / "program_data.qxp"));
  }
  // Compilation itself succeeded, so the report says so; only the exit code and stderr tell of the
  // failed write.
  EXPECT_NE(run.out.find("Compilation completed - SUCCESS"), std::string::npos);
}

TEST_F(CompileVerb, OnlyARegularFileOfSaneSizeIsRead) {
  const fs::path fifo = m_dir.path() / "fifo";
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so qx
  // must recognise it without waiting on it. In the same way /dev/zero would never reach an end.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = m_dir.path() / "huge.txt";
  // resize_file needs an existing file, so an empty one is created first. The new size is
  // 67,108,864 + 1 bytes, one more than the limit.
  writeFile(huge, "");
  fs::resize_file(huge, 64u * 1024u * 1024u + 1u);  // sparse: no disk space taken
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {"/dev/zero", "not a regular file"},
      {fifo.string(), "not a regular file"},
      {m_dir.path().string(), "not a regular file"},
      {huge.string(), "larger than the 64 MB a program may have"},
      {(m_dir.path() / "missing.txt").string(), "No such file or directory"},
  };
  for (const Case& c : cases) {
    const Outcome run = qx("compile " + c.path);
    EXPECT_EQ(run.exitCode, 2) << c.path;
    EXPECT_EQ(run.out, "") << c.path;
    EXPECT_EQ(run.err, "qx: cannot read '" + c.path + "': " + c.reason + "\n");
  }
}

TEST_F(CompileVerb, OutputThatCannotBeWrittenExitsTwo) {
  const std::string source = program("Stop(0)").string();
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"compile", source}, {"--help"}, {"compile", "--help"}}) {
    RunOptions options;
    // On Linux every write to /dev/full fails with ENOSPC. Buffered output may meet that error
    // only when it is flushed, so success cannot be decided before then.
    options.stdoutPath = "/dev/full";
    const Outcome run = runQx(arguments, options);
    EXPECT_EQ(run.exitCode, 2) << arguments.front();
    EXPECT_EQ(run.err, "qx: cannot write to stdout: No space left on device\n");
  }
}

TEST_F(CompileVerb, EmptyFileAndHighBytesAndNoFinalBreak) {
  const Outcome empty = qx("compile " + program("").string());
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_NE(empty.out.find("    Program lines:         0"), std::string::npos);
  // Bytes of 128 and above vanish wherever they stand.
  const Outcome run = qx("compile " + program("St\xF3op(0)\xFF\r\nSet\xA0Vmax(0,1)").string());
  // Without the high bytes the text reads Stop(0) and SetVmax(0,1), with bytes dropped inside a
  // name, after a command and between two parts of a name.
  EXPECT_EQ(run.exitCode, 0) << run.out;
}

}  // namespace

namespace {

TEST_F(CompileVerb, PagesHoldTheEditorsPreviewTexts) {
  const fs::path pages = m_dir.path() / "pages";
  const Outcome run =
      qx("compile " + program("#v=2\r\nStop(1)\r\nWaitTime(1,v)\r\nEnd(1)\r\n").string() +
         " --pages " + pages.string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readFile(pages / "qx0.txt"), "");
  // The preview shows the variable's value in place of its name, puts "; " between parameters and
  // ends lines with LF although the source used CR LF.
  EXPECT_EQ(readFile(pages / "qx1.txt"), "Stop(1)\nWaitTime(1; 2)\nEnd(1)\n");
  EXPECT_EQ(readFile(pages / "variables.txt"), "# v = 2\n");
  // Modules without commands get a page too: with qx0 and qx1 above, that makes sixteen.
  for (int module = 2; module < 16; ++module) {
    EXPECT_TRUE(fs::exists(pages / ("qx" + std::to_string(module) + ".txt"))) << module;
  }

  // A file where the folder should be: the report still comes, the failure is named.
  writeFile(m_dir.path() / "taken", "x");
  const Outcome blocked = qx("compile " + program("Stop(0)").string() + " --pages " +
                             (m_dir.path() / "taken").string());
  EXPECT_EQ(blocked.exitCode, 2);
  EXPECT_NE(blocked.out.find("Compilation completed - SUCCESS"), std::string::npos);
  EXPECT_NE(blocked.err.find("taken"), std::string::npos) << blocked.err;
}

}  // namespace

namespace {

// --warnings adds the checker's findings on stderr; the report on stdout stays as it was, and
// only --warnings=error with a warning (not a note) changes the exit code.
TEST_F(CompileVerb, WarningsArePrintedBesideTheReport) {
  // Module 0 sends GO with the letter O, while module 1 waits for G0 with a zero. GO thus has no
  // receiver, which is a note, and G0 has no sender, which is a warning. BACK is both sent and
  // awaited and yields nothing.
  const std::string typo = "SendMsg(0,GO)\nWaitMsg(0,BACK)\nEnd(0)\nWaitMsg(1,G0)\n"
                           "SendMsg(1,BACK)\nEnd(1)\n";
  const std::string findings =
      ":1: note: message \"GO\" is sent but no other module waits for it or tests it\n"
      ":4: warning: module 1 waits for message \"G0\" that no module sends (did you mean "
      "\"GO\"?)\n";
  const std::string noteOnly = "SendMsg(0,A)\n";
  const std::string refused = "WaitMsg(1,G0)\nStop(0\n";
  struct Case {
    std::string text;
    std::string option;
    int exitCode;
    std::string err;  // after the program's path
  };
  const std::vector<Case> cases = {
      {typo, "", 0, ""},
      {typo, " --warnings", 0, findings},
      {typo, " --warnings=error", 3, findings},
      {noteOnly, " --warnings=error", 0,
       ":1: note: message \"A\" is sent but no other module waits for it or tests it\n"},
      {"SendMsg(0,A)\nWaitMsg(1,A)\n", " --warnings=error", 0, ""},
      // A program that does not compile gets its errors and no findings.
      {refused, " --warnings=error", 1, ":2: error 16: the parameter list is not closed by ')'\n"},
  };
  for (const Case& c : cases) {
    const std::string path = program(c.text).string();
    const Outcome plain = qx("compile " + path);
    const Outcome run = qx("compile " + path + c.option);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.option << "\n" << c.text;
    std::string expected;
    // Puts the program's path before each line of c.err. Every non-empty err must end in a line
    // break: otherwise find gives npos, adding 1 wraps to 0, and the loop starts over without end.
    for (std::size_t start = 0; start < c.err.size();) {
      const std::size_t end = c.err.find('\n', start) + 1;
      expected += path + c.err.substr(start, end - start);
      start = end;
    }
    EXPECT_EQ(run.err, expected) << c.option << "\n" << c.text;
    // The report carries its start time; everything after its first line is the same.
    EXPECT_EQ(run.out.substr(run.out.find('\n')), plain.out.substr(plain.out.find('\n')));
  }
  // The program compiles, so exit code 2 comes from the option's value alone.
  const Outcome bad = qx("compile " + program(typo).string() + " --warnings=all");
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.err, "qx compile: --warnings takes no value or =error\n");
}

}  // namespace
