#pragma once

// What the device verbs share: the common options, and the connection to the modules shown on
// the console: what the editor would show, printed.

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/PositionPoller.h"
#include "cli/Verb.h"
#include "compiler/Model.h"
#include "link/DeviceCommands.h"
#include "result/Result.h"
#include "serial/DeviceConnection.h"

namespace qx::cli {

// Options every device verb takes, and what is left of the command line.
struct DeviceOptions {
  std::string port;  // explicit serial device; empty: open the converter by description
  // --port sim:LIST: modules simulated in this process, paced at `baud`, instead of a device
  std::optional<std::vector<std::uint8_t>> simulatedModules;
  std::uint32_t baud = link::kDefaultBaudRate;
  bool usb = false;    // the "UsbToRs485" converter instead of the serial cable
  bool trace = false;  // frames and time-out notes on stderr
  std::optional<std::vector<std::uint8_t>> modules;  // --modules LIST, where the verb takes it
  bool watch = false;  // --watch: after the command, print what the modules send until Ctrl+C
  std::optional<std::chrono::milliseconds> positionsPeriod;  // --positions PERIOD
  std::vector<std::string> positional;
};

inline constexpr const char* kDeviceOptionsUsage =
    "  --port DEVICE   open this serial device instead of finding the converter;\n"
    "                  sim:LIST (e.g. sim:0,3) talks to modules simulated in this process\n"
    "  --usb           find the \"UsbToRs485\" converter (default: \"USB <-> Serial Cable\")\n"
    "  --baud N        9600 (default), 19200, 38400, 57600 or 115200\n"
    "  --trace         print every frame and time-out note on stderr\n";

// The options a verb takes besides the common ones.
struct VerbOptions {
  bool modules = false;    // --modules LIST
  bool watch = false;      // --watch
  bool positions = false;  // --positions PERIOD
};

inline constexpr const char* kWatchUsage =
    "  --watch         then stay and print what the modules send, as qx monitor does, until\n"
    "                  Ctrl+C or SIGTERM\n";

// The shortest and longest period of --positions.
inline constexpr std::chrono::milliseconds kShortestPositionPeriod{10};
inline constexpr std::chrono::milliseconds kLongestPositionPeriod{60 * 60 * 1000};

// A position is printed again once its read-out has moved by this many hundredths (0.10 units),
// and when the axis comes to rest; smaller changes while it moves would flood the output.
inline constexpr double kVisibleChangeHundredths = 10.0;

// Parses the common options and those of `accepted`; a usage error fails with the lines for
// stderr (prefixed with the verb).
Result<DeviceOptions> parseDeviceOptions(const Arguments& arguments, const char* verb,
                                         VerbOptions accepted);

// What the editor shows in a warning or error box, on stderr: "qx: CAPTION: TEXT".
void printProblemBox(std::string_view caption, std::string_view text);

class ConsoleSession final : public QObject, public link::DeviceView {
 public:
  ConsoleSession(const DeviceOptions& options, CompiledProgram& comp);
  ~ConsoleSession() override;

  link::DeviceCommands& commands() { return m_connection.commands(); }
  link::Link& link() { return m_connection.link(); }

  // Opens the link; prints why not and returns false when it stays down.
  bool connectLink();

  void selectOnly(const std::vector<std::uint8_t>& modules);

  // Runs the event loop until finish() is called, SIGINT/SIGTERM arrive (interrupted() then
  // tells), the link is lost, stdout fails (with endOnOutputFailure), or nothing crosses the
  // bus for `idleLimitMs` while a command waits.
  void run(int idleLimitMs = 5000);
  void finish() { m_loop.quit(); }
  bool interrupted() const { return m_interruptSignal != 0; }
  // 128 + the signal's number, the shell's convention for a process ended by a signal.
  int interruptedExitCode() const { return 128 + m_interruptSignal; }
  bool stalled() const { return m_stalled; }
  // The device failed or vanished while the link was up.
  bool linkWasLost() const { return m_linkLost; }
  // Writing to stdout failed (a full disk, a closed pipe).
  bool outputFailed() const { return m_outputFailed; }

  // The last text of status panel 0 and of panel 3.
  const std::string& messagePanel() const { return m_messagePanel; }
  const std::string& scanPanel() const { return m_scanPanel; }

  // What a verb waits for.
  std::optional<link::ProgrammingOutcome> programmingOutcome;
  std::optional<link::ScanOutcome> scanOutcome;
  std::optional<std::uint8_t> gaveUpAddress;  // a command was given up: no answer
  bool positionsDone = false;
  bool addressChangedDone = false;
  bool printPositions = false;  // print read-outs on stdout (see kVisibleChangeHundredths)
  // "X = 1.50", or with the module named: "Module 3: X = 1.50".
  enum class PositionForm { Plain, WithModule };
  PositionForm positionForm = PositionForm::Plain;
  bool printMessages = false;       // print module messages on stdout
  bool endOnOutputFailure = false;  // a run whose work is printing ends when stdout fails

  // DeviceView: what the editor would show, printed.
  bool isModuleSelected(int module) const override { return m_selected[module]; }
  void setModuleSelected(int module, bool selected) override { m_selected[module] = selected; }
  void clearReport() override {}
  void appendReportLine(std::string_view text) override;
  void replaceLastReportLine(std::string_view text) override;
  void showStatus(link::StatusField field, std::string_view text) override;
  void showMessageBox(std::string_view text, std::string_view caption,
                      link::MessageIcon icon) override;
  void positionReported(std::uint8_t address, float position,
                        link::PositionReportKind kind) override;
  void programmingFinished(link::ProgrammingOutcome outcome, std::uint8_t module) override;
  void scanFinished(link::ScanOutcome outcome,
                    const std::array<std::uint8_t, kModuleCount>& moduleFound) override;
  void positionSeriesFinished(std::uint8_t address, float position) override;
  void addressChanged(std::uint8_t oldAddress, std::uint8_t newAddress) override;
  void commandGivenUp(std::uint8_t address) override;
  void linkLost() override;

  // The link's part: module messages on stdout when asked for, frames on stderr with --trace, and
  // traffic of any kind keeps the watchdog quiet.
  void appendMessageLine(std::string_view text) override;
  void appendPreviewLine(const link::PreviewLine& line) override;
  void setTxLabel(std::string_view text) override;
  void setRxLabel(std::string_view text) override;

  // Ends a pending report line (the progress line kept for rewriting).
  void flushReport();

  // Asks `modules` for their positions every `period` (PositionPoller); a module that does not
  // answer is named on stderr and asked no more.
  void pollPositions(std::vector<std::uint8_t> modules, std::chrono::milliseconds period);

 private:
  // Called after every write to stdout: a failed one ends the run.
  void checkOutput();
  // Prints a position line; on a terminal one line per module is kept and rewritten in place.
  void printPosition(std::uint8_t address, const std::string& line);

  struct PrintedPosition {
    double hundredths = 0;
    std::string text;
  };

  DeviceOptions m_options;
  serial::DeviceConnection m_connection;
  QTimer m_watchdog;
  QEventLoop m_loop;
  std::array<bool, kModuleCount> m_selected{};
  std::string m_messagePanel;
  std::string m_scanPanel;
  std::optional<std::string> m_pendingLine;     // the report's last line, still open to rewriting
  std::optional<std::uint8_t> m_inPlaceModule;  // the module whose position m_pendingLine shows
  std::map<std::uint8_t, PrintedPosition> m_printedPositions;
  bool m_terminal = false;
  int m_interruptSignal = 0;
  bool m_stalled = false;
  bool m_linkLost = false;
  bool m_outputFailed = false;
  std::string m_decimalSeparator;
  std::unique_ptr<PositionPoller> m_poller;
};

}  // namespace qx::cli
