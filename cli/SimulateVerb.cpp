// qx simulate: modules on a bus behind a pseudo-terminal, so a download can be tried and the
// serial code tested without a converter.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/Arguments.h"
#include "cli/StimulusFile.h"
#include "cli/Verb.h"
#include "compiler/Model.h"
#include "sim/PseudoTerminal.h"
#include "sim/Simulator.h"

namespace qx::cli {
namespace {

constexpr const char* kUsage =
    R"(Usage: qx simulate --link PATH [OPTIONS]

Simulates modules on an RS485 bus behind a new pseudo-terminal and makes PATH a symbolic
link to it; use PATH as the serial device to connect to. Prints "ready PATH" once it serves,
runs until SIGINT or SIGTERM, then removes PATH. A PATH that exists is refused, unless it is
the link of a simulator that no longer runs.

Exit status: 0 stopped by SIGINT or SIGTERM; 1 the pseudo-terminal failed; 2 PATH exists,
or a usage error.

Options:
  --link PATH            where to place the symbolic link (required)
  --modules LIST         module addresses, e.g. 0,3,5-7 (default 0)
  --baud N               every byte takes its wire time at N baud (10 bits a byte)
  --answer-delay MS      hold every answer back MS milliseconds
  --drop-every N         lose every Nth answer
  --corrupt-every N      send every Nth answer with a wrong checksum
  --duplicate-every N    send every Nth answer twice
  --dump DIR             write DIR/module-N.qxp (11 bytes a record) once a module has
                         received every record its program header announced
  --message TEXT         the first module's program sends TEXT (1 to 4 characters) as a
                         module message, and again --message-every MS (default 1000) after
                         it has left the wire
  --inputs FILE          the stimulus file the modules' programs run with: input changes,
                         start positions, home switches and travel limits, timed from the
                         start of the simulation (see examples/conveyor-inputs.txt)

A module runs the program of its last download: run, pause and stop act on it, its messages
go to the host, and left, right and home move its axis (at 20 units/s until the program has
enabled the motor with a speed set).
)";

struct SimOptions : sim::SimulatorOptions {
  std::string link;
  std::string inputsPath;
};

// Fills `options`, or fails with the usage error.
Result<> parseArguments(const Arguments& arguments, SimOptions& options) {
  bool haveLink = false;
  using Value = std::optional<std::string>;
  // A whole number within [min, max]; anything else is a bad value, `badSuffix` says why.
  const auto number = [](const char* name, std::uint32_t min, std::uint32_t max,
                         std::uint32_t& target, const char* badSuffix = "") {
    return Option{name, TakesValue::Yes, [=, &target](const Value& value) -> Result<> {
                    const auto number = value ? parseNumber(*value, min, max) : std::nullopt;
                    if (!number) {
                      return Result<>::failure("bad or missing value for " + std::string(name) +
                                               badSuffix);
                    }
                    target = *number;
                    return {};
                  }};
  };
  const Option table[] = {
      {"--link", TakesValue::Yes,
       [&](const Value& value) -> Result<> {
         if (!value || value->empty()) return Result<>::failure("--link needs a path");
         options.link = *value;
         haveLink = true;
         return {};
       }},
      {"--modules", TakesValue::Yes,
       [&](const Value& value) -> Result<> {
         auto modules = value ? parseModules(*value) : std::nullopt;
         if (!modules) {
           return Result<>::failure("bad module list (addresses 0 to " +
                                  std::to_string(kModuleCount - 1) + ", e.g. 0,3,5-7)");
         }
         options.modules = std::move(*modules);
         return {};
       }},
      number("--baud", 1, 100'000'000, options.baud),
      number("--answer-delay", 0, 600'000, options.answerDelayMs),
      number("--drop-every", 1, UINT32_MAX, options.faults.dropEvery, " (a whole number from 1)"),
      number("--corrupt-every", 1, UINT32_MAX, options.faults.corruptEvery,
             " (a whole number from 1)"),
      number("--duplicate-every", 1, UINT32_MAX, options.faults.duplicateEvery,
             " (a whole number from 1)"),
      {"--message", TakesValue::Yes,
       [&](const Value& value) -> Result<> {
         if (!value || value->empty() || value->size() > 4) {
           return Result<>::failure("--message takes 1 to 4 characters");
         }
         options.message = *value;
         return {};
       }},
      number("--message-every", 1, 600'000, options.messageEveryMs),
      {"--dump", TakesValue::Yes,
       [&](const Value& value) -> Result<> {
         if (!value || value->empty()) return Result<>::failure("--dump needs a directory");
         options.dumpDirectory = *value;
         return {};
       }},
      {"--inputs", TakesValue::Yes,
       [&](const Value& value) -> Result<> {
         if (!value || value->empty()) return Result<>::failure("--inputs needs a file");
         options.inputsPath = *value;
         return {};
       }},
  };
  if (Result<> read = readOptions(arguments, table, Positionals::Refused, {}); !read.ok()) {
    return read;
  }
  if (!haveLink) return Result<>::failure("--link PATH is required");
  return {};
}

std::atomic<bool> g_stopRequested = false;
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void requestStop(int) { g_stopRequested = true; }

int runSimulate(const Arguments& arguments) {
  SimOptions options;
  if (const Result<> parsed = parseArguments(arguments, options); !parsed.ok()) {
    std::fprintf(stderr, "qx simulate: %s\nRun 'qx simulate --help' for usage.\n",
                 parsed.error.c_str());
    return kExitUsage;
  }
  if (!options.inputsPath.empty()) {
    auto inputs = readStimuli("qx simulate", options.inputsPath);
    if (!inputs) return kExitUsage;
    options.inputs = std::move(*inputs);
  }
  if (!options.dumpDirectory.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.dumpDirectory, error);
    if (error) {
      std::fprintf(stderr, "qx simulate: %s: %s\n", options.dumpDirectory.c_str(),
                   error.message().c_str());
      return kExitFailed;
    }
  }

  // Stop signals stay blocked except while waiting, so none is lost between checks.
  sigset_t stopSignals, waitMask;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
  sigdelset(&waitMask, SIGINT);
  sigdelset(&waitMask, SIGTERM);
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  sim::PseudoTerminal terminal;
  if (const Result<> opened = terminal.open(); !opened.ok()) {
    std::fprintf(stderr, "qx simulate: %s\n", opened.error.c_str());
    return kExitFailed;
  }
  if (const Result<> placed = sim::placeLink(options.link, terminal.slaveName()); !placed.ok()) {
    std::fprintf(stderr, "qx simulate: %s\n", placed.error.c_str());
    return kExitUsage;
  }
  std::printf("ready %s\n", options.link.c_str());
  std::fflush(stdout);

  sim::Simulator simulator(options, terminal.master(), [](const std::string& problem) {
    std::fprintf(stderr, "qx simulate: %s\n", problem.c_str());
  });
  const bool served = simulator.run(g_stopRequested, &waitMask);
  sim::removeLink(options.link, terminal.slaveName());
  return served ? kExitOk : kExitFailed;
}

const VerbRegistration registration({"simulate",
                                     "simulate modules on a bus behind a pseudo-terminal", kUsage,
                                     runSimulate});

}  // namespace
}  // namespace qx::cli
