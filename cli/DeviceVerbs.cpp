// The verbs that talk to the modules: program, scan, run, pause, stop, home, left, right,
// set-address and monitor.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/Arguments.h"
#include "cli/CompileJob.h"
#include "cli/ConsoleSession.h"
#include "serial/LocaleTexts.h"
#include "runtime/Run.h"

namespace qx::cli {

namespace {

using link::ProgrammingOutcome;

// Stands in for a missing --modules in run, pause, stop and monitor. The list has to match the
// address range 0 to 15 that kModuleCount sets.
const std::vector<std::uint8_t> kAllModules = {0, 1, 2,  3,  4,  5,  6,  7,
                                               8, 9, 10, 11, 12, 13, 14, 15};

// Returns the exit status so that a verb can report and leave in one statement. The verb appears
// twice in the output, as the prefix and in the --help hint.
int usageError(const char* verb, const char* message) {
  std::fprintf(stderr, "qx %s: %s\nRun 'qx %s --help' for usage.\n", verb, message, verb);
  return kExitUsage;
}

// The link went down under a running command: the device failed or vanished.
int reportLinkLost() {
  std::fprintf(stderr, "qx: %s\n", std::string(link::kTextConnectionTerminated).c_str());
  return kExitUsage;
}

// Exit status of a command that waited for an answer and got none.
int reportSilence(ConsoleSession& session) {
  session.flushReport();  // a read-out kept open on a terminal ends before the reason
  // The order decides which reason is named. A signal comes first, then a lost link, since either
  // one also leaves the command without an answer; only after these is the silence put down to a
  // module or to the bus.
  if (session.interrupted()) return session.interruptedExitCode();
  if (session.linkWasLost()) return reportLinkLost();
  if (session.gaveUpAddress) {
    // The panel holds the last message status that the session received through showStatus().
    std::fprintf(stderr, "qx: %s\n", session.messagePanel().c_str());
  } else if (session.stalled()) {
    std::fprintf(stderr, "qx: no answer from the bus\n");
  }
  // Silence on a working link is status 1, the module's failure; a link that is down is status 2,
  // like a port that cannot be opened.
  return session.link().isConnected() ? kExitFailed : kExitUsage;
}

// --- program -------------------------------------------------------------------------------

// "the download stopped at module 3 with 4 of 12 records confirmed"
std::string whereDownloadStopped(const link::DeviceCommands& commands,
                                 const CompiledProgram& comp) {
  const link::SequenceState& s = commands.sequence();
  // Also guards the array access below, which is valid only for addresses under kModuleCount.
  if (s.currentModule >= kModuleCount) return "the download had not reached a module";
  // The count is capped at the number of records a module can take, so the total named does not
  // exceed it.
  const std::uint32_t total =
      std::min<std::uint32_t>(comp.moduleRecordCount[s.currentModule], kRecordsPerModule);
  // A record counts as sent once it is out; it is confirmed once its answer was accepted.
  std::uint32_t confirmed = s.currentRecord;
  // With currentRecord at 5 and the answer to the fifth record still due, 4 records are confirmed.
  // The test for more than 0 keeps the unsigned count from wrapping around.
  if (s.phase == link::SequencePhase::AwaitingAnswer && s.awaited == link::Answer::RecordAccepted &&
      confirmed > 0) {
    --confirmed;
  }
  return "the download stopped at module " + std::to_string(s.currentModule) + " with " +
         std::to_string(confirmed) + " of " + std::to_string(total) + " records confirmed";
}

// A printf format rather than finished text: usageText() puts the common device options at the %s,
// so a literal percent sign in here has to be written twice.
constexpr const char* kProgramUsage =
    "Usage: qx program PROGRAM [--modules LIST] [--port DEVICE] [--usb] [--baud N] [--trace]\n"
    "\n"
    "Compiles PROGRAM (the report on stdout) and, without compile errors, downloads it into\n"
    "the modules in LIST (default: every module the program has records for), printing the\n"
    "programming report.\n"
    "\n"
    "  --modules LIST  module addresses such as 0,3,5-7\n"
    "%s"
    "\n"
    "Exit status: 0 \"Programming completed - SUCCESS\"; 1 compile errors (nothing sent), a\n"
    "module did not answer, or nothing was programmed; 2 PROGRAM unreadable, the port cannot\n"
    "be opened, the connection was terminated (the device failed or vanished), stdout not\n"
    "writable, or a usage error; 130 interrupted by Ctrl+C (143 by SIGTERM), after saying\n"
    "where the download stopped.\n";

// Compiles first and opens the port only for a program without errors, so a failed compile leaves
// the modules as they were. After that the download runs inside session.run(), and the stored
// outcome decides the exit status.
int runProgram(const Arguments& arguments) {
  const auto options = parseDeviceOptions(arguments, "program", {.modules = true});
  if (!options.ok()) {
    std::fputs(options.error.c_str(), stderr);
    return kExitUsage;
  }
  if (options->positional.size() != 1) return usageError("program", "give one PROGRAM");
  const std::string& program = options->positional.front();

  CompiledProgram comp;
  const auto compiled = compileProgramFile(program, std::nullopt, comp);
  if (!compiled.ok()) {
    std::fputs(compiled.error.c_str(), stderr);
    return kExitUsage;
  }
  // Printed before the errors are counted, because the report is what tells the user about them.
  printCompileReport(compiled->report, program, comp);
  if (comp.errorCount != 0) return kExitFailed;

  // The session takes the program by reference. Declaring `comp` first means it is destroyed after
  // the session.
  ConsoleSession session(*options, comp);
  if (!session.connectLink()) return kExitUsage;
  // The session answers isModuleSelected() from this list, so it must be in place before the
  // download starts.
  session.selectOnly(options->modules ? *options->modules : runtime::programmedModules(comp));
  const listings::LocaleTexts locale = serial::currentLocaleTexts();
  session.commands().startProgramming(locale.date, locale.time);
  // The download may have ended inside startProgramming() already. Its quit would then have come
  // too early for the loop, and run() would wait for the watchdog's 5 seconds.
  if (!session.programmingOutcome) session.run();
  // Ends the progress line before a reason is written to stderr, which would otherwise land behind
  // it on a terminal.
  session.flushReport();

  // The outcome is tested first, so a download that completed just as Ctrl+C arrived is still
  // reported by its result.
  if (!session.programmingOutcome && session.interrupted()) {
    std::fprintf(stderr, "qx: interrupted: %s\n",
                 whereDownloadStopped(session.commands(), comp).c_str());
    return session.interruptedExitCode();
  }
  if (!session.programmingOutcome) return reportSilence(session);
  // A missing answer and a lost connection both print the message panel but differ in status: 1
  // for the module, 2 for the connection.
  switch (*session.programmingOutcome) {
    case ProgrammingOutcome::Success:
      return kExitOk;
    case ProgrammingOutcome::NothingToProgram:
      return kExitFailed;
    case ProgrammingOutcome::NoAnswer:
      std::fprintf(stderr, "qx: %s\n", session.messagePanel().c_str());
      return kExitFailed;
    case ProgrammingOutcome::ConnectionLost:
      std::fprintf(stderr, "qx: %s\n", session.messagePanel().c_str());
      return kExitUsage;
  }
  // Gives a status for a value that none of the cases names. Without a default label, a compiler
  // can warn when a new outcome is left out of the switch.
  return kExitFailed;
}

// --- scan ----------------------------------------------------------------------------------

constexpr const char* kScanUsage =
    "Usage: qx scan [--port DEVICE] [--usb] [--baud N] [--trace]\n"
    "\n"
    "Searches the bus for modules at addresses 0..15 and prints the result as\n"
    "\"Devices: N [digits]\", digit i being 1 when address i answered.\n"
    "\n"
    "%s"
    "\n"
    "Exit status: 0 the search ran to its end; 1 nothing crossed the bus for 5 s; 2 the port\n"
    "cannot be opened, the connection was terminated, stdout not writable, or a usage error;\n"
    "130 interrupted.\n";

int runScan(const Arguments& arguments) {
  const auto options = parseDeviceOptions(arguments, "scan", {});
  if (!options.ok()) {
    std::fputs(options.error.c_str(), stderr);
    return kExitUsage;
  }
  if (!options->positional.empty()) return usageError("scan", "takes no arguments");
  // The session needs a program to refer to even when the verb sends none, so it gets a
  // default-constructed one.
  CompiledProgram comp;
  ConsoleSession session(*options, comp);
  if (!session.connectLink()) return kExitUsage;
  session.commands().scanBus();
  if (!session.scanOutcome) session.run();
  // An empty optional does not compare equal to a value, so a scan without an outcome passes this
  // line and is explained by reportSilence().
  if (session.scanOutcome == link::ScanOutcome::ConnectionLost) return reportLinkLost();
  if (!session.scanOutcome) return reportSilence(session);
  // The outcome only says that the search ended; the result itself is the text that showStatus()
  // kept.
  std::printf("%s\n", session.scanPanel().c_str());
  return kExitOk;
}

// Prints what the modules send until Ctrl+C or SIGTERM (exit 0), the link is lost or stdout
// fails: the work of monitor, and of a verb given --watch once its command is done.
int watchModules(ConsoleSession& session) {
  // Printing is the whole work from here on, so a failed stdout now ends the run. It does not do
  // so during the command before, which may go on to its end.
  session.printMessages = true;
  session.printPositions = true;
  session.endOnOutputFailure = true;
  // run() also returns when a day passes without traffic or when some callback calls finish().
  // Neither ends the watch, so the loop goes round again until one of its three conditions fails.
  // They are tested before the first run too, because a link lost earlier would not wake a new
  // event loop. The limit is 86,400,000 ms, which fits a 32-bit int.
  while (!session.interrupted() && !session.outputFailed() && session.link().isConnected()) {
    session.run(24 * 60 * 60 * 1000);
  }
  // Ctrl+C is the normal way to end a watch and gives 0, unlike in reportSilence(), where it cuts
  // a command short and gives 128 plus the signal's number.
  if (session.interrupted()) return kExitOk;
  if (session.outputFailed()) return kExitUsage;  // main names the failure
  return reportLinkLost();
}

// --- run, pause, stop ----------------------------------------------------------------------

constexpr const char* kGroupUsage =
    "Usage: qx %s [--modules LIST] [--watch] [--port DEVICE] [--usb] [--baud N] [--trace]\n"
    "\n"
    "%s the programs of the modules in LIST (default: all sixteen) with one frame to\n"
    "the group address; no answer is awaited.\n"
    "\n"
    "  --modules LIST  module addresses such as 0,3,5-7\n"
    "%s"
    "%s"
    "\n"
    "Exit status: 0 the frame was written (with --watch: then ended by Ctrl+C or SIGTERM);\n"
    "2 the port cannot be opened, the write failed (the connection was terminated), stdout not\n"
    "writable while watching, or a usage error.\n";

// The three group commands differ only in the verb's name and in the DeviceCommands method to
// call, which comes in as a member pointer.
int runGroupCommand(const Arguments& arguments, const char* verb,
                    void (link::DeviceCommands::*command)()) {
  const auto options = parseDeviceOptions(arguments, verb, {.modules = true, .watch = true});
  if (!options.ok()) {
    std::fputs(options.error.c_str(), stderr);
    return kExitUsage;
  }
  if (!options->positional.empty()) return usageError(verb, "takes no arguments");
  CompiledProgram comp;
  ConsoleSession session(*options, comp);
  // Several modules may report during --watch, so each read-out has to say whose it is.
  session.positionForm = ConsoleSession::PositionForm::WithModule;
  if (!session.connectLink()) return kExitUsage;
  session.selectOnly(options->modules.value_or(kAllModules));
  (session.commands().*command)();
  // With no answer to wait for, the state of the link after the call is the one sign of a failed
  // write. Without --watch the event loop is not entered at all.
  if (!session.link().isConnected()) return reportLinkLost();
  return options->watch ? watchModules(session) : kExitOk;
}

int runRun(const Arguments& a) {
  return runGroupCommand(a, "run", &link::DeviceCommands::runPrograms);
}
int runPause(const Arguments& a) {
  return runGroupCommand(a, "pause", &link::DeviceCommands::pausePrograms);
}
int runStop(const Arguments& a) {
  return runGroupCommand(a, "stop", &link::DeviceCommands::stopPrograms);
}

// --- home, left, right ---------------------------------------------------------------------

constexpr const char* kMoveUsage =
    "Usage: qx %s N%s [--watch] [--port DEVICE] [--usb] [--baud N] [--trace]\n"
    "\n"
    "%s,\n"
    "then prints the position read-out (\"X = ...\") until the module's last report: a position\n"
    "once it has moved 0.10 or more from the one printed before, and where the axis comes to\n"
    "rest. On a terminal the read-out is one line, rewritten in place.\n"
    "\n"
    "%s"
    "%s"
    "\n"
    "Exit status: 0 the last report arrived (with --watch: then ended by Ctrl+C or SIGTERM);\n"
    "1 the module did not answer; 2 the port cannot be opened, the connection was terminated,\n"
    "stdout not writable, N or STEP not valid, or a usage error; 130 interrupted.\n";

enum class Motion { Home, Left, Right };

// The steps the editor's step box offers, either way.
const std::string kStepRangeText = "STEP must be from " + std::to_string(link::kSmallestStep) +
                                   " to " + std::to_string(link::kLargestStep) + " (or -" +
                                   std::to_string(link::kLargestStep) + " to -" +
                                   std::to_string(link::kSmallestStep) + " to move the other way)";

// Checks the address and the step before the port is opened, so a typing error does not reach the
// bus. The motion then runs until positionSeriesFinished() reports the end of the module's
// read-outs.
int runMotion(const Arguments& arguments, const char* verb, Motion motion) {
  const auto options = parseDeviceOptions(arguments, verb, {.watch = true});
  if (!options.ok()) {
    std::fputs(options.error.c_str(), stderr);
    return kExitUsage;
  }
  // Home takes N alone; left and right take N and STEP. Once the count matches, positional[1] can
  // be read for those two without a further check.
  const std::size_t expected = motion == Motion::Home ? 1 : 2;
  if (options->positional.size() != expected) {
    return usageError(verb, motion == Motion::Home ? "give the module address N"
                                                   : "give the module address N and a STEP");
  }
  const auto module = parseNumber(options->positional[0], 0, kModuleCount - 1);
  if (!module) return usageError(verb, "N is a module address from 0 to 15");

  // Read-outs use the locale's separator; a step may use it or ".", whatever the locale. The
  // step is checked before the link is looked at, as the editor does.
  const std::string localeSeparator = serial::currentLocaleTexts().decimalSeparator;
  std::string separator = localeSeparator;
  if (motion != Motion::Home) {
    const std::string& step = options->positional[1];
    // The separator that fits is remembered, because the step is later passed on as text and has
    // to be read the same way again. In a locale with a decimal comma, "1.5" is read by this first
    // attempt and "1,5" by the second.
    std::optional<float> value = link::parseStep(step, ".");
    if (value) {
      separator = ".";
    } else {
      value = link::parseStep(step, localeSeparator);
    }
    if (!value) return usageError(verb, "STEP is not a number");
    // The size of the step; a negative one moves the other way.
    const float size = std::fabs(*value);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well. A step of -2 has size 2 and is judged by that.
    if (!(size >= link::kSmallestStep && size <= link::kLargestStep)) {
      return usageError(verb, kStepRangeText.c_str());
    }
  }

  CompiledProgram comp;
  ConsoleSession session(*options, comp);
  session.printPositions = true;
  // Module messages are left out while the motion alone is wanted; with --watch they are printed
  // from the start.
  session.printMessages = options->watch;
  // Narrowing to one byte loses nothing, as the address was parsed within 0 to 15.
  session.selectOnly({static_cast<std::uint8_t>(*module)});
  if (!session.connectLink()) return kExitUsage;
  switch (motion) {
    case Motion::Home:
      session.commands().goHome();
      break;
    case Motion::Left:
      // Hands over the step as typed, sign included, together with the separator found above.
      session.commands().moveLeft(options->positional[1], separator);
      break;
    case Motion::Right:
      session.commands().moveRight(options->positional[1], separator);
      break;
  }
  // The series may have ended within the command's own call, and then there is nothing left to
  // wait for.
  if (!session.positionsDone) session.run();
  if (!session.positionsDone) return reportSilence(session);
  // The watch goes on in the same session, so it still knows the position printed last and does
  // not repeat it for a smaller change. Without --watch, the session's destructor ends the
  // read-out line left open on a terminal.
  return options->watch ? watchModules(session) : kExitOk;
}

int runHome(const Arguments& a) { return runMotion(a, "home", Motion::Home); }
int runLeft(const Arguments& a) { return runMotion(a, "left", Motion::Left); }
int runRight(const Arguments& a) { return runMotion(a, "right", Motion::Right); }

// --- set-address ---------------------------------------------------------------------------

constexpr const char* kSetAddressUsage =
    "Usage: qx set-address OLD NEW [--port DEVICE] [--usb] [--baud N] [--trace]\n"
    "\n"
    "Gives the module at address OLD the address NEW and prints the module's answer.\n"
    "\n"
    "%s"
    "\n"
    "Exit status: 0 the module confirmed; 1 it did not answer; 2 equal addresses, the port\n"
    "cannot be opened, the connection was terminated, stdout not writable, or a usage error;\n"
    "130 interrupted.\n";

// Both addresses are checked before a session exists; after that the verb waits for
// addressChanged() to set its flag.
int runSetAddress(const Arguments& arguments) {
  const auto options = parseDeviceOptions(arguments, "set-address", {});
  if (!options.ok()) {
    std::fputs(options.error.c_str(), stderr);
    return kExitUsage;
  }
  if (options->positional.size() != 2) return usageError("set-address", "give OLD and NEW");
  const auto oldAddress = parseNumber(options->positional[0], 0, kModuleCount - 1);
  const auto newAddress = parseNumber(options->positional[1], 0, kModuleCount - 1);
  if (!oldAddress || !newAddress) return usageError("set-address", "addresses are 0 to 15");

  // Equal addresses are refused before anything else, as the address window does.
  if (*oldAddress == *newAddress) {
    // There is no session at this point, so the free function writes the caption and text to
    // stderr.
    printProblemBox(link::kCaptionChangeAddress, link::kTextAddressesEqual);
    return kExitUsage;
  }

  CompiledProgram comp;
  ConsoleSession session(*options, comp);
  if (!session.connectLink()) return kExitUsage;
  session.commands().changeAddress(static_cast<std::uint8_t>(*oldAddress),
                                   static_cast<std::uint8_t>(*newAddress));
  if (!session.addressChangedDone) session.run();
  // Without a confirmation, reportSilence() finds out whether a signal, a lost link or a silent
  // module was the cause.
  return session.addressChangedDone ? kExitOk : reportSilence(session);
}

// --- monitor -------------------------------------------------------------------------------

constexpr const char* kMonitorUsage =
    "Usage: qx monitor [--positions PERIOD [--modules LIST]] [--port DEVICE] [--usb] [--baud N]\n"
    "                  [--trace]\n"
    "\n"
    "Prints module messages (\"Message: ....\") and position read-outs (\"Module N: X = ...\")\n"
    "as they arrive, until interrupted. A module's position is printed once it has moved 0.10\n"
    "or more from the one printed before, and where its axis comes to rest; on a terminal the\n"
    "module's read-out is one line, rewritten in place while no other line comes between.\n"
    "\n"
    "  --positions PERIOD  ask the modules where their axes stand (the position request)\n"
    "                      every PERIOD, from 10ms to 1h (e.g. 200ms, 1s), one module after\n"
    "                      the other; a module that does not answer is named on stderr and\n"
    "                      asked no more\n"
    "  --modules LIST      the modules --positions asks, e.g. 0,3,5-7 (default: all sixteen)\n"
    "%s"
    "\n"
    "Exit status: 0 ended by Ctrl+C or SIGTERM; 2 the port cannot be opened, the connection\n"
    "was terminated (the device failed or vanished), stdout not writable, or a usage error.\n";

// Without --positions the verb just listens. With it, a poller asks the modules in turn while the
// same watch loop prints what arrives.
int runMonitor(const Arguments& arguments) {
  const auto options =
      parseDeviceOptions(arguments, "monitor", {.modules = true, .positions = true});
  if (!options.ok()) {
    std::fputs(options.error.c_str(), stderr);
    return kExitUsage;
  }
  if (!options->positional.empty()) return usageError("monitor", "takes no arguments");
  // Only the poller uses the list here. Accepting it alone would suggest that the output is
  // filtered by module, which it is not.
  if (options->modules && !options->positionsPeriod) {
    return usageError("monitor", "--modules names the modules --positions asks");
  }
  CompiledProgram comp;
  ConsoleSession session(*options, comp);
  session.positionForm = ConsoleSession::PositionForm::WithModule;
  if (!session.connectLink()) return kExitUsage;
  if (options->positionsPeriod) {
    // Once the poller exists, a module that gives no answer no longer ends the run:
    // commandGivenUp() names it on stderr and tells the poller.
    session.pollPositions(options->modules.value_or(kAllModules), *options->positionsPeriod);
  }
  return watchModules(session);
}

// --- registration --------------------------------------------------------------------------

// A usage text: `format` filled with `words`, then the common device options.
template <typename... Words>
std::string usageText(const char* format, Words... words) {
  // The words fill the placeholders from left to right and the device options take the last one,
  // so their number and order must match the format. They pass through C varargs and therefore
  // have to be const char*, not std::string. A text of more than 4095 characters would be cut; the
  // buffer is copied into the returned string.
  char text[4096];
  std::snprintf(text, sizeof text, format, words..., kDeviceOptionsUsage);
  return text;
}

// "Moves module N left by STEP: ..." with the range of STEP.
std::string moveDescription(const char* direction) {
  // The result ends without a comma or line break, since kMoveUsage supplies both after its
  // placeholder.
  const std::string smallest = std::to_string(link::kSmallestStep);
  const std::string largest = std::to_string(link::kLargestStep);
  return std::string("Moves module N ") + direction + " by STEP: " + smallest + " to " + largest +
         " units, the steps of the editor's step box, or\n-" + largest + " to -" + smallest +
         " to move the other way (\".\" or the locale's decimal separator)";
}

// Usage texts live as long as the program.
const std::string kProgramText = usageText(kProgramUsage);
const std::string kScanText = usageText(kScanUsage);
const std::string kSetAddressText = usageText(kSetAddressUsage);
const std::string kMonitorText = usageText(kMonitorUsage);
// The second word opens the description: "Starts the programs of the modules in LIST".
const std::string kRunText = usageText(kGroupUsage, "run", "Starts", kWatchUsage);
const std::string kPauseText = usageText(kGroupUsage, "pause", "Pauses", kWatchUsage);
const std::string kStopText = usageText(kGroupUsage, "stop", "Stops", kWatchUsage);
// Home has no STEP, but its placeholder still needs a word; the empty one makes the line read "qx
// home N [--watch]".
const std::string kHomeText = usageText(kMoveUsage, "home", "", "Sends module N home", kWatchUsage);
// The temporary string from moveDescription() lives until the end of the full expression, so its
// c_str() stays valid while usageText() copies the characters.
const std::string kLeftText =
    usageText(kMoveUsage, "left", " STEP", moveDescription("left").c_str(), kWatchUsage);
const std::string kRightText =
    usageText(kMoveUsage, "right", " STEP", moveDescription("right").c_str(), kWatchUsage);

// Objects in one source file are initialised from top to bottom. The usage strings must therefore
// stay above the registrations, or c_str() would be taken from a string that is not constructed
// yet.
const VerbRegistration programVerb({"program", "compile a program and download it into the modules",
                                    kProgramText.c_str(), runProgram});
const VerbRegistration scanVerb({"scan", "search the bus for modules", kScanText.c_str(), runScan});
const VerbRegistration runVerb({"run", "start the modules' programs", kRunText.c_str(), runRun});
const VerbRegistration pauseVerb({"pause", "pause the modules' programs", kPauseText.c_str(),
                                  runPause});
const VerbRegistration stopVerb({"stop", "stop the modules' programs", kStopText.c_str(), runStop});
const VerbRegistration homeVerb({"home", "send one module home", kHomeText.c_str(), runHome});
const VerbRegistration leftVerb({"left", "move one module left by a step", kLeftText.c_str(),
                                 runLeft});
const VerbRegistration rightVerb({"right", "move one module right by a step", kRightText.c_str(),
                                  runRight});
// The name has to equal the one the verb's function passes to parseDeviceOptions() and
// usageError(), because their messages tell the user to run "qx set-address --help".
const VerbRegistration setAddressVerb({"set-address", "give a module a new address",
                                       kSetAddressText.c_str(), runSetAddress});
const VerbRegistration monitorVerb({"monitor", "print module messages and positions as they arrive",
                                    kMonitorText.c_str(), runMonitor});

}  // namespace
}  // namespace qx::cli
