#include <algorithm>
#include <cerrno>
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
#include "runtime/RunText.h"
#include "runtime/Runtime.h"
#include "serial/plot/AxisPlot.h"

namespace qx::cli {

namespace {

constexpr const char* kUsage =
    "Usage: qx try PROGRAM [--for DURATION] [--inputs FILE] [--modules LIST] [--csv FILE]\n"
    "                      [--plot FILE] [--sample PERIOD] [--command-time TIME]\n"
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
    "                     messages marked, as SVG (FILE.svg) or PNG (FILE.png)\n"
    "  --sample PERIOD    the sampling period of --csv and --plot (default 100ms)\n"
    "  --command-time T   what each executed command costs (default 1ms)\n"
    "\n"
    "Exit status: 0 the run reached its end; 1 compile errors; 2 bad arguments, an unreadable\n"
    "PROGRAM, a bad stimulus file or a CSV or plot file not written; 3 the modules stalled: every\n"
    "running module waits for a message or an input that can no longer come.\n";

constexpr int kExitStalled = 3;
constexpr runtime::Microseconds kLongestRun = 24LL * 3600 * 1000000;

struct TryArguments {
  std::string program;
  runtime::Microseconds duration = 60 * 1000000LL;
  std::optional<std::string> inputs;
  std::optional<std::vector<std::uint8_t>> modules;
  std::optional<std::string> csv;
  std::optional<std::string> plot;
  runtime::Microseconds sample = 100000;
  runtime::Microseconds commandTime = 1000;
};

std::optional<TryArguments> parseArguments(const Arguments& arguments) {
  TryArguments parsed;
  // Every option of try takes a value; `read` says what is wrong with one that came.
  const auto option = [](const char* name,
                         std::function<UsageProblem(const std::string& value)> read) {
    return Option{name, TakesValue::Yes,
                  [name, read](const std::optional<std::string>& value) -> UsageProblem {
                    if (!value) return std::string(name) + " needs a value";
                    return read(*value);
                  }};
  };
  const auto span = [&option](const char* name, runtime::Microseconds& target) {
    return option(name, [name, &target](const std::string& text) -> UsageProblem {
      const auto duration = runtime::parseSpan(text);
      if (!duration || *duration == 0 || *duration > kLongestRun) {
        return std::string(name) + " '" + text +
               "' is not a duration above 0 and up to 24h (e.g. 90s, 1500ms, 2min)";
      }
      target = *duration;
      return std::nullopt;
    });
  };
  const auto file = [&option](const char* name, std::optional<std::string>& target) {
    return option(name, [&target](const std::string& text) -> UsageProblem {
      target = text;
      return std::nullopt;
    });
  };
  const Option options[] = {
      span("--for", parsed.duration),
      file("--inputs", parsed.inputs),
      option("--modules",
             [&](const std::string& text) -> UsageProblem {
               parsed.modules = parseModules(text);
               if (!parsed.modules) {
                 return "--modules '" + text + "' is not a list of addresses 0..15";
               }
               return std::nullopt;
             }),
      file("--csv", parsed.csv),
      option("--plot",
             [&](const std::string& text) -> UsageProblem {
               parsed.plot = text;
               if (!plot::isPlotFileName(QString::fromStdString(text))) {
                 return "--plot '" + text + "' must end in .svg or .png";
               }
               return std::nullopt;
             }),
      span("--sample", parsed.sample),
      span("--command-time", parsed.commandTime),
  };
  if (!readOptionsAndProgram("try", arguments, options, parsed.program, kUsage)) {
    return std::nullopt;
  }
  return parsed;
}

// Prints each event; keeps the messages sent for the plot.
class TimelinePrinter : public runtime::EventSink {
 public:
  void onEvent(const runtime::Event& event) override {
    std::printf("%s\n", runtime::timelineLine(event).c_str());
    if (event.kind == runtime::EventKind::MessageSent) {
      m_markers.push_back({QString::fromStdString(runtime::messageText(event.message)),
                           QPointF(static_cast<double>(event.time) / 1e6, event.position)});
    }
  }
  std::vector<plot::Marker> m_markers;
};

void printSummary(const runtime::Runtime& runtime, const std::vector<std::uint8_t>& modules) {
  std::printf("\nSummary at %s s:\n",
              runtime::fixedText(static_cast<double>(runtime.now()) / 1e6, 3).c_str());
  for (const std::uint8_t module : modules) {
    std::printf("%s\n", runtime::summaryLine(module, runtime.status(module)).c_str());
  }
}

int runTry(const Arguments& arguments) {
  const auto parsed = parseArguments(arguments);
  if (!parsed) return kExitUsage;
  runtime::Stimuli stimuli;
  if (parsed->inputs) {
    auto read = readStimuli("qx try", *parsed->inputs);
    if (!read) return kExitUsage;
    stimuli = std::move(*read);
  }
  auto comp = std::make_unique<CompiledProgram>();
  const auto result = compileProgramFile(parsed->program, std::nullopt, *comp);
  if (!result) return kExitUsage;
  if (comp->errorCount != 0) {
    printCompileReport(result->report, parsed->program, *comp);
    return kExitFailed;
  }
  std::vector<std::uint8_t> modules;
  if (parsed->modules) {
    modules = *parsed->modules;
  } else {
    for (int module = 0; module < kModuleCount; ++module) {
      if (comp->moduleRecordCount[static_cast<std::size_t>(module)] > 0) {
        modules.push_back(static_cast<std::uint8_t>(module));
      }
    }
  }
  std::FILE* csv = nullptr;
  if (parsed->csv) {
    csv = std::fopen(parsed->csv->c_str(), "wb");
    if (!csv) {
      std::fprintf(stderr, "qx try: cannot write '%s': %s\n", parsed->csv->c_str(),
                   std::strerror(errno));
      return kExitUsage;
    }
    std::fprintf(csv, "%s\n", runtime::csvHeading().c_str());
  }

  runtime::Runtime runtime({parsed->commandTime});
  TimelinePrinter printer;
  runtime.setEventSink(&printer);
  runtime.loadProgram(*comp);
  runtime.setStimuli(std::move(stimuli));
  std::printf("%s\n", runtime::timelineHeading().c_str());
  for (const std::uint8_t module : modules) runtime.run(module);

  // The axes are sampled on the period's grid; the run stops where the modules stall.
  plot::AxisPlotData picture;
  picture.title = QString::fromStdString("qx try " + parsed->program);
  for (const std::uint8_t module : modules)
    picture.curves.push_back({QString("module %1").arg(module), {}});
  bool stalled = false;
  for (runtime::Microseconds sample = 0;;
       sample = std::min(sample + parsed->sample, parsed->duration)) {
    stalled = runtime.advanceTo(sample) == runtime::AdvanceResult::Stalled;
    if (parsed->plot && !stalled) {
      for (std::size_t i = 0; i < modules.size(); ++i) {
        picture.curves[i].points.append(
            QPointF(static_cast<double>(sample) / 1e6, runtime.position(modules[i])));
      }
    }
    if (csv && !stalled) {
      for (const std::uint8_t module : modules) {
        std::fprintf(
            csv, "%s\n",
            runtime::csvLine(sample, module, runtime.position(module), runtime.speed(module))
                .c_str());
      }
    }
    if (stalled || sample == parsed->duration) break;
  }
  printSummary(runtime, modules);
  bool filesWritten = true;
  if (csv) {
    filesWritten = std::fflush(csv) == 0 && !std::ferror(csv);
    const int reason = errno;
    filesWritten = std::fclose(csv) == 0 && filesWritten;
    if (!filesWritten) {
      std::fprintf(stderr, "qx try: cannot write '%s': %s\n", parsed->csv->c_str(),
                   std::strerror(reason != 0 ? reason : errno));
    }
  }
  if (parsed->plot) {
    picture.markers = printer.m_markers;
    const Result written =
        plot::AxisPlot(picture, QSize(1200, 700)).write(QString::fromStdString(*parsed->plot));
    if (!written.ok()) {
      std::fprintf(stderr, "qx try: plot '%s': %s\n", parsed->plot->c_str(), written.error.c_str());
      filesWritten = false;
    }
  }
  if (stalled) {
    std::fprintf(stderr, "qx try: the modules stalled at %s s\n",
                 runtime::fixedText(static_cast<double>(runtime.now()) / 1e6, 3).c_str());
    return kExitStalled;
  }
  return filesWritten ? kExitOk : kExitUsage;
}

const VerbRegistration registration({"try",
                                     "run a program offline on a virtual clock, print its timeline",
                                     kUsage, runTry});

}  // namespace
}  // namespace qx::cli
