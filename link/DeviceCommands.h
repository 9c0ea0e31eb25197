#pragma once

// The device commands of the main window: the download of the compiled program (the Program
// command after its compilation) and the direct control of the modules (run, pause, stop, move,
// home, search, change address), with the answers they get. Time enters as the link's poll and
// timer ticks and as settleTick(); what the user sees leaves through DeviceView.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "compiler/Model.h"
#include "link/DeviceTexts.h"
#include "link/Frame.h"
#include "link/Link.h"
#include "link/PreviewTexts.h"

namespace qx::link {

enum class MessageIcon { Warning, Error, Information };

// How a download ended.
enum class ProgrammingOutcome {
  Success,           // "Programming completed - SUCCESS" was written
  NothingToProgram,  // "Programming completed - ERROR": no ticked module has records
  NoAnswer,          // a module stayed silent; the report keeps its last progress line
  ConnectionLost,    // the link went down during the download (a failed write, poll or
                     // status query), or was down when a frame was due
};

// How a scan ended.
enum class ScanOutcome {
  Completed,       // address 15 was passed: the results are shown
  ConnectionLost,  // the link went down during the scan; nothing is shown
};

// Colour of the step combo box while its text is not a number.
inline constexpr Rgb kInvalidStepColour{253, 124, 102};
// Interval of the settle timer the link's owner runs while setSettleTimerRunning(true) holds.
inline constexpr int kSettleTimerIntervalMs = 100;

// A re-sent frame settles for twice the slowest answer this connection has shown to a frame
// written once, and this margin, at most for one settle tick.
inline constexpr std::chrono::milliseconds kShortSettleMargin{10};

// nextSelectedModule's answer, and currentModule's value, when no module is left.
inline constexpr std::uint8_t kNoModule = 255;

// The ticked boxes as the move commands see them: none, exactly one (module), or several.
struct ModuleSelection {
  enum class Kind { None, One, Several };
  Kind kind = Kind::None;
  std::uint8_t module = 0;  // meaningful for One only
  bool operator==(const ModuleSelection&) const = default;
};

// A position report either asks for the next one (the axis still moves) or ends the series.
enum class PositionReportKind { MoreFollow, Last };

// What a report that says more follow leads to: the next request at once (the jog group's
// read-out follows the axis), or nothing until the caller asks again.
enum class MovingReports { AskAgain, LeaveToCaller };

// Everything the link and the device commands show, the one way it reaches a shell: the link's
// part (LinkDisplay), the report, the download's progress, boxes, the jog group, and the end of
// each command. Defaults do nothing; the selection boxes must be supplied.
class DeviceView : public LinkDisplay {
 public:
  // Module selection boxes m0..m15; read afresh on every use.
  virtual bool isModuleSelected(int module) const = 0;
  // Ticks or unticks box `module` (the result of a scan).
  virtual void setModuleSelected(int /*module*/, bool /*selected*/) {}

  // The report pane.
  virtual void clearReport() {}
  virtual void appendReportLine(std::string_view /*text*/) {}
  virtual void replaceLastReportLine(std::string_view /*text*/) {}
  // The download's progress: `done` of `total` records sent; (0, total) at its start and end.
  virtual void showProgress(std::uint32_t /*done*/, std::uint32_t /*total*/) {}

  // A message box without an owner window.
  virtual void showMessageBox(std::string_view /*text*/, std::string_view /*caption*/,
                              MessageIcon /*icon*/) {}

  // Caption of the position read-out of the jog group.
  virtual void setPositionCaption(std::string_view /*text*/) {}
  // The step combo box `move`: kInvalidStepColour when true, the normal window colour when false.
  virtual void setStepInvalid(bool /*invalid*/) {}

  // Completion events for a caller that waits on a command.
  // `module`: the module that stayed silent for NoAnswer, the module being programmed when the
  // link went down for ConnectionLost, kNoModule otherwise.
  virtual void programmingFinished(ProgrammingOutcome /*outcome*/, std::uint8_t /*module*/) {}
  virtual void scanFinished(ScanOutcome /*outcome*/,
                            const std::array<std::uint8_t, kModuleCount>& /*moduleFound*/) {}
  // Every position report, with the module it came from; `kind` says whether more follow.
  // Comes before setPositionCaption and positionSeriesFinished.
  virtual void positionReported(std::uint8_t /*address*/, float /*position*/,
                                PositionReportKind /*kind*/) {}
  // A position report carried 0xFF in byte 4: no more reports follow.
  virtual void positionSeriesFinished(std::uint8_t /*address*/, float /*position*/) {}
  // A module confirmed its new address (answer code 7).
  virtual void addressChanged(std::uint8_t /*oldAddress*/, std::uint8_t /*newAddress*/) {}
  // A command went unanswered through its re-sends (the give-up text is already shown).
  virtual void commandGivenUp(std::uint8_t /*address*/) {}
  // The device failed or vanished and the link went down (the texts are already shown; a
  // download or scan has already ended with its ConnectionLost outcome).
  virtual void linkLost() {}
};

// Where the download stands.
enum class SequencePhase {
  Idle,            // no download runs
  AwaitingAnswer,  // the header or a record is out; its answer is awaited
  Settling,        // an answer was accepted; echoes of earlier writes may still come
  AwaitingQuiet,   // the next frame waits for the receiver's quiet window
};

struct SequenceState {
  std::uint8_t currentModule = 0;   // module being programmed; kNoModule once none is left
  std::uint32_t currentRecord = 0;  // records of currentModule sent so far
  std::uint32_t recordsSent = 0;    // records sent over all modules of this download
  SequencePhase phase = SequencePhase::Idle;
  Answer awaited = Answer::HeaderAccepted;   // the answer code the frame out asks for
  Answer accepted = Answer::HeaderAccepted;  // code of the answer being settled
  std::uint32_t settleTicks = 0;
  std::uint32_t settleTicksNeeded = 0;
  bool orphaned = false;  // a newer command ended the wait of the frame out, unanswered
  std::optional<std::chrono::microseconds> sentAt;  // when the frame out was written first
  bool shortSettle = false;  // the accepted frame, re-sent, settles for what the bus has shown
  bool fromProgramCommand = true;  // no module finished yet: the report uses the first forms
  bool headerWritten = false;      // currentModule's header went out: its program is changing
};

// Records of the module being programmed whose answers were accepted.
std::uint32_t confirmedRecords(const SequenceState& sequence);

// The device commands and their answer handlers. Install with link.setAnswerHandler(&commands);
// `link`, `comp` and `view` must outlive the object.
class DeviceCommands : public AnswerHandler {
 public:
  DeviceCommands(Link& link, CompiledProgram& comp, DeviceView& view);
  DeviceCommands(const DeviceCommands&) = delete;
  DeviceCommands& operator=(const DeviceCommands&) = delete;

  // Where what the commands show goes from now on; `view` must outlive its use.
  void setView(DeviceView& view) { m_view = &view; }

  bool isConnected() const { return m_link.isConnected(); }
  // True while the link is up; otherwise shows the "No connection" box and returns false.
  bool requireConnection();

  // The download part of the Program command, run after a clean compilation with the link up:
  // clears the report, writes the start line and sends the first ticked module's header. The
  // rest runs in the answer handlers; programmingFinished tells the end. Restarts a running
  // download. `date` and `time` are the local short date and long time.
  void startProgramming(std::string_view date, std::string_view time);
  // The smallest ticked address from `start` up to 15; kNoModule when none (or start > 15).
  std::uint8_t nextSelectedModule(std::uint8_t start) const;
  // Record index (u32 LE) and the 11 bytes of that device record.
  std::array<std::uint8_t, kRecordPayloadLength> payloadOfRecord(std::uint8_t module,
                                                                 std::uint32_t index) const;
  // One tick of the settle timer.
  void settleTick();

  // Run, pause, stop program: the module mask of the ticked boxes to the group address.
  void runPrograms();
  void pausePrograms();
  void stopPrograms();

  // Move the one ticked module left or right by the step text of the jog group,
  // read with `decimalSeparator`; or send it home.
  void moveLeft(std::string_view stepText, std::string_view decimalSeparator);
  void moveRight(std::string_view stepText, std::string_view decimalSeparator);
  void goHome();
  // Asks module `address` where its axis stands (the position request); the report comes to
  // positionReported.
  void requestPosition(std::uint8_t address);
  void setMovingReports(MovingReports reports) { m_movingReports = reports; }
  // The step combo box was edited: back to its normal colour.
  void stepTextEdited();
  // A module box was clicked: the read-out is cleared.
  void moduleBoxClicked();
  ModuleSelection singleSelectedModule() const;

  // Search devices: probes addresses 0..15; scanFinished tells the end.
  void scanBus();
  // Change address: true when the change-address window may be shown (the link is up).
  bool openAddressChange();
  // OK of the change-address window: true when the window should be hidden (the command went
  // out). A new address that answered the last scan is warned about before the command goes.
  bool changeAddress(std::uint8_t oldAddress, std::uint8_t newAddress);

  // Answer handlers and engine hooks.
  void onModulePresent(Link& link, const ReceivedFrame& frame) override;
  void onHeaderAccepted(Link& link, const ReceivedFrame& frame) override;
  void onRecordAccepted(Link& link, const ReceivedFrame& frame) override;
  void onMessage(Link& link, const ReceivedFrame& frame) override;
  void onAddressChanged(Link& link, const ReceivedFrame& frame) override;
  void onPositionReport(Link& link, const ReceivedFrame& frame) override;
  void finishScan(Link& link) override;
  bool keepsSupervision(Link& link, const ReceivedFrame& frame) override;
  void onReceiveQuiet(Link& link) override;
  // Both tell the view after the link's own handling.
  void onGiveUp(Link& link, std::uint8_t address) override;
  // Both end a running download or scan with its ConnectionLost outcome.
  void onLinkLost(Link& link) override;
  void onDisconnected(Link& link) override;

  const SequenceState& sequence() const { return m_sequence; }
  bool isProgramming() const { return m_sequence.phase != SequencePhase::Idle; }
  bool isScanning() const { return m_scanning; }
  // 1 for each address that answered a scan request since the last scan began.
  const std::array<std::uint8_t, kModuleCount>& moduleFound() const { return m_moduleFound; }
  // Decimal separator of the position read-out; "." until set.
  void setDecimalSeparator(std::string_view separator) { m_decimalSeparator = separator; }
  // The step of the last move command that read a number.
  float step() const { return m_step; }

 private:
  void endWaitingCommands();

  // Programming.cpp
  void programmingAnswer(Link& link, const ReceivedFrame& frame, Answer code);
  void sequenceQuiet(Link& link);
  void acceptAnswer(Link& link, Answer code);
  void awaitQuiet(Link& link);
  void sendNext(Link& link);
  void startNextModule(Link& link, std::uint32_t start);
  bool sendSequenceFrame(Link& link, Command code, std::span<const std::uint8_t> payload);
  void finishProgramming(ProgrammingOutcome outcome, std::uint8_t module);
  std::uint32_t recordCount(std::uint8_t module) const;
  // How long a re-sent frame settles on a bus that has answered fast; nothing: a tick per write.
  std::optional<std::chrono::microseconds> shortSettleTime() const;
  bool keptFrameIsOurs(const Link& link) const;
  void startSettleTimer();
  void stopSettleTimer();

  // DeviceControl.cpp
  void groupCommand(Command code);
  void moveCommand(Command code, std::string_view stepText, std::string_view decimalSeparator);
  bool refuseSelection(const ModuleSelection& target);
  void scanQuiet(Link& link);

  Link& m_link;
  CompiledProgram& m_comp;
  DeviceView* m_view;
  SequenceState m_sequence;
  std::array<std::uint8_t, kTxBufferSize> m_sentFrame{};  // the download's frame out
  std::size_t m_sentLength = 0;
  bool m_settleTimerRunning = false;
  std::uint32_t m_progressTotal = 0;  // records of the ticked modules at the download's start
  // What this connection has shown: the slowest answer to a frame written once, and whether an
  // earlier write of a frame that settled short was answered after all.
  std::optional<std::chrono::microseconds> m_slowestAnswer;
  bool m_lateAnswerSeen = false;
  bool m_scanning = false;
  std::array<std::uint8_t, kModuleCount> m_moduleFound{};
  bool m_scanReprobe = false;
  float m_step = 0.0f;
  MovingReports m_movingReports = MovingReports::AskAgain;
  std::string m_decimalSeparator = ".";
};

}  // namespace qx::link
