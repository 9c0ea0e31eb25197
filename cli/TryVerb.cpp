/*
 * Runs a program offline and prints its timeline and a summary. runTry does the work in phases: it
 * parses the arguments, reads the stimuli, compiles, opens the CSV file, advances the run step by
 * step, then closes the CSV file and draws the plot. During the run TimelinePrinter receives
 * events and samples, counts the printed bytes against the limit and clears the line of
 * ProgressLine before it prints. Bad input ends the verb before the run starts, so the slow part
 * is reached only with usable arguments. The verb enters the registry through a static object.
 */
#include <unistd.h>

#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/CompileJob.h"
#include "cli/StimulusFile.h"
#include "cli/Verb.h"
#include "compiler/Model.h"
#include "plot/AxisPlot.h"
#include "runtime/Run.h"
#include "runtime/RunText.h"

namespace qx::cli {

namespace {

// The picture formats depend on the build (no SVG on Windows).
const std::string kUsage =
    "Usage: qx try PROGRAM [--for DURATION] [--inputs FILE] [--modules LIST] [--csv FILE]\n"
    "                      [--plot FILE] [--sample PERIOD] [--command-time TIME]\n"
    "                      [--max-output SIZE]\n"
    "\n"
    "Compiles PROGRAM and runs its modules offline, without a bus, on a virtual clock from\n"
    "time 0, then prints a timeline (messages, outputs and inputs, waits, moves, interrupts,\n"
    "ends and warnings, each with time, module and source line) and a summary per module.\n"
    "\n"
    "  --for DURATION     how long to run: 90, 90s, 1500ms, 2min, 1h (default 60s, at most 24h)\n"
    "  --inputs FILE      the stimulus file: input changes, start positions, home switches and\n"
    "                     travel limits (see examples/conveyor-inputs.txt)\n"
    "  --modules LIST     the modules to run, e.g. 0,3,5-7 (default: every programmed one)\n"
    "  --csv FILE         write the axes sampled every PERIOD: time,module,position,speed\n"
    "  --plot FILE        draw the positions over time, one curve per module, with the\n"
    "                     messages marked, as " +
    plot::pictureFormats().help.toStdString() +
    "\n"
    "  --sample PERIOD    the sampling period of --csv and --plot (default 100ms)\n"
    "  --command-time T   what each executed command costs (default 1ms)\n"
    "  --max-output SIZE  the most the timeline and the CSV file may take: 500kB, 100MB, 2GB or\n"
    "                     none (default 100MB); a timeline that reaches it stops the run there,\n"
    "                     a CSV file that would pass it is refused before the run\n"
    "\n"
    "On a terminal, stderr shows how far the run has come.\n"
    "\n"
    "Exit status: 0 the run reached its end; 1 compile errors; 2 bad arguments, an unreadable\n"
    "PROGRAM, a bad stimulus file, a CSV or plot file not written, or output beyond --max-output\n"
    "(these before a stall); 3 the modules stalled: every running module waits for a message or\n"
    "an input that can no longer come.\n";

// This code belongs to try alone; 0 to 2 are the codes shared by the verbs.
constexpr int kExitStalled = 3;
// 24 hours are 86,400,000,000 microseconds, which 32 bits can't hold; the LL makes the whole
// product 64 bits wide.
constexpr runtime::Microseconds kLongestRun = 24LL * 3600 * 1000000;
constexpr std::uint64_t kDefaultMaxOutput = 100'000'000;
// As the largest 64-bit number it needs no special case in the timeline's check, since no byte
// count can be greater. The CSV check does test for it.
constexpr std::uint64_t kNoLimit = UINT64_MAX;
// The widest CSV line: "86400.000,15,-9999999.000,-9999999.000".
constexpr std::uint64_t kLongestCsvLine = 40;
// The run goes on in steps of at most this much simulated time, so that the output limit and
// the progress line are looked at often enough.
constexpr runtime::Microseconds kLongestStep = 1000000;

// The defaults stand until an option replaces them. An empty `modules` means every programmed
// module; an empty `inputs`, `csv` or `plot` means that the file is not wanted.
struct TryArguments {
  std::string program;
  runtime::Microseconds duration = 60 * 1000000LL;
  std::optional<std::string> inputs;
  std::optional<std::vector<std::uint8_t>> modules;
  std::optional<std::string> csv;
  std::optional<std::string> plot;
  runtime::Microseconds sample = runtime::kDefaultSamplePeriod;
  runtime::Microseconds commandTime = runtime::kDefaultCommandTime;
  std::uint64_t maxOutput = kDefaultMaxOutput;
};

// "none", "123", "500kB", "100MB", "2GB" (powers of 1000) into bytes.
std::optional<std::uint64_t> parseSize(const std::string& text) {
  if (text == "none") return kNoLimit;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Written as a negation so that NaN, which from_chars accepts as a number, is refused too.
  if (error != std::errc() || !(value >= 1.0)) return std::nullopt;
  // The unit is whatever follows the number: "1.5MB" gives the value 1.5 and the unit "MB", so
  // 1500000 bytes. A space before the unit becomes part of it and matches none.
  const std::string unit(end, text.data() + text.size());
  double scale = 0.0;
  if (unit.empty() || unit == "B") scale = 1.0;
  if (unit == "kB" || unit == "KB") scale = 1e3;
  if (unit == "MB") scale = 1e6;
  if (unit == "GB") scale = 1e9;
  // An unknown unit has left the scale at 0. The upper bound also refuses infinity and keeps the
  // conversion to an integer in range.
  if (scale == 0.0 || value * scale > 1e15) return std::nullopt;
  return static_cast<std::uint64_t>(value * scale);
}

// Three significant digits in powers of 1000, the same units parseSize reads: 1234567 becomes
// "1.23 MB" and 999 stays "999 bytes".
std::string sizeText(std::uint64_t bytes) {
  const auto value = static_cast<double>(bytes);
  char text[32];
  if (value >= 1e9) {
    std::snprintf(text, sizeof text, "%.3g GB", value / 1e9);
  } else if (value >= 1e6) {
    std::snprintf(text, sizeof text, "%.3g MB", value / 1e6);
  } else if (value >= 1e3) {
    std::snprintf(text, sizeof text, "%.3g kB", value / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  }
  return text;
}

// The arguments, or the usage error as stderr shows it.
Result<TryArguments> parseArguments(const Arguments& arguments) {
  // The option callbacks below write straight into this object through references, so it must
  // outlive the call of readOptionsAndProgram that runs them.
  TryArguments parsed;
  // Every option of try takes a value; `read` says what is wrong with one that came.
  const auto option = [](const char* name,
                         std::function<Result<>(const std::string& value)> read) {
    return Option{name, TakesValue::Yes,
                  [name, read](const std::optional<std::string>& value) -> Result<> {
                    // Refused here, so that each `read` can count on having a text.
                    if (!value) return Result<>::failure(std::string(name) + " needs a value");
                    return read(*value);
                  }};
  };
  const auto span = [&option](const char* name, runtime::Microseconds& target) {
    return option(name, [name, &target](const std::string& text) -> Result<> {
      const auto duration = runtime::parseSpan(text);
      // Zero must not pass: the sampling period divides the duration in runTry's row count, and
      // the duration divides the current time in the progress percentage.
      if (!duration || *duration == 0 || *duration > kLongestRun) {
        return Result<>::failure(std::string(name) + " '" + text +
               "' is not a duration above 0 and up to 24h (e.g. 90s, 1500ms, 2min)");
      }
      target = *duration;
      return {};
    });
  };
  const auto file = [&option](const char* name, std::optional<std::string>& target) {
    return option(name, [&target](const std::string& text) -> Result<> {
      target = text;
      return {};
    });
  };
  const Option options[] = {
      span("--for", parsed.duration),
      file("--inputs", parsed.inputs),
      option("--modules",
             [&](const std::string& text) -> Result<> {
               parsed.modules = parseModules(text);
               // An empty optional is also the default that stands for all programmed modules, so
               // a bad list has to fail here or it would run everything.
               if (!parsed.modules) {
                 return Result<>::failure("--modules '" + text + "' is not a list of addresses " +
                                          moduleAddressRange());
               }
               return {};
             }),
      file("--csv", parsed.csv),
      option("--plot",
             [&](const std::string& text) -> Result<> {
               parsed.plot = text;
               // The ending is checked before the run, not when the picture is written after it.
               if (!plot::isPlotFileName(QString::fromStdString(text))) {
                 return Result<>::failure("--plot '" + text + "' must end in " +
                                          plot::pictureFormats().names.toStdString());
               }
               return {};
             }),
      span("--sample", parsed.sample),
      span("--command-time", parsed.commandTime),
      option("--max-output",
             [&](const std::string& text) -> Result<> {
               const auto size = parseSize(text);
               if (!size) {
                 return Result<>::failure("--max-output '" + text +
                                          "' is not a size (500kB, 100MB, 2GB) or none");
               }
               parsed.maxOutput = *size;
               return {};
             }),
  };
  // Reading the options fills `parsed` by way of the callbacks; what comes back is PROGRAM or the
  // first usage error.
  Result<std::string> program = readOptionsAndProgram("try", arguments, options, kUsage.c_str());
  if (!program.ok()) return Result<TryArguments>::failure(program.error);
  parsed.program = std::move(program).value();
  return parsed;
}

// How far a long run has come, on one line of stderr rewritten in place; only on a terminal.
class ProgressLine {
 public:
  // The clock starts at construction, so a run that takes less than 250 ms of real time shows no
  // progress line at all.
  explicit ProgressLine(runtime::Microseconds duration)
      : m_duration(duration),
        m_enabled(::isatty(STDERR_FILENO) == 1),
        m_sharesTerminal(m_enabled && ::isatty(STDOUT_FILENO) == 1),
        m_last(std::chrono::steady_clock::now()) {}

  void show(runtime::Microseconds now) {
    if (!m_enabled) return;
    const auto wall = std::chrono::steady_clock::now();
    // At most four updates a second, however short the simulated steps are.
    if (wall - m_last < std::chrono::milliseconds(250)) return;
    m_last = wall;
    // With 30 s done of 60 s this reads "0:00:30 of 0:01:00 simulated (50%)".
    const std::string text = "qx try: " + clock(now) + " of " + clock(m_duration) + " simulated (" +
                             std::to_string(static_cast<int>(100 * now / m_duration)) + "%)";
    // Events still buffered for stdout must reach a shared terminal before the line is drawn, or
    // they would be printed into the middle of it.
    std::fflush(stdout);
    std::fprintf(stderr, "\r%s", text.c_str());
    std::fflush(stderr);
    m_width = text.size();
  }
  // Before anything else is written to the terminal the line was written on.
  void clear(bool forStdout) {
    // A width of 0 means that no line is showing. When stdout goes to a file or a pipe, printing
    // there can't disturb the line, so it stays.
    if (m_width == 0 || (forStdout && !m_sharesTerminal)) return;
    // Spaces cover the old text, and the second return leaves the cursor at the start for whatever
    // comes next.
    std::fprintf(stderr, "\r%s\r", std::string(m_width, ' ').c_str());
    std::fflush(stderr);
    m_width = 0;
  }

 private:
  // Hours are not padded: 3725 s becomes "1:02:05".
  static std::string clock(runtime::Microseconds time) {
    const long long seconds = time / 1000000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
  }

  runtime::Microseconds m_duration;
  // Must stay declared before m_sharesTerminal, whose initializer reads it; members are
  // initialized in the order of declaration.
  bool m_enabled;
  bool m_sharesTerminal;
  std::chrono::steady_clock::time_point m_last;
  std::size_t m_width = 0;
};

// Prints each event until the output limit would be passed, which halts the run; writes the
// samples to the CSV file when there is one.
class TimelinePrinter : public runtime::RunListener {
 public:
  // Keeps references to `progress` and `modules`, which must outlive the printer. The CSV file is
  // borrowed and may be null; runTry opens and closes it.
  TimelinePrinter(std::uint64_t limit, ProgressLine& progress, std::FILE* csv,
                  const std::vector<std::uint8_t>& modules)
      : m_limit(limit), m_progress(progress), m_csv(csv), m_modules(modules) {}

  void onEvent(const runtime::Event& event) override {
    // After the first event left out, shorter ones that would still fit are dropped too, so that
    // the output is an unbroken beginning of the timeline.
    if (m_full) return;
    const std::string line = runtime::timelineLine(event) + "\n";
    // A line is printed whole or not at all, and one that exactly reaches the limit still counts
    // as fitting: with 90 of 100 bytes used, a line of 10 is printed and a line of 11 halts the
    // run.
    if (m_printed + line.size() > m_limit) {
      m_full = true;
      m_fullAt = event.time;
      return;
    }
    m_printed += line.size();
    m_progress.clear(true);
    std::fputs(line.c_str(), stdout);
  }
  void onSample(runtime::Microseconds time, const std::vector<double>& positions,
                const std::vector<double>& speeds) override {
    if (!m_csv) return;
    // The values are matched to the modules by position, which relies on the run having been given
    // this same list in this same order.
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
      std::fprintf(m_csv, "%s\n",
                   runtime::csvLine(time, m_modules[i], positions[i], speeds[i]).c_str());
    }
  }
  [[nodiscard]] bool halted() const override { return m_full; }

  // The heading, counted against the limit like the events.
  void printHeading() {
    // Printed whatever the limit is; if the heading alone passes it, the first event finds the
    // timeline full.
    const std::string line = runtime::timelineHeading() + "\n";
    m_printed += line.size();
    std::fputs(line.c_str(), stdout);
  }

  [[nodiscard]] bool full() const { return m_full; }
  [[nodiscard]] runtime::Microseconds fullAt() const { return m_fullAt; }

 private:
  std::uint64_t m_limit;
  ProgressLine& m_progress;
  std::FILE* m_csv;
  const std::vector<std::uint8_t>& m_modules;
  // Bytes of the heading and the events, newlines included; neither the CSV lines nor the summary
  // are added.
  std::uint64_t m_printed = 0;
  bool m_full = false;
  runtime::Microseconds m_fullAt = 0;
};

// What the painters say about a file they could not write is in the plot's own error; Qt's
// messages would only repeat it, less plainly.
void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

void printSummary(const runtime::Run& run) {
  std::printf("\nSummary at %s s:\n",
              runtime::fixedText(static_cast<double>(run.now()) / 1e6, 3).c_str());
  for (const std::uint8_t module : run.modules()) {
    std::printf("%s\n", runtime::summaryLine(module, run.status(module)).c_str());
  }
}

// Returns the exit status. When several things go wrong in a run, a full timeline comes first,
// then a file not written, then a stall.
int runTry(const Arguments& arguments) {
  const Result<TryArguments> parsed = parseArguments(arguments);
  if (!parsed.ok()) {
    std::fputs(parsed.error.c_str(), stderr);
    return kExitUsage;
  }
  runtime::Stimuli stimuli;
  if (parsed->inputs) {
    auto read = readStimuli("qx try", *parsed->inputs);
    if (!read) return kExitUsage;
    stimuli = std::move(*read);
  }
  auto comp = std::make_unique<CompiledProgram>();
  const auto result = compileProgramFile(parsed->program, std::nullopt, *comp);
  if (!result.ok()) {
    std::fputs(result.error.c_str(), stderr);
    return kExitUsage;
  }
  // The program was read but has errors: its report is printed and the status is 1, unlike the
  // failure above, which gives 2.
  if (comp->errorCount != 0) {
    printCompileReport(result->report, parsed->program, *comp);
    return kExitFailed;
  }
  const std::vector<std::uint8_t> modules =
      parsed->modules ? *parsed->modules : runtime::programmedModules(*comp);
  std::FILE* csv = nullptr;
  if (parsed->csv) {
    // An upper estimate, where the 2 extra rows leave room for samples at both ends. For 60 s at
    // 100 ms it is 602 rows a module; three modules make 1806 rows, or 72240 bytes at 40 each.
    const std::uint64_t rows =
        static_cast<std::uint64_t>(parsed->duration / parsed->sample + 2) * modules.size();
    // Comes before fopen, which would empty an existing file even though the run is then refused.
    if (parsed->maxOutput != kNoLimit && rows * kLongestCsvLine > parsed->maxOutput) {
      std::fprintf(stderr,
                   "qx try: the CSV file would take up to %s (%llu lines), more than "
                   "--max-output %s; sample less often or give a larger --max-output\n",
                   sizeText(rows * kLongestCsvLine).c_str(), static_cast<unsigned long long>(rows),
                   sizeText(parsed->maxOutput).c_str());
      return kExitUsage;
    }
    // Opened ahead of the run so that a path that can't be written is known at once; binary mode
    // keeps the line ends the same on every system.
    csv = std::fopen(parsed->csv->c_str(), "wb");
    if (!csv) {
      std::fprintf(stderr, "qx try: cannot write '%s': %s\n", parsed->csv->c_str(),
                   std::strerror(errno));
      return kExitUsage;
    }
    std::fprintf(csv, "%s\n", runtime::csvHeading().c_str());
  }

  ProgressLine progress(parsed->duration);
  // Declared before the run, which is given a pointer to it, so that the printer is destroyed
  // after the run.
  TimelinePrinter printer(parsed->maxOutput, progress, csv, modules);
  printer.printHeading();
  // Only a plot needs the samples kept; the CSV file takes them as they come.
  runtime::Run run(*comp, std::move(stimuli), modules,
                   {.samplePeriod = parsed->sample,
                    .commandTime = parsed->commandTime,
                    .keepEvents = false,
                    .keepSamples = parsed->plot.has_value()},
                   &printer);
  // The axes are sampled on the period's grid and where the run ends; the run stops where the
  // modules stall. It goes from sample to sample in steps of at most kLongestStep.
  bool stalled = false;
  // Each turn goes to the nearest of the end, the next sample and one second ahead. With a
  // sampling period of 5 s the one-second limit decides, with 100 ms the samples do.
  while (true) {
    const runtime::RunOutcome outcome =
        run.advanceTo(std::min({parsed->duration, run.nextSampleTime(), run.now() + kLongestStep}));
    stalled = outcome == runtime::RunOutcome::Stalled;
    if (printer.full() || stalled) break;
    progress.show(run.now());
    // Equality is enough, because the target of a step is never later than the duration.
    if (run.now() == parsed->duration) {
      run.takeClosingSample();
      break;
    }
  }
  // The summary goes to stdout and later messages to stderr, so the line is removed wherever
  // stdout leads.
  progress.clear(false);
  printSummary(run);
  bool filesWritten = true;
  if (csv) {
    // The flush brings out errors that buffering has held back, and ferror reports those from
    // writes during the run.
    filesWritten = std::fflush(csv) == 0 && !std::ferror(csv);
    const int reason = errno;
    // fclose stands on the left of && so that the file is closed even after a failed flush. The
    // flush's errno was saved above because fclose may change it.
    filesWritten = std::fclose(csv) == 0 && filesWritten;
    if (!filesWritten) {
      std::fprintf(stderr, "qx try: cannot write '%s': %s\n", parsed->csv->c_str(),
                   std::strerror(reason != 0 ? reason : errno));
    }
  }
  if (parsed->plot) {
    // The handler is process-wide, so it is replaced only while the plot is drawn and then put
    // back.
    const QtMessageHandler previous = qInstallMessageHandler(dropMessages);
    const plot::AxisPlotData picture =
        plot::axisPlotDataOf(run.plotData(), QString::fromStdString("qx try " + parsed->program));
    const Result<> written =
        plot::AxisPlot(picture, plot::kPictureSize).write(QString::fromStdString(*parsed->plot));
    qInstallMessageHandler(previous);
    if (!written.ok()) {
      std::fprintf(stderr, "qx try: plot '%s': %s\n", parsed->plot->c_str(), written.error.c_str());
      // Shares the flag with the CSV file: a failed CSV file does not keep the plot from being
      // tried, and either failure leads to the same status.
      filesWritten = false;
    }
  }
  if (printer.full()) {
    std::fprintf(stderr,
                 "qx try: the timeline reached --max-output %s at %s s; the run stops there "
                 "(--max-output none prints all of it)\n",
                 sizeText(parsed->maxOutput).c_str(),
                 runtime::fixedText(static_cast<double>(printer.fullAt()) / 1e6, 3).c_str());
    return kExitUsage;
  }
  // The stall is reported even when a file that was not written decides the status below.
  if (stalled) {
    std::fprintf(stderr, "qx try: the modules stalled at %s s\n",
                 runtime::fixedText(static_cast<double>(run.now()) / 1e6, 3).c_str());
  }
  // Output not written is the first thing a script must learn, stall or not.
  if (!filesWritten) return kExitUsage;
  return stalled ? kExitStalled : kExitOk;
}

// Its constructor adds the verb before main looks for it. The entry keeps only a pointer to the
// usage text, so kUsage must stay above this line to be built first, and must not change
// afterwards.
const VerbRegistration registration({"try",
                                     "run a program offline on a virtual clock, print its timeline",
                                     kUsage.c_str(), runTry});

}  // namespace
}  // namespace qx::cli
