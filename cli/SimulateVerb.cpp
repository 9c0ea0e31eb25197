// qx simulate: modules on a bus behind a pseudo-terminal or on a serial port, so a download can
// be tried and the serial code tested without modules.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/Arguments.h"
#include "cli/SimulateServe.h"
#include "cli/StimulusFile.h"
#include "cli/Verb.h"
#include "compiler/Model.h"

namespace qx::cli {
namespace {

constexpr const char* kUsage =
    R"(Usage: qx simulate --link PATH [OPTIONS]
       qx simulate --port DEVICE [OPTIONS]

Simulates modules on an RS485 bus behind a new pseudo-terminal and makes PATH a symbolic
link to it; use PATH as the serial device to connect to. Prints "ready PATH" once it serves,
runs until SIGINT or SIGTERM, then removes PATH. A PATH that exists is refused, unless it is
the link of a simulator that no longer runs. --link needs a pseudo-terminal: not on Windows.

With --port the modules answer on the serial device DEVICE instead (a second converter wired
to the first, or one end of a virtual COM port pair; COM4 on Windows), at --baud N (default
9600); the wire gives every byte its time. Prints "ready DEVICE" once it serves and runs
until Ctrl+C or SIGTERM.

Exit status: 0 stopped by SIGINT or SIGTERM; 1 the pseudo-terminal or the port failed;
2 PATH exists, DEVICE cannot be opened, or a usage error.

Options:
  --link PATH            where to place the symbolic link
  --port DEVICE          the serial device to answer on (instead of --link)
  --modules LIST         module addresses, e.g. 0,3,5-7 (default 0)
  --baud N               every byte takes its wire time at N baud (10 bits a byte); with
                         --port, the port's rate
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

// Fills `options`, or fails with the usage error.
Result<> parseArguments(const Arguments& arguments, SimOptions& options) {
  using Value = std::optional<std::string>;
  // A whole number within [min, max]; anything else is a bad value, `badSuffix` says why.
  const auto number = [](const char* name, std::uint32_t min, std::uint32_t max,
                         std::uint32_t& target, const char* badSuffix = "") {
    // The option's handler runs after this helper has returned, so name, limits and suffix are
    // captured by value. The target is captured by reference, which stays valid because it refers
    // to a field of the caller's options and not to a local of the helper.
    return Option{name, TakesValue::Yes, [=, &target](const Value& value) -> Result<> {
                    // A missing value and one that parseNumber refuses both end up as an empty
                    // optional and share one message, for example "bad or missing value for
                    // --drop-every (a whole number from 1)". The target is written only on
                    // success, so a refused value leaves the field as it was.
                    const auto number = value ? parseNumber(*value, min, max) : std::nullopt;
                    if (!number) {
                      return Result<>::failure("bad or missing value for " + std::string(name) +
                                               badSuffix);
                    }
                    target = *number;
                    return {};
                  }};
  };
  // The handlers write straight into options, so a failure at a later argument leaves the earlier
  // ones already stored; the caller must not use options after a failure. They hold references to
  // this function's parameter, and the table is used only within this call.
  const Option table[] = {
      {"--link", TakesValue::Yes,
       [&](const Value& value) -> Result<> {
         // An empty string is refused like a missing value, because the check after parsing takes
         // an empty link to mean that the option was not given.
         if (!value || value->empty()) return Result<>::failure("--link needs a path");
         options.link = *value;
         return {};
       }},
      {"--port", TakesValue::Yes,
       [&](const Value& value) -> Result<> {
         // Refused when empty for the same reason as the link: an empty port later stands for "not
         // given", both in the check below and in the choice of how to serve.
         if (!value || value->empty()) return Result<>::failure("--port needs a device");
         options.port = *value;
         return {};
       }},
      {"--modules", TakesValue::Yes,
       [&](const Value& value) -> Result<> {
         // The list is parsed as a whole: if parseModules yields nothing, no address from it is
         // stored. The highest address in the message comes from kModuleCount, so the text follows
         // a change of that constant.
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
         // The size counts bytes, not characters: in UTF-8 a letter such as é takes two of the
         // four.
         if (!value || value->empty() || value->size() > 4) {
           return Result<>::failure("--message takes 1 to 4 characters");
         }
         options.message = *value;
         return {};
       }},
      number("--message-every", 1, 600'000, options.messageEveryMs),
      {"--dump", TakesValue::Yes,
       [&](const Value& value) -> Result<> {
         // Only the name is kept here; the directory is created once all arguments have been
         // accepted, so a usage error leaves nothing behind on disk.
         if (!value || value->empty()) return Result<>::failure("--dump needs a directory");
         options.dumpDirectory = *value;
         return {};
       }},
      {"--inputs", TakesValue::Yes,
       [&](const Value& value) -> Result<> {
         // Only the path is kept here; the file is read after parsing has succeeded.
         if (!value || value->empty()) return Result<>::failure("--inputs needs a file");
         options.inputsPath = *value;
         return {};
       }},
  };
  if (Result<> read = readOptions(arguments, table, Positionals::Refused, {}); !read.ok()) {
    return read;
  }
  // The two sides are equal when both are empty (neither option given) and when both are filled
  // (both given), so this one test refuses both cases and leaves exactly one of them set.
  if (options.link.empty() == options.port.empty()) {
    return Result<>::failure("either --link PATH or --port DEVICE is required");
  }
  return {};
}

// Prepares everything that can fail early before any module is served: arguments first, then the
// stimulus file, then the dump directory. The first two end with the usage status, a directory
// that cannot be created with the failure status.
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
    // Creates missing parent directories too, and a directory that already exists is no error, so
    // repeated runs can dump to the same place. The overload with an error code reports a file
    // system failure here instead of throwing.
    std::filesystem::create_directories(options.dumpDirectory, error);
    if (error) {
      std::fprintf(stderr, "qx simulate: %s: %s\n", options.dumpDirectory.c_str(),
                   error.message().c_str());
      return kExitFailed;
    }
  }

  // Parsing has made sure that exactly one of link and port is set, so looking at the port alone
  // decides. The chosen function blocks until the simulation ends, and its result becomes the
  // verb's exit code.
  return options.port.empty() ? serveOnLink(options) : serveOnPort(options);
}

const VerbRegistration registration({"simulate",
                                     "simulate modules behind a pseudo-terminal or on a serial port", kUsage,
                                     runSimulate});

}  // namespace
}  // namespace qx::cli
