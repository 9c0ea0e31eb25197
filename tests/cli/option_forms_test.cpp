// Every option that takes a value reads it as "--name value" and as "--name=value", with the
// same result, and refuses a bad one with the same message either way.

#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Processes.h"

namespace {

namespace fs = std::filesystem;
using namespace qx::test;

const std::string kExamples = std::string(QX_SOURCE_DIR) + "/examples/";
const std::string kConveyor = kExamples + "conveyor.txt";
const std::string kConveyorInputs = kExamples + "conveyor-inputs.txt";

// Tells the first test whether it may also demand that a run without the option gives a different
// record.
enum class Effect {
  Visible,  // the run differs from one without the option
  Hidden,   // nothing to see without hardware (--baud); the form must still be accepted
};

// Takes the arguments by value, so the caller's base list stays unchanged and can be used for the
// other form and for the run without the option.
std::vector<std::string> spacedForm(std::vector<std::string> arguments, const std::string& option,
                                    const std::string& value) {
  arguments.push_back(option);
  arguments.push_back(value);
  return arguments;
}

// Adds one argument where spacedForm adds two: "--baud" and "19200" become "--baud=19200". An
// empty value gives "--port=".
std::vector<std::string> joinedForm(std::vector<std::string> arguments, const std::string& option,
                                    const std::string& value) {
  arguments.push_back(option + "=" + value);
  return arguments;
}

class OptionForms : public ::testing::Test {
 protected:
  fs::path path(const std::string& name) const { return m_dir.path() / name; }

  // What a run did: its exit code, its output, and the file it was to write ("-" if none).
  std::string record(const std::vector<std::string>& arguments, const std::string& produced) {
    // Deletes what an earlier run left, so a run that writes nothing is recorded as "-" and cannot
    // pass with the old file.
    if (!produced.empty()) fs::remove(produced);
    const Outcome run = runQx(arguments);
    std::string written = "-";
    if (!produced.empty() && fs::exists(produced)) written = readFile(produced);
    // The compile report and the build listings carry the time they started, which two runs
    // need not share.
    static const std::regex startTime("(Compilation started: |Start: +)[^\r\n]*");
    // The exit code has to stay alone on the first line, because the test cuts the record at its
    // first newline to check it. The times are blanked in both the output and the file, as either
    // can hold a report.
    return std::to_string(run.exitCode) + "\n--- out\n" +
           std::regex_replace(run.out, startTime, "$1(time)") + "--- err\n" + run.err +
           "--- file\n" + std::regex_replace(written, startTime, "$1(time)");
  }

  // googletest builds a new fixture object for each test, so each one starts with its own folder.
  TempDir m_dir;
};

// Runs each case up to three times: spaced, joined and, where the effect is visible, without the
// option. Equal records for the first two show the forms agree; a different third shows that the
// value was really used and not just swallowed.
TEST_F(OptionForms, EveryValueIsTakenWithASpaceOrAnEqualsSign) {
  const std::string program = path("program.txt").string();
  writeFile(program, "SetVmax(0,10)\nSetXmove(0,5)\nEnd(0)\nStop(3)\n");
  // Nothing may create this path: the device cases expect exit code 2 because the port cannot be
  // opened.
  const std::string absent = path("absent").string();
  const std::string bus = path("bus").string();
  // Has to be serving before the cases run, since the traced run below talks to it and expects
  // exit code 0.
  Simulator simulator(bus, {"--modules", "0,2"});
  ASSERT_TRUE(simulator.ready());

  // A case lists the option apart from its base so that the loop can build both forms and also
  // leave it out.
  struct Case {
    std::vector<std::string> base;  // the verb and what it needs besides the option
    std::string option;
    std::string value;
    int exitCode;
    Effect effect;
    std::string produced = {};  // a file the run writes
  };
  std::vector<Case> cases;
  // Each device verb, with its own arguments; with a port that is not there, the value of
  // --port shows in the message and every other option must pass to get that far.
  const std::vector<std::vector<std::string>> deviceVerbs = {{"program", program},
                                                             {"scan"},
                                                             {"run"},
                                                             {"pause"},
                                                             {"stop"},
                                                             {"home", "3"},
                                                             {"left", "3", "1.5"},
                                                             {"right", "3", "-1.5"},
                                                             {"set-address", "1", "2"},
                                                             {"monitor"}};
  for (const auto& verb : deviceVerbs) {
    // Counted as visible because the base has no --port at all, so its message cannot name the
    // absent path.
    cases.push_back({verb, "--port", absent, 2, Effect::Visible});
    auto withPort = verb;
    // The absent port goes into the base, so the option under test is still the last thing on the
    // command line, as both form helpers place it.
    withPort.insert(withPort.end(), {"--port", absent});
    cases.push_back({withPort, "--baud", "19200", 2, Effect::Hidden});
    const std::string& name = verb.front();
    // Only these verbs get a --modules case here. The run stops at the missing port, so its value
    // leaves no trace and the case is Hidden.
    if (name == "program" || name == "run" || name == "pause" || name == "stop") {
      cases.push_back({withPort, "--modules", "0,3", 2, Effect::Hidden});
    }
    if (name == "monitor") {
      cases.push_back({withPort, "--positions", "200ms", 2, Effect::Hidden});
    }
  }
  // Here the port works and --trace is on, so the choice of modules has something to show in the
  // output. The addresses match the ones the simulator was started with.
  cases.push_back({{"run", "--trace", "--port", bus}, "--modules", "0,2", 0, Effect::Visible});
  // The produced file lies inside the folder the option names. Without the option nothing appears
  // there, and the record ends in "-" instead of the listing.
  cases.push_back({{"compile", program},
                   "--build-dir",
                   path("build").string(),
                   0,
                   Effect::Visible,
                   path("build/program.txt").string()});
  cases.push_back({{"compile", program},
                   "--pages",
                   path("pages").string(),
                   0,
                   Effect::Visible,
                   path("pages/qx3.txt").string()});
  // A complete run, used as the base for options that need one. The --for and --inputs cases below
  // spell out their own base, because there the option under test must be absent.
  const std::vector<std::string> conveyorRun = {"try",           kConveyor, "--inputs",
                                                kConveyorInputs, "--for",   "15s"};
  const std::string csv = path("axes.csv").string();
  auto conveyorCsv = conveyorRun;
  conveyorCsv.insert(conveyorCsv.end(), {"--csv", csv});
  cases.push_back(
      {{"try", kConveyor, "--inputs", kConveyorInputs}, "--for", "15s", 0, Effect::Visible});
  cases.push_back(
      {{"try", kConveyor, "--for", "15s"}, "--inputs", kConveyorInputs, 0, Effect::Visible});
  cases.push_back({conveyorRun, "--modules", "0", 3, Effect::Visible});  // waits for module 1
  // The base does not write the file, and record() deletes it first, so the difference shows in
  // the file part even if the printed output is the same.
  cases.push_back({conveyorRun, "--csv", csv, 0, Effect::Visible, csv});
  cases.push_back({conveyorRun, "--plot", path("axes.svg").string(), 0, Effect::Visible,
                   path("axes.svg").string()});
  // The base already writes the CSV file, so here it is the contents that must change with the
  // sampling step, not whether the file exists.
  cases.push_back({conveyorCsv, "--sample", "1s", 0, Effect::Visible, csv});
  cases.push_back({conveyorRun, "--command-time", "20ms", 0, Effect::Visible});

  for (const Case& c : cases) {
    const std::string name = c.base.front() + " " + c.option;
    const std::string spaced = record(spacedForm(c.base, c.option, c.value), c.produced);
    // Takes the text before the first newline, so "0\n--- out\n..." is compared as "0". The whole
    // record is printed on failure.
    EXPECT_EQ(spaced.substr(0, spaced.find('\n')), std::to_string(c.exitCode)) << name << "\n"
                                                                               << spaced;
    // Comparing whole records covers exit code, output, error text and file at once. The joined
    // run starts from the same state because record() deletes the produced file again.
    EXPECT_EQ(record(joinedForm(c.base, c.option, c.value), c.produced), spaced) << name;
    if (c.effect == Effect::Visible) {
      // Catches an option that is accepted in both forms but ignored: all three records would then
      // be the same.
      EXPECT_NE(record(c.base, c.produced), spaced) << name;
    }
  }
}

// The simulator runs until it is stopped, so record() does not fit here. Each case starts one,
// waits for its ready line, may scan it, and ends it with SIGTERM.
TEST_F(OptionForms, SimulatorOptionsTakeEitherForm) {
  const std::string link = path("bus").string();
  // Starts the simulator, waits until it serves, stops it; its outcome, and the scan of
  // `scanned` if given, made while it served.
  const auto serve = [&](std::vector<std::string> arguments, bool scan) {
    arguments.insert(arguments.begin(), "simulate");
    Background simulator(arguments);
    // The output must be exactly the ready line; any other text on stdout would keep the wait from
    // succeeding.
    const bool ready = simulator.waitFor([&] { return simulator.out() == "ready " + link + "\n"; });
    // Scans only a simulator that reported ready, and before the signal, since the link has to be
    // served while the scan runs.
    const std::string scanned = ready && scan ? runQx({"scan", "--port", link}).out : "";
    simulator.signal(SIGTERM);
    const Outcome outcome = simulator.finish();
    // Joins everything into one string to compare. A clean run without a scan gives "0 ready
    // <link>\n", so any text on stderr or another exit code makes it differ.
    return std::to_string(outcome.exitCode) + " " + outcome.out + outcome.err + scanned;
  };
  const std::string ready = "0 ready " + link + "\n";
  // The one check of --link in its joined form; the cases below all pass it in the spaced form as
  // part of their base.
  EXPECT_EQ(serve({"--link=" + link}, false), ready);

  struct Case {
    std::string option;
    std::string value;
    std::string scan;  // what `qx scan` finds, where the option shows in it
  };
  // For "0,3" the scan counts 2 devices and shows a row of sixteen digits, with the leftmost for
  // address 0: positions 0 and 3 are 1. The other options leave the third field empty and are
  // checked for a clean start and stop only.
  const Case cases[] = {
      {"--modules", "0,3", "Devices: 2 [1001000000000000]\n"},
      {"--baud", "115200", ""},
      {"--answer-delay", "5", ""},
      {"--drop-every", "1000", ""},
      {"--corrupt-every", "1000", ""},
      {"--duplicate-every", "1000", ""},
      {"--dump", path("images").string(), ""},
      {"--message", "HI", ""},
      {"--message-every", "5000", ""},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> base = {"--link", link};
    const bool scan = !c.scan.empty();
    EXPECT_EQ(serve(spacedForm(base, c.option, c.value), scan), ready + c.scan) << c.option;
    EXPECT_EQ(serve(joinedForm(base, c.option, c.value), scan), ready + c.scan) << c.option;
  }
  // The --dump case has no output to compare, so the folder it names is the evidence that its
  // value was used.
  EXPECT_TRUE(fs::is_directory(path("images")));
}

// The expected text is compared in full, and stdout must stay empty. Most values lie just outside
// what is allowed, such as address 16 where 15 is the last, or 25h where 24h is the limit.
TEST_F(OptionForms, BadValuesAreRefusedWithTheSameMessageInEitherForm) {
  const std::string program = path("program.txt").string();
  const std::string link = path("bus").string();
  // For verbs whose errors end with a pointer to their help. The compile and try cases write their
  // message out because theirs is a single line without it.
  const auto deviceProblem = [](const std::string& verb, const std::string& message) {
    return "qx " + verb + ": " + message + "\nRun 'qx " + verb + " --help' for usage.\n";
  };
  // Starts with the closing quote, because each case supplies the opening quote and the bad value:
  // "qx try: --for '-5s" followed by this.
  const std::string duration =
      "' is not a duration above 0 and up to 24h (e.g. 90s, 1500ms, 2min)\n";
  struct Case {
    std::vector<std::string> base;
    std::string option;
    // An empty string is not the same as nothing: "" still passes an empty argument or "--port=",
    // while nullopt leaves the option as the last word with no value to read.
    std::optional<std::string> value;  // nothing: the command line ends after the option
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"scan"},
       "--baud",
       "1234",
       deviceProblem("scan", "--baud takes 9600, 19200, 38400, 57600 or 115200")},
      {{"home", "3"},
       "--baud",
       std::nullopt,
       deviceProblem("home", "--baud takes 9600, 19200, 38400, 57600 or 115200")},
      {{"monitor"}, "--port", "", deviceProblem("monitor", "--port needs a device")},
      {{"monitor"},
       "--positions",
       "5ms",
       deviceProblem("monitor", "--positions takes a period from 10ms to 1h (e.g. 200ms, 1s)")},
      {{"run"},
       "--modules",
       "16",
       deviceProblem("run", "--modules takes addresses 0..15 such as 0,3,5-7")},
      {{"program", program},
       "--modules",
       "3-1",
       deviceProblem("program", "--modules takes addresses 0..15 such as 0,3,5-7")},
      {{"compile", program},
       "--build-dir",
       std::nullopt,
       "qx compile: --build-dir needs a folder\n"},
      {{"compile", program}, "--pages", std::nullopt, "qx compile: --pages needs a folder\n"},
      {{"try", program}, "--for", "-5s", "qx try: --for '-5s" + duration},
      {{"try", program}, "--sample", "0", "qx try: --sample '0" + duration},
      {{"try", program}, "--command-time", "25h", "qx try: --command-time '25h" + duration},
      {{"try", program},
       "--modules",
       "0,-1",
       "qx try: --modules '0,-1' is not a list of addresses 0..15\n"},
      {{"try", program},
       "--plot",
       "axes.pdf",
       "qx try: --plot 'axes.pdf' must end in .svg or .png\n"},
      {{"try", program}, "--csv", std::nullopt, "qx try: --csv needs a value\n"},
      {{"simulate"}, "--link", "", deviceProblem("simulate", "--link needs a path")},
      {{"simulate", "--link", link},
       "--modules",
       "16",
       deviceProblem("simulate", "bad module list (addresses 0 to 15, e.g. 0,3,5-7)")},
      {{"simulate", "--link", link},
       "--baud",
       "0",
       deviceProblem("simulate", "bad or missing value for --baud")},
      {{"simulate", "--link", link},
       "--answer-delay",
       "600001",
       deviceProblem("simulate", "bad or missing value for --answer-delay")},
      {{"simulate", "--link", link},
       "--drop-every",
       "0",
       deviceProblem("simulate", "bad or missing value for --drop-every (a whole number from 1)")},
      {{"simulate", "--link", link},
       "--corrupt-every",
       "x",
       deviceProblem("simulate",
                     "bad or missing value for --corrupt-every (a whole number from 1)")},
      {{"simulate", "--link", link},
       "--duplicate-every",
       "-1",
       deviceProblem("simulate",
                     "bad or missing value for --duplicate-every (a whole number from 1)")},
      {{"simulate", "--link", link},
       "--message",
       "HELLO",
       deviceProblem("simulate", "--message takes 1 to 4 characters")},
      {{"simulate", "--link", link},
       "--message-every",
       "0",
       deviceProblem("simulate", "bad or missing value for --message-every")},
      {{"simulate", "--link", link},
       "--dump",
       "",
       deviceProblem("simulate", "--dump needs a directory")},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<std::string>> forms;
    if (c.value) {
      forms = {spacedForm(c.base, c.option, *c.value), joinedForm(c.base, c.option, *c.value)};
    } else {
      // With no value there is no joined form to try, so the option alone is the single form.
      forms = {c.base};
      forms.front().push_back(c.option);
    }
    for (const auto& arguments : forms) {
      const Outcome run = runQx(arguments);
      // The last argument identifies the form on failure: the bare value when spaced,
      // "option=value" when joined.
      EXPECT_EQ(run.exitCode, 2) << arguments.back();
      EXPECT_EQ(run.out, "") << arguments.back();
      EXPECT_EQ(run.err, c.message) << arguments.back();
    }
  }
  // All the bad simulate commands that name this link must have been refused before anything was
  // made at its path.
  EXPECT_FALSE(fs::exists(link));
}

// Each verb takes every option its --help names. The verbs come from `qx --help`, the options
// from each verb's own text, so a verb or an option added later is covered as well.
TEST_F(OptionForms, EveryOptionAVerbsHelpNamesIsAccepted) {
  const Outcome overview = runQx({"--help"});
  ASSERT_EQ(overview.exitCode, 0);
  std::vector<std::string> verbs;
  // Exactly two spaces, a lower-case name, at least one more space and then text. A description
  // continued on a more deeply indented line does not match, because its third character is a
  // space.
  static const std::regex verbLine("^  ([a-z-]+) +\\S.*");
  bool inVerbs = false;
  for (const std::string& line : splitLines(overview.out)) {
    // Once set, this stays true to the end of the text, so every later line of the same shape is
    // taken as a verb and must answer --help with exit code 0.
    if (line == "Verbs:") inVerbs = true;
    std::smatch match;
    if (inVerbs && std::regex_match(line, match, verbLine)) verbs.push_back(match[1]);
  }
  ASSERT_FALSE(verbs.empty()) << overview.out;

  const std::string absent = path("absent").string();
  // The name has to end in a letter, so punctuation after it is left out: "--csv=" or "--csv," in
  // the text both give "--csv".
  static const std::regex optionName("--[a-z][a-z-]*[a-z]");
  int checked = 0;
  for (const std::string& verb : verbs) {
    const Outcome help = runQx({verb, "--help"});
    ASSERT_EQ(help.exitCode, 0) << verb;
    // A set, because a help text may name the same option in its usage line and again in its
    // description.
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), optionName);
         it != std::sregex_iterator(); ++it) {
      if (it->str() != "--help") options.insert(it->str());
    }
    for (const std::string& option : options) {
      // A port that is not there ends a device verb at once, whatever the option starts; an
      // option that takes a value takes "--port" as its value and refuses it, which is fine.
      std::vector<std::string> arguments = {verb, option};
      // Added only for verbs whose help names --port; others would refuse it. When --port is
      // itself under test it stays alone, without a value.
      if (options.count("--port") != 0 && option != "--port") {
        arguments.insert(arguments.end(), {"--port", absent});
      }
      const Outcome run = runQx(arguments);
      // The search text has no closing quote, so it also finds a refusal that quotes more after
      // the name. The exit code is not checked, since a missing value or file may rightly fail the
      // run.
      EXPECT_EQ(run.err.find("unknown option '" + option), std::string::npos)
          << "qx " << verb << " " << option << ": " << run.err;
      EXPECT_EQ(run.err.find("unknown argument '" + option), std::string::npos)
          << "qx " << verb << " " << option << ": " << run.err;
      ++checked;
    }
  }
  // Keeps the test from passing on nothing, as it would if the pattern stopped matching the help
  // texts.
  EXPECT_GT(checked, 0);
}

// The counterpart of the joined form: a flag without a value must not have "=1" quietly dropped.
// The message quotes the whole argument, not just "--usb".
TEST_F(OptionForms, AFlagGivenAValueIsAnUnknownOption) {
  const Outcome run = runQx({"scan", "--usb=1"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qx scan: unknown option '--usb=1'\nRun 'qx scan --help' for usage.\n");
}

}  // namespace
