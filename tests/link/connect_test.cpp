// connect, the status rules, disconnect and the poll, against a scripted converter.

#include "tests/link/LinkFixture.h"

namespace qx::link::test {
namespace {

using Calls = std::vector<std::string>;

// What connect asks of the driver after open and baud, in this order; purge comes last and its
// result decides whether the link stays up.
const Calls kConfigureTail = {"data 8 0 0", "flow 0 0 0", "purge 3"};

// Builds the full call list of a connect in which everything succeeds. With 2 devices, UsbToRs485
// and 9600 it gives count, detail 0, detail 1, open UsbToRs485, baud 9600 and the three tail
// calls; with no baud the baud entry is left out.
Calls connectCalls(std::uint32_t devices, const std::string& description,
                   std::optional<std::uint32_t> baud) {
  Calls calls = {"count"};
  for (std::uint32_t i = 0; i < devices; ++i) calls.push_back("detail " + std::to_string(i));
  calls.push_back("open " + description);
  if (baud) calls.push_back("baud " + std::to_string(*baud));
  calls.insert(calls.end(), kConfigureTail.begin(), kConfigureTail.end());
  return calls;
}

TEST_F(LinkTest, ConnectCommandBringsTheLinkUp) {
  driver.devices = 2;
  link.connectCommand({ConnectionType::Usb, 9600});
  EXPECT_EQ(driver.calls, connectCalls(2, "UsbToRs485", 9600));
  EXPECT_TRUE(link.isConnected());
  EXPECT_TRUE(link.state().connectionShown);
  EXPECT_TRUE(link.isPolling());
  EXPECT_EQ(view.timerLog, Calls{"usb on"});
  EXPECT_FALSE(view.boxEnabled);
  // Success writes only the link state, so the text of the attempt is still in the message field
  // afterwards.
  EXPECT_EQ(view.panel[StatusField::Message], "Trying to connect");
  EXPECT_EQ(view.panel[StatusField::LinkState], "Connected");
  EXPECT_EQ(link.state().deviceCount, 2u);
}

TEST_F(LinkTest, ConnectOptionsChooseDescriptionAndBaud) {
  EXPECT_EQ(std::vector<std::uint32_t>(supportedBaudRates().begin(), supportedBaudRates().end()),
            (std::vector<std::uint32_t>{9600, 19200, 38400, 57600, 115200}));
  struct Case {
    ConnectOptions options;
    std::string description;
    std::optional<std::uint32_t> baud;
  };
  // The last case has no baud at all, which skips setBaudRate; that differs from default options,
  // which ask for 9600.
  const std::vector<Case> cases = {
      {{ConnectionType::Usb, 9600}, "UsbToRs485", 9600},
      {{ConnectionType::Usb, 19200}, "UsbToRs485", 19200},
      {{ConnectionType::Rs, 38400}, "USB <-> Serial Cable", 38400},
      {{ConnectionType::Usb, 57600}, "UsbToRs485", 57600},
      {{ConnectionType::Rs, 115200}, "USB <-> Serial Cable", 115200},
      {{ConnectionType::Usb, std::nullopt}, "UsbToRs485", std::nullopt},
  };
  for (const Case& c : cases) {
    // A new link for each case, because connect does nothing on one that is already up.
    ScriptedDriver freshDriver;
    RecordingView freshView;
    Link fresh(freshDriver, freshView);
    fresh.connect(c.options);
    EXPECT_EQ(freshDriver.calls, connectCalls(1, c.description, c.baud))
        << "baud " << c.options.baudRate.value_or(0);
    EXPECT_TRUE(fresh.isConnected());
  }
}

TEST_F(LinkTest, NoDeviceLeavesTheLinkDown) {
  driver.devices = 0;
  link.connect({});
  // Nothing was opened, so the failed attempt ends after the count without a close.
  EXPECT_EQ(driver.calls, Calls{"count"});
  EXPECT_FALSE(link.isConnected());
  EXPECT_FALSE(link.isPolling());
  EXPECT_TRUE(view.boxEnabled);
  EXPECT_EQ(view.panel[StatusField::Message], "The connection was terminated");
  EXPECT_EQ(view.panel[StatusField::LinkState], "Disconnected");
  EXPECT_EQ(link.state().status, kStatusDeviceNotFound);

  // The same failure through connectCommand leaves its own text in the message field, so that
  // field does not tell that the attempt failed.
  link.connectCommand({});
  EXPECT_EQ(view.panel[StatusField::Message], "Trying to connect");
  EXPECT_FALSE(link.isConnected());
}

TEST_F(LinkTest, FailingDetailQueryIsReportedAndTheRestStillRuns) {
  driver.devices = 3;
  // The failure at index 1 stops the enumeration, so detail 2 is never asked, yet open and the
  // configuration still follow.
  driver.detailResults = {kStatusOk, kStatusIoError, kStatusOk};
  link.connect({});
  EXPECT_EQ(driver.calls, (Calls{"count", "detail 0", "detail 1", "open UsbToRs485", "baud 9600",
                                 "data 8 0 0", "flow 0 0 0", "purge 3"}));
  // This text survives because the later success does not write the message field.
  EXPECT_EQ(view.panel[StatusField::Message], "USB devices not found");
  EXPECT_TRUE(link.isConnected());
}

// A failed open or baud is overwritten by later results, so the link still comes up when purge
// returns OK. A failed purge takes it down, whether the code is an I/O error or not found.
TEST_F(LinkTest, OnlyThePurgeResultDecides) {
  struct Case {
    std::string name;
    DriverStatus open, baud, purge;
    bool up;
  };
  const std::vector<Case> cases = {
      {"AllGood", kStatusOk, kStatusOk, kStatusOk, true},
      {"OpenFailedButOverwritten", kStatusDeviceNotFound, kStatusOk, kStatusOk, true},
      {"BaudFailedButOverwritten", kStatusOk, kStatusIoError, kStatusOk, true},
      {"PurgeFailed", kStatusOk, kStatusOk, kStatusIoError, false},
      {"PurgeNotFound", kStatusOk, kStatusOk, kStatusDeviceNotFound, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDriver d;
    RecordingView v;
    Link l(d, v);
    d.openResult = c.open;
    d.baudResult = c.baud;
    d.purgeResult = c.purge;
    l.connect({});
    EXPECT_EQ(l.isConnected(), c.up);
    EXPECT_EQ(l.isPolling(), c.up);
    EXPECT_EQ(v.boxEnabled, !c.up);
    EXPECT_EQ(v.panel[StatusField::LinkState], c.up ? "Connected" : "Disconnected");
    if (!c.up) {
      // Marked up after the enumeration, then taken down again and closed.
      EXPECT_EQ(v.timerLog, (Calls{"usb on", "usb off"}));
      EXPECT_EQ(d.calls.back(), "close");
      EXPECT_EQ(v.panel[StatusField::Message], "The connection was terminated");
      EXPECT_EQ(v.countStatus(StatusField::LinkState, "Disconnected"), 1);
    }
  }
}

TEST_F(LinkTest, ConnectWhileConnectedDoesNothing) {
  connectLink();
  link.connect({ConnectionType::Rs, 115200});
  link.connectCommand({ConnectionType::Rs, 115200});
  EXPECT_TRUE(driver.calls.empty());
  // Zero calls also means that connectCommand shows no "Trying to connect" on a link that is up.
  EXPECT_EQ(view.viewCalls, 0);
}

// Another driver is taken at the next connect: the link closes the one it opened first.
TEST_F(LinkTest, AnotherDriverServesFromTheNextConnect) {
  ScriptedDriver other;
  connectLink();
  // Set while the link is up, this must not redirect the open connection: the close below still
  // goes to the first driver.
  link.setDriver(other);
  link.disconnectCommand();
  EXPECT_EQ(driver.calls, Calls{"close"});
  EXPECT_TRUE(other.calls.empty());

  link.setDriver(other);
  link.connectCommand({ConnectionType::Rs, 115200});
  EXPECT_TRUE(link.isConnected());
  EXPECT_EQ(other.calls, connectCalls(1, "USB <-> Serial Cable", 115200));
  EXPECT_EQ(driver.calls, Calls{"close"});
}

TEST_F(LinkTest, DisconnectWhileUp) {
  connectLink();
  // Starts supervision, so the test can show that disconnecting leaves it running; a lost link
  // stops it instead.
  link.sendCommand({}, 10, 1, ScanFlag::Off);
  view.clear();
  link.disconnectCommand();
  EXPECT_EQ(driver.calls, Calls{"close"});
  EXPECT_FALSE(link.isConnected());
  EXPECT_FALSE(link.isPolling());
  EXPECT_TRUE(link.isSupervising()) << "The supervision timer keeps running";
  EXPECT_EQ(view.timerLog, Calls{"usb off"});
  EXPECT_TRUE(view.boxEnabled);
  EXPECT_EQ(view.panel[StatusField::Message], "The connection was terminated");
  EXPECT_EQ(view.panel[StatusField::LinkState], "Disconnected");
  EXPECT_EQ(view.countStatus(StatusField::LinkState, "Disconnected"), 1);
}

// A frame cut off and a command left waiting belong to the connection that ended.
TEST_F(LinkTest, ConnectStartsWithAnEmptyReceiverAndNothingAwaited) {
  connectLink();
  link.sendCommand({}, 10, 1, ScanFlag::Off);
  // Five bytes of a frame whose length byte says eight, which leaves the receiver in the middle of
  // it. Without the reset in connect, the three 0xFF bytes that open the next frame could be taken
  // as the end of this one.
  feed({0xFF, 0xFF, 0xFF, 0x01, 0x08});
  link.disconnectCommand();
  ASSERT_TRUE(link.isSupervising());
  link.connect({});
  ASSERT_TRUE(link.isConnected());
  EXPECT_EQ(link.receiver().position(), 0u);
  EXPECT_FALSE(link.isSupervising());
  EXPECT_FALSE(view.supervisionTimer);
  // The first whole frame of the new connection is taken as it is.
  feed({0xFF, 0xFF, 0xFF, 0x02, 0x08, 0x00, 0x03, 0x07});
  EXPECT_EQ(link.state().rxFrameCount, 1u);
}

TEST_F(LinkTest, DisconnectWhileDown) {
  link.disconnectCommand();
  EXPECT_TRUE(driver.calls.empty());
  // The comparison covers the whole log: only the message appears, with no link state entry,
  // because the link was not up.
  EXPECT_EQ(view.statusLog, (std::vector<std::pair<StatusField, std::string>>{
                                {StatusField::Message, "The connection was terminated"}}));
}

TEST_F(LinkTest, PollFeedsExactlyTheWaitingBytesInOrder) {
  connectLink();
  const Bytes a = frame(1, 1);
  const Bytes b = frame(2, 2);
  driver.queue(concat({a, b}));
  link.poll();
  // readByte fails on an empty queue, so poll has to read just as many bytes as getStatus
  // reported.
  EXPECT_TRUE(driver.incoming.empty());
  ASSERT_EQ(answers.handled.size(), 2u);
  EXPECT_EQ(answers.handled[0].second, a);
  EXPECT_EQ(answers.handled[1].second, b);
  // The state keeps the count from the status query, 8 + 8 = 16, although the queue is empty by
  // now.
  EXPECT_EQ(link.state().rxQueueLength, a.size() + b.size());
}

TEST_F(LinkTest, HealthyPollsLeavePanelZeroAlone) {
  connectLink();
  for (int i = 0; i < 3; ++i) link.poll();
  EXPECT_EQ(view.countStatus(StatusField::Message, "The connection was terminated"), 0);
  for (const auto& entry : view.statusLog)
    EXPECT_EQ(entry, (std::pair<StatusField, std::string>{StatusField::LinkState, "Connected"}));
  EXPECT_FALSE(view.boxEnabled);
}

TEST_F(LinkTest, UnpluggedConverterIsReportedOnce) {
  connectLink();
  link.sendCommand({}, 10, 3, ScanFlag::Off);
  // Queued bytes make sure the failing status, not an empty queue, is what keeps poll from
  // reading.
  driver.queue(frame(3, 9));
  view.clear();
  driver.calls.clear();
  driver.statusResult = kStatusIoError;

  link.poll();
  EXPECT_FALSE(link.isConnected());
  EXPECT_FALSE(link.isPolling());
  EXPECT_FALSE(link.isSupervising());
  EXPECT_TRUE(view.boxEnabled);
  EXPECT_EQ(driver.calls, Calls{"close"});
  EXPECT_EQ(driver.incoming.size(), frame(3, 9).size()) << "nothing is read from a lost link";
  // Both timers share one log, so this also fixes the order: supervision stops before polling.
  EXPECT_EQ(view.timerLog, (Calls{"timeout off", "usb off"}));

  // Whatever else happens afterwards, the loss is shown once.
  link.poll();
  // On a link that is down writeFrame sends nothing, and disconnect shows nothing, unlike
  // disconnectCommand.
  link.writeFrame(frame(3, 10));
  link.disconnect();
  EXPECT_EQ(view.countStatus(StatusField::Message, "The connection was terminated"), 1);
  EXPECT_EQ(view.countStatus(StatusField::LinkState, "Disconnected"), 1);
  EXPECT_TRUE(driver.written.size() == 1u);
}

TEST_F(LinkTest, PollStopsReadingWhenAHandlerLosesTheLink) {
  struct Sending : RecordingAnswers {
    // Sends from inside the handler; with writeResult failing, that takes the link down while poll
    // is still on the stack.
    void onHeaderAccepted(Link& l, const ReceivedFrame& f) override {
      RecordingAnswers::onHeaderAccepted(l, f);
      l.sendCommand({}, 2, 1, ScanFlag::Off);
    }
  } sending;
  link.setAnswerHandler(&sending);
  connectLink();
  driver.writeResult = kStatusIoError;
  driver.queue(concat({frame(1, 1), frame(1, 1)}));
  link.poll();
  EXPECT_EQ(sending.handled.size(), 1u);
  // The first frame was read and handled, and the second, eight bytes, is still queued.
  EXPECT_EQ(driver.incoming.size(), frame(1, 1).size());
  EXPECT_FALSE(link.isConnected());
}

// Each rule of checkStatus, on a status left by a real driver call.
TEST(checkStatus, Rules) {
  // Each value leaves a different pair of link state and stored status: down with not found, down
  // with OK, down with an I/O error, or up.
  enum class Before { NoDevice, UpThenDisconnected, PurgeFailed, Up };
  struct Case {
    std::string name;
    Before before;
    DriverStatus pollStatus;  // what the poll sees when the link is up
    bool connectedAfter;
    std::vector<std::pair<StatusField, std::string>> shown;
  };
  using Shown = std::vector<std::pair<StatusField, std::string>>;
  const Shown lost = {{StatusField::Message, "The connection was terminated"},
                      {StatusField::LinkState, "Disconnected"}};
  // OK on a link that is down brings it up again, and Connected is shown twice on the way; a
  // failure other than not found leaves a link that is down untouched and shows nothing.
  const std::vector<Case> cases = {
      {"NotFoundWhileDown", Before::NoDevice, kStatusOk, false, lost},
      {"OkWhileDown",
       Before::UpThenDisconnected,
       kStatusOk,
       true,
       {{StatusField::LinkState, "Connected"}, {StatusField::LinkState, "Connected"}}},
      {"OtherFailureWhileDownChangesNothing", Before::PurgeFailed, kStatusOk, false, {}},
      {"FailureWhileUp", Before::Up, kStatusIoError, false, lost},
      {"NotFoundWhileUp", Before::Up, kStatusDeviceNotFound, false, lost},
      {"OkWhileUp", Before::Up, kStatusOk, true, {{StatusField::LinkState, "Connected"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDriver d;
    RecordingView v;
    Link l(d, v);
    d.devices = c.before == Before::NoDevice ? 0 : 1;
    if (c.before == Before::PurgeFailed) d.purgeResult = kStatusIoError;
    l.connect({});
    if (c.before == Before::UpThenDisconnected) l.disconnect();
    v.clear();
    if (c.before == Before::Up) {
      d.statusResult = c.pollStatus;
      l.poll();
    } else {
      // Called directly on a link that is down, so the status left by connect or disconnect is
      // what gets judged.
      l.checkStatus();
    }
    EXPECT_EQ(l.isConnected(), c.connectedAfter);
    EXPECT_EQ(l.isPolling(), c.connectedAfter);
    EXPECT_EQ(v.statusLog, c.shown);
  }
}

}  // namespace
}  // namespace qx::link::test
