/*
 * Reads the device options of a command line and shows on the console what a device connection
 * reports. A verb connects the session, starts a command and calls run(), which blocks in a local
 * event loop while the connection calls back into the session. Callbacks store their result in a
 * public field and then call finish(), so the verb learns from those fields and flags why the wait
 * ended. A quit has no effect on a loop that is not running yet, hence a verb must check its
 * result field before it calls run(). Report and position text shares one pending line, which has
 * to be flushed before other text goes to stdout.
 */
#include "cli/ConsoleSession.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "cli/Arguments.h"
#include "cli/Output.h"
#include "cli/SystemConsole.h"
#include "runtime/Stimuli.h"
#include "serial/LocaleTexts.h"

namespace qx::cli {

namespace {

// What --port begins with to name modules simulated in this process.
constexpr std::string_view kSimulatedPortPrefix = "sim:";

}  // namespace

// The handlers in the table hold `options` by reference and fill it while readOptions() works
// through the arguments, so the table must not outlive this call. Options a verb does not accept
// get no entry in it.
Result<DeviceOptions> parseDeviceOptions(const Arguments& arguments, const char* verb,
                                         VerbOptions accepted) {
  DeviceOptions options;
  std::vector<Option> table = {
      {"--port", TakesValue::Yes,
       [&](const std::optional<std::string>& value) -> Result<> {
         // An empty value would quietly mean "find the converter", which is not what was asked.
         if (!value || value->empty()) return Result<>::failure("--port needs a device");
         // "sim:0,3" leaves "0,3" for parseModules(). The text is not stored in `port`, so the
         // constructor tells a simulated bus by `simulatedModules` being set.
         if (value->starts_with(kSimulatedPortPrefix)) {
           auto modules = parseModules(value->substr(kSimulatedPortPrefix.size()));
           if (!modules) {
             return Result<>::failure("--port sim:LIST takes addresses " + moduleAddressRange() +
                                      " such as sim:0,3,5-7");
           }
           options.simulatedModules = std::move(modules);
           return {};
         }
         options.port = *value;
         return {};
       }},
      {"--baud", TakesValue::Yes,
       [&](const std::optional<std::string>& value) -> Result<> {
         // The range only bounds the number; isSupportedBaudRate() makes the choice. 12345 lies
         // within it and is still refused.
         const auto baud = value ? parseNumber(*value, 1, 4000000) : std::nullopt;
         if (!baud || !link::isSupportedBaudRate(*baud)) {
           return Result<>::failure("--baud takes " + link::baudRateList());
         }
         options.baud = *baud;
         return {};
       }},
      {"--usb", TakesValue::No,
       [&](const std::optional<std::string>&) -> Result<> {
         options.usb = true;
         return {};
       }},
      {"--trace", TakesValue::No,
       [&](const std::optional<std::string>&) -> Result<> {
         options.trace = true;
         return {};
       }},
  };
  if (accepted.modules) {
    table.push_back({"--modules", TakesValue::Yes,
                     [&](const std::optional<std::string>& value) -> Result<> {
                       auto modules = value ? parseModules(*value) : std::nullopt;
                       if (!modules) {
                         return Result<>::failure("--modules takes addresses " +
                                                  moduleAddressRange() + " such as 0,3,5-7");
                       }
                       options.modules = std::move(modules);
                       return {};
                     }});
  }
  if (accepted.watch) {
    table.push_back(
        {"--watch", TakesValue::No, [&](const std::optional<std::string>&) -> Result<> {
           options.watch = true;
           return {};
         }});
  }
  if (accepted.positions) {
    table.push_back({"--positions", TakesValue::Yes,
                     [&](const std::optional<std::string>& value) -> Result<> {
                       const auto span = value ? runtime::parseSpan(*value) : std::nullopt;
                       // The span counts microseconds and the cast drops the fraction: 10500
                       // becomes 10 ms and is accepted, 9999 becomes 9 ms and is refused. A text
                       // that is no span counts as 0 here and is caught by the `!span` test.
                       const auto period = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::microseconds(span.value_or(0)));
                       if (!span || period < kShortestPositionPeriod ||
                           period > kLongestPositionPeriod) {
                         return Result<>::failure(
                             "--positions takes a period from 10ms to 1h (e.g. 200ms, 1s)");
                       }
                       options.positionsPeriod = period;
                       return {};
                     }});
  }
  // Positional arguments keep their order, which the verbs rely on: N before STEP, OLD before NEW.
  const auto keep = [&](const std::string& argument) -> Result<> {
    options.positional.push_back(argument);
    return {};
  };
  // The error text gets its own line breaks here, so callers write it to stderr as it is.
  if (const Result<> read = readOptions(arguments, table, Positionals::AcceptedOrSigned, keep);
      !read.ok()) {
    const std::string name = verb;
    return Result<DeviceOptions>::failure("qx " + name + ": " + read.error + "\nRun 'qx " + name +
                                          " --help' for usage.\n");
  }
  return options;
}

// The connection receives *this while the members declared after it are not constructed yet, so
// its constructor must not call back into the view.
ConsoleSession::ConsoleSession(const DeviceOptions& options, CompiledProgram& comp)
    : m_options(options),
      m_connection(comp, *this),
      m_terminal(::isatty(STDOUT_FILENO) == 1),
      m_decimalSeparator(serial::currentLocaleTexts().decimalSeparator) {
  m_connection.setDevicePath(options.port);
  // Read-outs use the locale's separator, as the editor's do.
  commands().setDecimalSeparator(m_decimalSeparator);
  if (options.simulatedModules) {
    // Every byte takes its wire time at the link's rate, as on a real bus.
    sim::SimulatorOptions simulation;
    simulation.modules = *options.simulatedModules;
    simulation.baud = options.baud;
    // Without a dump folder nothing can keep the modules from starting.
    static_cast<void>(m_connection.startSimulatedModules(simulation));
  }
  // Traffic of any kind keeps the watchdog quiet.
  m_watchdog.setSingleShot(true);
  // The flag is set before the loop is left, so that the verb can tell silence on the bus from the
  // other ways a run ends.
  connect(&m_watchdog, &QTimer::timeout, this, [this] {
    m_stalled = true;
    finish();
  });

  // The signal's number is kept because the exit status is built from it: SIGINT is 2 and gives
  // 130, SIGTERM is 15 and gives 143.
  watchInterrupts(this, [this](int signal) {
    m_interruptSignal = signal;
    finish();
  });
}

// Ends a read-out still open on a terminal, so that the shell's prompt starts on a line of its
// own.
ConsoleSession::~ConsoleSession() { flushReport(); }

void ConsoleSession::appendMessageLine(std::string_view text) {
  if (!printMessages) return;
  flushReport();
  // Taken as UTF-8 and converted to the locale's encoding. The size is passed along because a
  // string_view need not end in a null character.
  std::printf("%s\n", QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                          .toLocal8Bit()
                          .constData());
  checkOutput();
}

void ConsoleSession::appendPreviewLine(const link::PreviewLine& line) {
  if (m_options.trace) std::fprintf(stderr, "%s\n", line.text.c_str());
}

// Starting a running QTimer restarts it, so each label change gives the bus the full idle limit
// again. The label's text is not needed.
void ConsoleSession::setTxLabel(std::string_view) { m_watchdog.start(); }

void ConsoleSession::setRxLabel(std::string_view) { m_watchdog.start(); }

// Without a poller the address is recorded and the wait ends. During a download the loop keeps
// running instead, so that programmingFinished() can deliver the outcome.
void ConsoleSession::commandGivenUp(std::uint8_t address) {
  if (m_poller) {
    // Monitoring goes on with the modules that answer.
    flushReport();
    std::fprintf(stderr, "qx: %s\n", link::notRespondingText(address).c_str());
    m_poller->gaveUp(address);
    return;
  }
  gaveUpAddress = address;
  if (!commands().isProgramming()) finish();
}

void ConsoleSession::linkLost() {
  m_linkLost = true;
  finish();
}

void ConsoleSession::checkOutput() {
  if (flushOutput()) return;
  // This flag is not cleared again, so watchModules() still sees a failure that happened before it
  // was called.
  m_outputFailed = true;
  // A download goes on to its end: a module left half programmed is worse than a lost report.
  if (endOnOutputFailure) finish();
}

bool ConsoleSession::connectLink() {
  const auto type = m_options.usb ? link::ConnectionType::Usb : link::ConnectionType::Rs;
  const serial::SerialDriver& driver = m_connection.serialDriver();
  if (m_connection.connectLink(type, m_options.baud)) {
    const serial::ReceiveLatency& latency = driver.receiveLatency();
    // A latency that could not be lowered is worth saying without --trace: it costs every
    // record that long. A device without a latency timer has nothing to say.
    if ((m_options.trace && latency.beforeMs) || !latency.advice.empty()) {
      std::fprintf(stderr, "qx: %s\n", serial::describeLatency(latency).c_str());
    }
    return true;
  }
  // The driver's own reason comes first. Without one, an empty port means the converter was looked
  // up by its description, so that is named; otherwise the device given with --port is.
  const std::string& problem = driver.openProblem();
  if (!problem.empty()) {
    std::fprintf(stderr, "qx: cannot open %s\n", problem.c_str());
  } else if (m_options.port.empty()) {
    std::fprintf(stderr, "qx: no converter \"%s\" found or it cannot be opened\n",
                 std::string(link::converterDescription(type)).c_str());
  } else {
    std::fprintf(stderr, "qx: cannot open '%s'\n", m_options.port.c_str());
  }
  return false;
}

// Replaces the earlier selection, which isModuleSelected() reports. Addresses index the array
// directly, so each must be below kModuleCount.
void ConsoleSession::selectOnly(const std::vector<std::uint8_t>& modules) {
  m_selected.fill(false);
  for (const auto module : modules) m_selected[module] = true;
}

// The watchdog starts before the loop, so a bus that is silent from the beginning ends the run as
// well. It is stopped afterwards so that it cannot mark the session as stalled between two runs.
void ConsoleSession::run(int idleLimitMs) {
  m_watchdog.setInterval(idleLimitMs);
  m_watchdog.start();
  m_loop.exec();
  m_watchdog.stop();
}

// A terminal shows the line at once but without a line break, which leaves it open to rewriting.
// Elsewhere it is held back until flushReport(), so a line replaced ten times appears in a file
// once, in its last form.
void ConsoleSession::appendReportLine(std::string_view text) {
  flushReport();
  m_pendingLine = std::string(text);
  if (m_terminal) {
    std::printf("%s", m_pendingLine->c_str());
    checkOutput();
  }
}

void ConsoleSession::replaceLastReportLine(std::string_view text) {
  m_pendingLine = std::string(text);
  if (m_terminal) {
    // Goes back to the first column and clears to the end of the line; otherwise a shorter text
    // would leave the tail of the longer one standing.
    std::printf("\r\033[K%s", m_pendingLine->c_str());
    checkOutput();
  }
}

void ConsoleSession::flushReport() {
  // Reset even when no line is pending, so the next position opens a new line instead of
  // overwriting another one.
  m_inPlaceModule.reset();
  if (!m_pendingLine) return;
  if (m_terminal) {
    // The text is already on the screen; only its line break is missing.
    std::printf("\n");
  } else {
    std::printf("%s\n", m_pendingLine->c_str());
  }
  m_pendingLine.reset();
  checkOutput();
}

// Nothing is printed here. The latest text of these two fields is kept for the verb to print once
// its command is over.
void ConsoleSession::showStatus(link::StatusField field, std::string_view text) {
  if (field == link::StatusField::Message) m_messagePanel = std::string(text);
  if (field == link::StatusField::ScanResult) m_scanPanel = std::string(text);
}

void ConsoleSession::showMessageBox(std::string_view text, std::string_view caption,
                                    link::MessageIcon icon) {
  if (icon == link::MessageIcon::Information) {
    flushReport();
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
    checkOutput();
  } else {
    printProblemBox(caption, text);
  }
}

void printProblemBox(std::string_view caption, std::string_view text) {
  std::fprintf(stderr, "qx: %.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
}

void ConsoleSession::positionReported(std::uint8_t address, float position,
                                      link::PositionReportKind kind) {
  if (printPositions) {
    const std::string text = link::positionNumber(position, m_decimalSeparator);
    // Example: with 1.50 printed (150), a report of 1.56 gives 156 and stays unprinted, while 1.60
    // gives 160 and is printed. The comparison is with the last printed value, not the last
    // received one, so a slow drift adds up until it shows.
    const double hundredths = std::round(static_cast<double>(position) * 100.0);
    const auto printed = m_printedPositions.find(address);
    // Compared as the read-out shows them, so that what is printed moved visibly.
    const bool visible =
        printed == m_printedPositions.end() || !std::isfinite(hundredths) ||
        std::fabs(hundredths - printed->second.hundredths) >= kVisibleChangeHundredths ||
        (kind == link::PositionReportKind::Last && text != printed->second.text);
    if (visible) {
      m_printedPositions[address] = {hundredths, text};
      std::string line = std::string(link::kPositionPrefix) + text;
      if (positionForm == PositionForm::WithModule) {
        line = "Module " + std::to_string(address) + ": " + line;
      }
      printPosition(address, line);
    }
  }
  // The poller hears of a position whether or not it was printed; an axis at rest would otherwise
  // look like a module that does not answer.
  if (m_poller) m_poller->answered(address);
}

void ConsoleSession::printPosition(std::uint8_t address, const std::string& line) {
  if (!m_terminal) {
    std::printf("%s\n", line.c_str());
    checkOutput();
  } else if (m_pendingLine && m_inPlaceModule == address) {
    replaceLastReportLine(line);
  } else {
    appendReportLine(line);
    // Set after appendReportLine(), because the flush inside that call clears it.
    m_inPlaceModule = address;
  }
}

void ConsoleSession::pollPositions(std::vector<std::uint8_t> modules,
                                   std::chrono::milliseconds period) {
  commands().setMovingReports(link::MovingReports::LeaveToCaller);
  // The poller is declared after the connection in the class, so it is destroyed before the
  // commands it uses. Its existence also makes commandGivenUp() carry on instead of ending the
  // run.
  m_poller = std::make_unique<PositionPoller>(commands(), std::move(modules), period);
  m_poller->start();
}

// The outcome is stored before the loop quits. If it is still empty after run(), something else
// ended the wait: a signal, a lost link or silence.
void ConsoleSession::programmingFinished(link::ProgrammingOutcome outcome, std::uint8_t) {
  programmingOutcome = outcome;
  finish();
}

// The array of modules found is not used, as the scan verb prints the panel text that showStatus()
// kept.
void ConsoleSession::scanFinished(link::ScanOutcome outcome,
                                  const std::array<std::uint8_t, kModuleCount>&) {
  scanOutcome = outcome;
  finish();
}

// Only ends the wait; read-outs are printed by positionReported().
void ConsoleSession::positionSeriesFinished(std::uint8_t, float) {
  positionsDone = true;
  finish();
}

void ConsoleSession::addressChanged(std::uint8_t, std::uint8_t) {
  addressChangedDone = true;
  finish();
}

}  // namespace qx::cli
