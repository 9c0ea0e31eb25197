/*
 * Runs qx with the try verb and holds its exit code, stdout and stderr to expected text. The codes
 * expected are 0 for a run that reaches its end, 1 for compile errors, 2 for refused input or an
 * output that cannot be written or grows past its limit, and 3 for a stall. Programs and stimulus
 * files come from the examples directory or are written into a TempDir that each test makes for
 * itself. Runs go through runQx, except one that spawns the binary by hand to give it a
 * pseudo-terminal as stderr.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "Processes.h"

// POSIX leaves this declaration to the program; posix_spawn below passes it on so that the child
// gets the environment of the test.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace qx::test;

// The trailing slash lets the tests append a bare file name.
const std::string kExamples = std::string(QX_SOURCE_DIR) + "/examples/";

// 25 s of the conveyor: homing from 40 at -20/s (0.067 s ramped at 300/s²), the belt at 60.25/s
// until the part at 10 s, braked in 0.2 s; module 1 pushes 250 and back at 45/s (5.556 s each).
const std::vector<std::string> kConveyorRun = {
    "  time [s]  module  line  event",
    "     0.000       0     -  program runs",
    "     0.000       1     -  program runs",
    "     0.004       0    12  homes at -20.000/s from 40.000",
    "     0.005       1    27  waits for message GO",
    "     2.037       0    12  home switch reached, position 0",
    "     2.038       0    14  runs at 60.250/s from 0.000",
    "     2.039       0    15  waits for input 1 on",
    "    10.000       0     -  input 1 on",
    "    10.000       0    15  wait for input 1 on ended",
    "    10.000       0    16  brakes from 60.250/s at 473.640",
    "    10.201       0    16  stands at 479.690",
    "    10.201       0    17  sends message GO",
    "    10.201       1    27  takes message GO",
    "    10.201       1    28  moves from 0.000 to 250.000",
    "    10.202       0    18  waits for message BACK",
    "    10.500       0     -  input 1 off",
    "    15.756       1    28  stands at 250.000",
    "    15.757       1    30  moves from 250.000 to 0.000",
    "    21.313       1    30  stands at 0.000",
    "    21.313       1    31  sends message BACK",
    "    21.313       0    18  takes message BACK",
    "    21.315       0    14  runs at 60.250/s from 479.690",
    "    21.316       0    15  waits for input 1 on",
    "    21.317       1    27  waits for message GO",
    "",
    "Summary at 25.000 s:",
    "  module 0: running, waits for input 1 on at line 15; position 695.665, speed 60.250",
    "  module 1: running, waits for message GO at line 27; position 0.000, speed 0.000, mem_1 = 1"};

// The 25 s here are tied to kConveyorRun, whose summary is taken at 25.000 s, and to the number of
// CSV rows; change them together. The CSV path is the one thing that differs between callers.
Outcome tryConveyor(const fs::path& csv) {
  return runQx({"try", kExamples + "conveyor.txt", "--inputs", kExamples + "conveyor-inputs.txt",
                "--for", "25s", "--csv", csv.string()});
}

// Stdout is compared line by line as a whole, so one event more or a time off by a millisecond
// fails. The CSV is spot-checked instead. Its rows go by time and then module, so module m at step
// k of 100 ms is row 1 + 2k + m: 1.000 s of module 0 is row 21, and 13.000 s of module 1 is row 1
// + 260 + 1 = 262.
TEST(TryVerb, ConveyorTimelineSummaryAndSamples) {
  TempDir dir;
  const Outcome run = tryConveyor(dir.path() / "axes.csv");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(splitLines(run.out), kConveyorRun);
  const auto rows = splitLines(readFile(dir.path() / "axes.csv"));
  // Must stop the test on a mismatch, because the fixed indexes below would read past the end of a
  // shorter file.
  ASSERT_EQ(rows.size(), 1u + 251u * 2u);  // 0 to 25 s every 100 ms, two modules
  EXPECT_EQ(rows[0], "time,module,position,speed");
  EXPECT_EQ(rows[1], "0.000,0,40.000,0.000");
  // Both modules have a row for time 0, taken before homing starts at 0.004 s, so module 0 still
  // stands at its start of 40 with speed 0.
  EXPECT_EQ(rows[2], "0.000,1,0.000,0.000");
  // 0.0667 s ramp (0.667), then 0.9293 s at 20/s: 40 - 19.253.
  EXPECT_EQ(rows[21], "1.000,0,20.747,-20.000");
  // 45/s since 10.2008 s.
  EXPECT_EQ(rows[262], "13.000,1,125.963,45.000");
  EXPECT_EQ(rows.back(), "25.000,1,0.000,0.000");
}

// Nothing that varies between runs, such as the clock, may reach the timeline or the samples. The
// two CSV paths differ, so equal stdout also means that the path is not printed there.
TEST(TryVerb, TheSameRunTwiceIsTheSameByteForByte) {
  TempDir dir;
  const Outcome first = tryConveyor(dir.path() / "first.csv");
  const Outcome second = tryConveyor(dir.path() / "second.csv");
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(readFile(dir.path() / "first.csv"), readFile(dir.path() / "second.csv"));
}

// The pictures are checked for their kind and content, not pixel for pixel.
TEST(TryVerb, PlotsAreWrittenAsSvgOrPng) {
  // The same run is drawn once for each file ending, which is what selects the format. An empty
  // stderr is required too, so a message from the drawing code fails the test even when the
  // picture is fine.
  TempDir dir;
  for (const std::string name : {"axes.svg", "axes.png"}) {
    const fs::path plot = dir.path() / name;
    const Outcome run =
        runQx({"try", kExamples + "conveyor.txt", "--inputs", kExamples + "conveyor-inputs.txt",
               "--for", "30s", "--plot", plot.string()});
    EXPECT_EQ(run.exitCode, 0) << name;
    EXPECT_EQ(run.err, "") << name;
    const std::string bytes = readFile(plot);
    if (name == "axes.svg") {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test
      // that does not scan the whole file.
      EXPECT_EQ(bytes.rfind("<?xml", 0), 0u);
      EXPECT_NE(bytes.find("<svg"), std::string::npos);
      EXPECT_NE(bytes.find("qx try "), std::string::npos);  // the title
    } else {
      // These are the first six bytes of the PNG signature. The hex escape ends before the P,
      // since P is no hex digit.
      EXPECT_EQ(bytes.rfind("\x89PNG\r\n", 0), 0u);
    }
  }
  // The directory "no" is not created, so opening the picture fails although the run itself
  // succeeds.
  const Outcome unwritable =
      runQx({"try", kExamples + "conveyor.txt", "--inputs", kExamples + "conveyor-inputs.txt",
             "--for", "1s", "--plot", (dir.path() / "no" / "axes.png").string()});
  EXPECT_EQ(unwritable.exitCode, 2);
  EXPECT_NE(unwritable.err.find("axes.png': cannot be written"), std::string::npos);
}

// Module 0 sends A and waits for B. Module 1 takes A, then waits for input 2 to go on before it
// would send B. The stimulus holds no such event, so module 1 is stuck, and with it module 0,
// which waits for module 1.
TEST(TryVerb, AStallStopsTheRunAndNamesEachWaitingModule) {
  TempDir dir;
  writeFile(dir.path() / "p.txt",
            "SendMsg(0,A)\nWaitMsg(0,B)\nWaitMsg(1,A)\nWaitInput(1,2,on)\nSendMsg(1,B)\n");
  // Events are still due at 1, 1.5 and 2 s, yet the stall is reported at 0.001 s: what counts is
  // whether an event can end a wait, not whether events are left. Input 1 goes on, but that is the
  // wrong input, and input 2 is only set off.
  writeFile(dir.path() / "in.txt",
            "at 1 module 1 input 1 on\nat 1.5 module 1 input 2 off\nat 2 module 1 input 2 off\n");
  const Outcome run = runQx({"try", (dir.path() / "p.txt").string(), "--inputs",
                             (dir.path() / "in.txt").string(), "--modules", "0-1"});
  // A stall has an exit code of its own, apart from 1 for compile errors and 2 for refused input.
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "qx try: the modules stalled at 0.001 s\n");
  const auto lines = splitLines(run.out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(
      std::vector<std::string>(lines.end() - 6, lines.end()),
      (std::vector<std::string>{
          "     0.001       0     2  stalled: waits for message B, which can no longer come",
          "     0.001       1     4  stalled: waits for input 2 on, which can no longer come", "",
          "Summary at 0.001 s:",
          "  module 0: running, waits for message B at line 2; position 0.000, speed 0.000",
          "  module 1: running, waits for input 2 on at line 4; position 0.000, speed 0.000"}));
}

// A top speed of 2000 lies above the 1500 that SetVmax takes, which gives error 57. The missing
// "program runs" line shows that the simulation did not start.
TEST(TryVerb, CompileErrorsAreReportedAndNothingRuns) {
  TempDir dir;
  writeFile(dir.path() / "p.txt", "SetVmax(0,2000)\n");
  const Outcome run = runQx({"try", (dir.path() / "p.txt").string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out.find("program runs"), std::string::npos);
  EXPECT_NE(run.err.find("error 57"), std::string::npos);
}

// Each case is refused with one complete message and an empty stdout, so the refusal comes before
// the timeline begins. Faults inside a stimulus file are given as path and line; faults in the
// options start with "qx try:", while an unreadable program file is reported with plain "qx:".
TEST(TryVerb, BadInputIsRefusedWithExitTwo) {
  TempDir dir;
  const std::string program = kExamples + "conveyor.txt";
  writeFile(dir.path() / "bad.txt", "module 0 start 40\nat 10 module 0 input 3 on\n");
  const std::string bad = (dir.path() / "bad.txt").string();
  const std::string missing = (dir.path() / "missing.txt").string();
  // The start is checked against limits set on another line, and the message names that line as
  // well.
  writeFile(dir.path() / "outside.txt", "module 0 limits -10 500\nmodule 0 start 600\n");
  const std::string outside = (dir.path() / "outside.txt").string();
  // The opening bytes of an executable, as a user might give the wrong file.
  writeFile(dir.path() / "binary.txt", std::string("\177ELF\x02\x01\x01\0\0\0\0\n\x1b[2J", 16));
  const std::string binary = (dir.path() / "binary.txt").string();
  // Each entry pairs the arguments with the whole of stderr. The durations try both ends of the
  // range, 0 and 25h, and 1e400, which is too large for a double and must be refused, not taken as
  // infinity.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"try", program, "--inputs", missing},
       "qx try: cannot read '" + missing + "': No such file or directory\n"},
      {{"try", program, "--inputs", bad}, bad + ":2: input '3' is not 1 or 2\n"},
      {{"try", program, "--inputs", dir.path().string()},
       "qx try: cannot read '" + dir.path().string() + "': Is a directory\n"},
      {{"try", program, "--inputs", outside},
       outside + ":2: start 600 lies outside the travel limits -10 500 of line 1\n"},
      {{"try", program, "--inputs", binary},
       binary + ":1: the line is not text (byte 0x7f at column 1)\n"},
      {{"try", program, "--max-output", "lots"},
       "qx try: --max-output 'lots' is not a size (500kB, 100MB, 2GB) or none\n"},
      {{"try", program, "--for", "-5s"},
       "qx try: --for '-5s' is not a duration above 0 and up to 24h (e.g. 90s, 1500ms, 2min)\n"},
      {{"try", program, "--for", "0"},
       "qx try: --for '0' is not a duration above 0 and up to 24h (e.g. 90s, 1500ms, 2min)\n"},
      {{"try", program, "--for", "25h"},
       "qx try: --for '25h' is not a duration above 0 and up to 24h (e.g. 90s, 1500ms, 2min)\n"},
      {{"try", program, "--sample", "1e400"},
       "qx try: --sample '1e400' is not a duration above 0 and up to 24h (e.g. 90s, 1500ms, "
       "2min)\n"},
      {{"try", program, "--modules", "16"},
       "qx try: --modules '16' is not a list of addresses 0..15\n"},
      {{"try", program, "--modules", "0,-1"},
       "qx try: --modules '0,-1' is not a list of addresses 0..15\n"},
      {{"try", program, "--for"}, "qx try: --for needs a value\n"},
      {{"try", program, "--plot", "axes.pdf"},
       "qx try: --plot 'axes.pdf' must end in .svg or .png\n"},
      {{"try", program, "--bogus"}, "qx try: unknown option '--bogus'\n"},
      {{"try", (dir.path() / "nope.txt").string()},
       "qx: cannot read '" + (dir.path() / "nope.txt").string() + "': No such file or directory\n"},
  };
  for (const auto& [arguments, message] : cases) {
    const Outcome run = runQx(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments.back();
    EXPECT_EQ(run.out, "") << arguments.back();
    EXPECT_EQ(run.err, message) << arguments.back();
  }
}

// An interrupt on input 1 that the stimulus never changes, and a WaitMsg: stalled at once. An
// output not written outweighs the stall (exit 2), with its reason and nothing else from Qt.
TEST(TryVerb, AStalledRunWhoseOutputsCannotBeWrittenExitsTwo) {
  // The first case adds no options and shows the plain stall with exit 3. The others add one
  // output that fails, which turns the code into 2 and puts the reason ahead of the stall line.
  TempDir dir;
  writeFile(
      dir.path() / "p.txt",
      "Interrupt(0,I,1,rising)\nWaitMsg(0,GO)\nEnd(0)\nLabel(0,I)\nSendMsg(0,GO)\nReturn(0)\n");
  writeFile(dir.path() / "in.txt", "at 1 every 1 module 0 input 1 off\n");
  const std::vector<std::string> run = {"try", (dir.path() / "p.txt").string(), "--inputs",
                                        (dir.path() / "in.txt").string()};
  const std::string stalled = "qx try: the modules stalled at 0.001 s\n";
  const std::string png = (dir.path() / "no" / "axes.png").string();
  const std::string svg = (dir.path() / "no" / "axes.svg").string();
  // Each entry holds the extra options, then the exit code and all of stderr. On Linux /dev/full
  // opens normally and fails when data is written, so that case needs the result of writing to be
  // checked, not just that of opening. The plots fail earlier, at a directory that does not exist.
  const std::vector<std::pair<std::vector<std::string>, std::pair<int, std::string>>> cases = {
      {{}, {3, stalled}},
      {{"--csv", "/dev/full"},
       {2, "qx try: cannot write '/dev/full': No space left on device\n" + stalled}},
      {{"--plot", png},
       {2, "qx try: plot '" + png + "': cannot be written: No such file or directory\n" + stalled}},
      {{"--plot", svg},
       {2, "qx try: plot '" + svg + "': cannot be written: No such file or directory\n" + stalled}},
  };
  for (const auto& [options, expected] : cases) {
    // A fresh copy for each case, so that the options of one do not carry over to the next.
    std::vector<std::string> arguments = run;
    arguments.insert(arguments.end(), options.begin(), options.end());
    const Outcome outcome = runQx(arguments);
    EXPECT_EQ(outcome.exitCode, expected.first) << arguments.back();
    EXPECT_EQ(outcome.err, expected.second) << arguments.back();
    // The timeline still reaches stdout in each case; a failed output must not cost the user the
    // run.
    EXPECT_NE(outcome.out.find("0.001       0     2  stalled: waits for message GO"),
              std::string::npos)
        << arguments.back();
  }
}

// A module switching its output on and off every 4 ms prints about 19 kB a simulated second.
const char* const kBusyProgram = "Label(0,A)\nSetOut(0,1,on)\nSetOut(0,1,off)\nJump(0,A)\n";

// Covers the timeline, which is cut off while the run goes on, and the CSV, whose size is
// estimated beforehand.
TEST(TryVerb, OutputBeyondTheLimitIsRefused) {
  TempDir dir;
  writeFile(dir.path() / "busy.txt", kBusyProgram);
  const std::string program = (dir.path() / "busy.txt").string();
  // At about 19 kB a simulated second, 50 kB are used up between 2 and 3 s, long before the 10
  // min. That is why the message is matched up to "at 2." with the decimals left open.
  const Outcome capped = runQx({"try", program, "--for", "10min", "--max-output", "50kB"});
  EXPECT_EQ(capped.exitCode, 2);
  // The newline found ends the blank line before the summary, so this position plus one is the
  // number of bytes printed ahead of the summary. It must come within 100 bytes of the limit
  // without passing it; the summary is still printed and comes on top.
  const std::size_t summary = capped.out.find("\nSummary at ");
  ASSERT_NE(summary, std::string::npos);
  EXPECT_LE(summary + 1, 50000u);
  EXPECT_GT(summary + 1, 49900u);
  EXPECT_EQ(capped.err.rfind("qx try: the timeline reached --max-output 50 kB at 2.", 0), 0u)
      << capped.err;
  EXPECT_NE(capped.err.find("; the run stops there (--max-output none prints all of it)\n"),
            std::string::npos);

  // Ten seconds give about 190 kB, so 150000 leaves some room for changes in the wording of the
  // events.
  const Outcome whole = runQx({"try", program, "--for", "10s", "--max-output", "none"});
  EXPECT_EQ(whole.exitCode, 0);
  EXPECT_EQ(whole.err, "");
  EXPECT_GT(whole.out.size(), 150000u);

  // 8 640 001 samples of at most 40 bytes: refused before the run.
  const Outcome csv = runQx({"try", program, "--for", "24h", "--sample", "10ms", "--csv",
                             (dir.path() / "axes.csv").string()});
  // 24 h in steps of 10 ms plus the sample at 0 makes 8 640 001 samples, and the header one line
  // more. At 40 bytes each that is 345.6 MB, shown as 346. No --max-output is given, so the 100 MB
  // in the message is the default.
  EXPECT_EQ(csv.exitCode, 2);
  EXPECT_EQ(csv.out, "");
  EXPECT_EQ(csv.err,
            "qx try: the CSV file would take up to 346 MB (8640002 lines), more than --max-output "
            "100 MB; sample less often or give a larger --max-output\n");
}

// The progress line goes to stderr only when stderr is a terminal.
TEST(TryVerb, ProgressIsShownOnATerminalOnly) {
  TempDir dir;
  writeFile(dir.path() / "busy.txt", kBusyProgram);
  const std::string program = (dir.path() / "busy.txt").string();
  // An hour of this program prints close to 70 MB, so stdout goes to /dev/null. Stderr is captured
  // and no terminal, and must stay empty.
  const Outcome piped =
      runQx({"try", program, "--for", "1h", "--max-output", "none"}, {.stdoutPath = "/dev/null"});
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.err, "");

  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  // The other side of the terminal cannot be opened until it is granted and unlocked, so both
  // calls come before the child is spawned.
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  // ptsname returns a buffer that a later call may overwrite, so the name is copied.
  const std::string side = ptsname(terminal);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens happen in the child. Only descriptor 2 becomes the terminal, which shows that
  // progress depends on stderr and not on stdin or stdout.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, side.c_str(), O_RDWR | O_NOCTTY, 0);
  std::vector<std::string> words = {QX_BINARY, "try",          program, "--for",
                                    "24h",     "--max-output", "none"};
  // The pointers lead into the strings of words, so words must stay unchanged until the spawn. The
  // argument list has to end with a null pointer.
  std::vector<char*> pointers;
  for (auto& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns the error number itself instead of setting errno, so 0 is the one good
  // result.
  ASSERT_EQ(posix_spawn(&pid, QX_BINARY, &actions, nullptr, pointers.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  std::string seen;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventLimitMs);
  // Text may arrive in pieces, so the search covers all that was read so far. The deadline ends
  // the wait if the progress line does not come.
  while (seen.find("simulated (") == std::string::npos &&
         std::chrono::steady_clock::now() < limit) {
    pollfd ready{terminal, POLLIN, 0};
    // Waiting at most 100 ms at a time lets the loop look at the deadline even when the child is
    // silent.
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t count = read(terminal, buffer, sizeof buffer);
    // Once the child has exited and its side is closed, read fails on Linux; leaving here avoids
    // spinning until the deadline.
    if (count <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(count));
  }
  // The 24 h run is not waited for. If the child has already ended, its process number stays
  // reserved until waitpid collects it, so the signal cannot hit another process.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(terminal);
  // The leading carriage return moves the cursor back to the start of the line, so each update
  // overwrites the one before.
  EXPECT_EQ(seen.rfind("\rqx try: ", 0), 0u) << seen;
  EXPECT_NE(seen.find(" of 24:00:00 simulated ("), std::string::npos) << seen;
}

}  // namespace
