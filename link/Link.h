#pragma once

// The device link: the protocol engine over a converter Driver, with its receiver, re-sends and
// give-ups; frames, texts and the device commands sit beside it in this folder.
//
// The link owns no timers and no window: its owner polls while told to through LinkView, runs
// the supervision and quiet timers when told to and calls poll() / timeoutTick() /
// quietTimeout(); everything the user sees leaves through LinkView; answers go to an
// AnswerHandler.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "link/Driver.h"
#include "link/Frame.h"
#include "link/FrameReceiver.h"
#include "link/PreviewTexts.h"

namespace qx::link {

// What a status text is about; each shell decides where it shows it.
enum class StatusField { Message, LinkState, ScanResult };

inline constexpr int kSupervisionIntervalMs = 100;

// Answers carry no record index, so the next frame of a download waits until the receiver has
// heard nothing for the quiet window: long enough for the first byte of a repeat sent back to
// back (one character is 10 bit times) to arrive, and no shorter than the platform's timers can
// measure. A byte that arrives restarts the window; a frame begun in the receiver is waited for.
inline constexpr std::uint32_t kQuietBitTimes = 15;
inline constexpr std::uint32_t kBitsPerCharacter = 10;
inline constexpr std::chrono::microseconds kQuietWindowFloor{100};
// The rate the quiet window assumes when the converter keeps its own: the slowest the modules
// speak.
inline constexpr std::uint32_t kSlowestBaudRate = 9600;

// The tick on which a waiting command is given up (ticks 1..3 re-send).
inline constexpr std::uint8_t kGiveUpTick = 4;
// sendCommand asks for the device status up to this many times before it treats the link as lost.
inline constexpr int kStatusQueryAttempts = 10;
// Frame counters go back to 0 when they reach this value.
inline constexpr std::uint32_t kFrameCountWrap = 4294967290u;
inline constexpr std::uint8_t kLastModuleAddress = 15;

inline constexpr std::string_view kTextConnected = "Connected";
inline constexpr std::string_view kTextDisconnected = "Disconnected";
inline constexpr std::string_view kTextConnectionTerminated = "The connection was terminated";
inline constexpr std::string_view kTextNoUsbDevices = "USB devices not found";
inline constexpr std::string_view kTextTryingToConnect = "Trying to connect";
inline constexpr std::string_view kTextConnectionError = "Connection error";

inline constexpr std::string_view kConverterDescription = "UsbToRs485";
inline constexpr std::string_view kCableDescription = "USB <-> Serial Cable";

// Which converter to open, and at which baud rate.
enum class ConnectionType { Usb, Rs };
struct ConnectOptions {
  ConnectionType connectionType = ConnectionType::Usb;
  std::optional<std::uint32_t> baudRate = 9600;  // nothing: the converter keeps its rate
};

// The description connect() opens: "UsbToRs485" for Usb, the serial cable otherwise.
std::string_view converterDescription(ConnectionType type);
// The rates the modules speak, slowest first: 9600, 19200, 38400, 57600, 115200.
std::span<const std::uint32_t> supportedBaudRates();
bool isSupportedBaudRate(std::uint32_t baud);
// kQuietBitTimes at `baud`, at least kQuietWindowFloor.
std::chrono::microseconds quietWindow(std::uint32_t baud);
// The time `characters` take on the wire at `baud`, rounded up.
std::chrono::microseconds characterTime(std::uint32_t baud, std::uint32_t characters = 1);

// Scan flag of sendCommand: a scan request moves on to the next address when it is given up.
enum class ScanFlag : std::uint8_t { Off = 0, On = 1 };

// "Re-send data - " + tick, and the give-up text "Device " + address + " not corresponse".
std::string resendText(std::uint32_t tick);
std::string notRespondingText(std::uint32_t address);

// What the link shows: status texts, the lock of the connection settings, the transmission
// preview. Defaults do nothing; both preview boxes count as ticked.
class LinkDisplay {
 public:
  virtual ~LinkDisplay() = default;

  // A short status text: the last action's message, the link state or the scan result.
  virtual void showStatus(StatusField /*field*/, std::string_view /*text*/) {}
  // Whether the connection settings may be changed (not while the link is up).
  virtual void setConnectionSettingsEnabled(bool /*enabled*/) {}

  // Transmission preview: the frame counters, a line of the traffic pane (frame or note),
  // a line of the module message pane.
  virtual void setTxLabel(std::string_view /*text*/) {}
  virtual void setRxLabel(std::string_view /*text*/) {}
  virtual void appendPreviewLine(const PreviewLine& /*line*/) {}
  virtual void appendMessageLine(std::string_view /*text*/) {}

  // Whether written / received frames are listed, read at the moment a frame is listed.
  virtual bool isTxListed() const { return true; }
  virtual bool isRxListed() const { return true; }
};

// The link's owner: its timers and clock, and by default also what the link shows (see
// Link::setDisplay). Defaults do nothing.
class LinkView : public LinkDisplay {
 public:
  // Called only when the timer has to change state: a running timer must keep its phase.
  virtual void setPollTimerRunning(bool /*running*/) {}
  virtual void setSupervisionTimerRunning(bool /*running*/) {}
  // The quiet timer: one shot, ending `window` after the bytes the running poll read (from now
  // outside a poll); starting it again moves its end. The owner calls Link::quietTimeout() when
  // it ends.
  virtual void startQuietTimer(std::chrono::microseconds /*window*/) {}
  virtual void stopQuietTimer() {}
  // A frame can be complete `soonest` from now at the earliest: the answer to the frame just
  // written, or the rest of a frame begun. An owner that sleeps between polls may wake a little
  // before then, so as to see the frame as it ends rather than one wake-up later.
  virtual void expectFrameEnd(std::chrono::microseconds /*soonest*/) {}
  // The settle timer of the device commands (kSettleTimerIntervalMs); the owner calls
  // DeviceCommands::settleTick() on its ticks. Called only when the timer has to change state.
  virtual void setSettleTimerRunning(bool /*running*/) {}
  // The owner's monotonic time, by which the download sizes its waits to what the bus has
  // shown; nothing when the owner keeps no clock (every wait then takes its full length).
  virtual std::optional<std::chrono::microseconds> clock() const { return std::nullopt; }
};

// A valid received frame as the answer handlers see it; the spans point into the receive
// buffer and stay valid until the next byte is received.
struct ReceivedFrame {
  std::span<const std::uint8_t> bytes;  // preamble to checksum
  std::uint8_t address = 0;
  std::uint8_t code = 0;
  std::span<const std::uint8_t> payload;  // empty for frames shorter than 8 bytes
};

class Link;

// Answer handlers, run by handleFrame after it has ended the supervision. Defaults do nothing.
class AnswerHandler {
 public:
  virtual ~AnswerHandler() = default;

  virtual void onModulePresent(Link& /*link*/, const ReceivedFrame& /*frame*/) {}   // code 0
  virtual void onHeaderAccepted(Link& /*link*/, const ReceivedFrame& /*frame*/) {}  // code 1
  virtual void onRecordAccepted(Link& /*link*/, const ReceivedFrame& /*frame*/) {}  // code 2
  virtual void onMessage(Link& /*link*/, const ReceivedFrame& /*frame*/) {}         // code 6
  virtual void onAddressChanged(Link& /*link*/, const ReceivedFrame& /*frame*/) {}  // code 7
  virtual void onPositionReport(Link& /*link*/, const ReceivedFrame& /*frame*/) {}  // code 11

  // End of a scan, after address 15. Must stop the supervision (link.stopSupervision());
  // the default does only that.
  virtual void finishScan(Link& link);

  // Asked for a valid frame while a command is supervised, before the frame ends the wait:
  // true when the handler knows the frame does not answer the command, which then stays
  // supervised. The default lets every valid frame end the wait.
  virtual bool keepsSupervision(Link& /*link*/, const ReceivedFrame& /*frame*/) { return false; }
  // The receiver has heard nothing for the quiet window since awaitQuiet() (or since the last
  // byte after it): the answers of the frames out so far, repeats included, have been read.
  virtual void onReceiveQuiet(Link& /*link*/) {}
  // A supervised command other than a scan request went unanswered through its re-sends;
  // called after the give-up text is shown.
  virtual void onGiveUp(Link& /*link*/, std::uint8_t /*address*/) {}
  // A failed driver call took the link down (the converter vanished or broke during a poll, a
  // write or a status query); called after the loss is shown and the supervision stopped, as
  // neither a give-up nor a quiet window will follow. Not called for the Disconnect command.
  virtual void onLinkLost(Link& /*link*/) {}
  // disconnect() closed the link (the Disconnect command, or the owner closing): nothing sent
  // before can be answered any more. The supervision of a waiting command goes on.
  virtual void onDisconnected(Link& /*link*/) {}
};

// Link state and counters. connectionShown lives here rather than in the main window:
// only the link reads and writes it.
struct LinkState {
  DriverStatus status = kStatusOk;  // result of the last recorded driver call
  std::uint32_t deviceCount = 0;
  bool connected = false;
  bool connectionShown = false;  // the status bar shows the link as up
  std::uint32_t rxQueueLength = 0;
  std::uint32_t txQueueLength = 0;
  std::uint32_t eventStatus = 0;
  std::uint8_t rxByte = 0;
  std::uint32_t txFrameCount = 0;
  std::uint32_t rxFrameCount = 0;
};

struct SenderState {
  std::array<std::uint8_t, kTxBufferSize> txBuffer{};  // the kept frame
  std::uint32_t txLength = 0;
  std::uint8_t lastAddress = 0;
  ScanFlag scanFlag = ScanFlag::Off;
  std::uint8_t retryCount = 0;  // time-out ticks since the last command
};

class Link {
 public:
  // `driver` and `view` must outlive the link.
  Link(Driver& driver, LinkView& view);
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Handlers of answer codes 0, 1, 2, 6, 7, 11 and of the end of a scan; nullptr restores
  // the defaults.
  void setAnswerHandler(AnswerHandler* handler);
  // The driver the next connect opens; ignored while connected, so that the link closes the
  // driver it opened. `driver` must outlive its use.
  void setDriver(Driver& driver);

  // Opens and configures the converter; does nothing while connected. A connection begins with
  // an empty receiver and no command waiting for its answer.
  void connect(const ConnectOptions& options);
  // Stops polling and closes the converter; reports the loss once. The supervision timer keeps
  // running.
  void disconnect();
  // Turns `status` into the link state and its indicators.
  void checkStatus();
  // Writes one frame while connected, counts it and lists it; drops it while down.
  void writeFrame(std::span<const std::uint8_t> frame);
  // One poll (a notification that bytes arrived, or a timer tick): status query, then every
  // waiting byte to receiveByte.
  void poll();
  // Asks for onReceiveQuiet once the receiver has been quiet for the quiet window, counted from
  // now and from every byte received meanwhile; after a `hold`, when one is given, counted from
  // the hold's end.
  void awaitQuiet(std::chrono::microseconds hold = {});
  // The quiet timer ended: reads what arrived meanwhile, and reports quiet when nothing had.
  void quietTimeout();

  // Composes, keeps, writes and (unless to the group address) supervises one command.
  // A payload longer than 59 bytes is refused: nothing is sent.
  void sendCommand(std::span<const std::uint8_t> payload, std::uint8_t code, std::uint8_t address,
                   ScanFlag scanFlag);
  // Feeds one received byte to the frame receiver.
  void receiveByte(std::uint8_t byte);
  // Acts on the valid frame held in the receive buffer.
  void handleFrame();
  // One supervision timer tick: re-send on ticks 1..3, give up (or move the scan on) at tick 4.
  void timeoutTick();

  // A scan request to `address`.
  void scanNext(std::uint8_t address);
  // The next scan address after lastAddress, or finishScan after address 15.
  void advanceScan();
  void stopSupervision();

  // The connect and disconnect commands of the main window, with their panel 0 texts.
  void connectCommand(const ConnectOptions& options);
  void disconnectCommand();

  // Starts the frame counters from given values (a resumed session, tests near the wrap).
  void setFrameCounts(std::uint32_t txFrameCount, std::uint32_t rxFrameCount);

  const LinkState& state() const { return m_state; }
  const FrameReceiver& receiver() const { return m_receiver; }
  const SenderState& sender() const { return m_sender; }
  bool isConnected() const { return m_state.connected; }
  // The supervision timer is running: a command waits for its answer.
  bool isSupervising() const { return m_supervisionTimerRunning; }
  bool isPolling() const { return m_pollTimerRunning; }
  bool isAwaitingQuiet() const { return m_awaitingQuiet; }
  // The quiet window at the rate of the last connect.
  std::chrono::microseconds quietWindow() const { return m_quietWindow; }
  std::span<const std::uint8_t> keptFrame() const;
  // The frame in the receive buffer, as handleFrame hands it on.
  ReceivedFrame currentFrame() const;
  LinkView& view() { return m_view; }
  // Where what the link shows goes; nullptr: to the view. `display` must outlive its use.
  void setDisplay(LinkDisplay* display) { m_display = display ? display : &m_view; }
  LinkDisplay& display() { return *m_display; }

 private:
  // Stops polling and closes the converter, without a word to the view.
  void closeDevice();
  void showLinkLost();
  std::uint32_t readWaiting();
  void startQuietTimer(std::chrono::microseconds window);
  void stopQuietWait();
  // Tells the view when the answer to the kept frame can be complete.
  void expectAnswer();
  void startPollTimer();
  void stopPollTimer();
  void startSupervisionTimer();
  void frameReceived();

  Driver* m_driver;
  LinkView& m_view;
  LinkDisplay* m_display = &m_view;
  AnswerHandler m_defaultAnswers;
  AnswerHandler* m_answers = &m_defaultAnswers;
  LinkState m_state;
  FrameReceiver m_receiver;
  SenderState m_sender;
  bool m_pollTimerRunning = false;
  bool m_supervisionTimerRunning = false;
  std::uint32_t m_baudRate = kSlowestBaudRate;
  std::chrono::microseconds m_quietWindow = qx::link::quietWindow(kSlowestBaudRate);
  bool m_awaitingQuiet = false;
  bool m_quietHeld = false;  // the wait is in its hold, which bytes do not restart
  bool m_quietTimerRunning = false;
  bool m_quietExtended = false;  // the window ended inside a frame: its rest is being waited for
};

}  // namespace qx::link
