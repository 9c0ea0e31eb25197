// EventLoopLink over qx simulate: the link's timers on the Qt loop and what it shows.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QObject>
#include <QVariant>
#include <cstdint>
#include <string>
#include <vector>

#include "Simulation.h"
#include "link/Link.h"
#include "link/PreviewTexts.h"
#include "serial/EventLoopLink.h"

namespace qx::serial::testing {
namespace {

using link::Link;
using link::PreviewLine;

// Answers and give-ups as the handler sees them.
class AnswerLog : public link::AnswerHandler {
 public:
  void onModulePresent(Link&, const link::ReceivedFrame& frame) override {
    answers.emplace_back(frame.address, frame.code);
  }
  void onGiveUp(Link&, std::uint8_t address) override { givenUp.push_back(address); }

  std::vector<std::pair<std::uint8_t, std::uint8_t>> answers;  // address, code
  std::vector<std::uint8_t> givenUp;
};

constexpr std::uint8_t kPresentModule = 3;
constexpr std::uint8_t kAbsentModule = 5;
const link::ConnectOptions kOptions{link::ConnectionType::Usb, 115200};
const auto kScanRequest = static_cast<std::uint8_t>(link::Command::ScanRequest);

PreviewLine written(std::uint8_t address) {
  return link::frameLine(link::FrameDirection::Written, frame(address, kScanRequest));
}
PreviewLine received(std::uint8_t address) {
  return link::frameLine(link::FrameDirection::Received,
                         frame(address, static_cast<std::uint8_t>(link::Answer::ModulePresent)));
}

// A host connected by explicit path to a simulator with module 3 only.
class EventLoopLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_simulation.isReady());
    m_host.setDevicePath(m_simulation.linkPath());
    m_host.setAnswerHandler(&m_handler);
    ASSERT_TRUE(m_host.connectLink(kOptions));
  }

  void sendScanRequest(std::uint8_t address) {
    m_host.link().sendCommand({}, kScanRequest, address, link::ScanFlag::Off);
  }
  bool stopSimulation() { return m_simulation.stop(SIGTERM); }

  Simulation m_simulation{{"--modules", "3"}};
  AnswerLog m_handler;
  EventLoopLink m_host;
  HostLog m_log{m_host};
};

TEST_F(EventLoopLinkTest, ConnectsByPathAndHandsTheAnswerToTheHandler) {
  EXPECT_EQ(m_log.last(link::StatusField::LinkState), "Connected");
  EXPECT_EQ(m_log.last(link::StatusField::Message), "Trying to connect");
  ASSERT_FALSE(m_log.connectionBox.empty());
  EXPECT_FALSE(m_log.connectionBox.back());
  EXPECT_TRUE(m_host.link().isPolling());

  sendScanRequest(kPresentModule);
  runUntil([&] { return !m_handler.answers.empty() && m_log.previewLines.size() >= 2; },
           kEventLimit);

  using Answer = std::pair<std::uint8_t, std::uint8_t>;
  EXPECT_EQ(m_handler.answers, (std::vector<Answer>{{kPresentModule, 0}}));
  EXPECT_EQ(m_log.txLabels, std::vector<std::string>{"TX frames:  1"});
  EXPECT_EQ(m_log.rxLabels, std::vector<std::string>{"RX frames: 1"});
  const std::vector<PreviewLine> expected{written(kPresentModule), received(kPresentModule)};
  EXPECT_EQ(m_log.previewLines, expected);
  EXPECT_FALSE(m_host.link().isSupervising());
  EXPECT_TRUE(m_handler.givenUp.empty());
}

TEST_F(EventLoopLinkTest, DriverNotificationPollsWithoutWaitingForTheTimer) {
  sendScanRequest(kPresentModule);
  // No event loop runs, so the poll timer cannot tick: only the notification can pick the answer
  // up.
  QElapsedTimer clock;
  clock.start();
  while (m_handler.answers.empty() && clock.elapsed() < kEventLimit.count()) {
    emit m_host.driver().attention();
    if (m_handler.answers.empty()) ::usleep(1000);
  }
  using Answer = std::pair<std::uint8_t, std::uint8_t>;
  EXPECT_EQ(m_handler.answers, (std::vector<Answer>{{kPresentModule, 0}}));
  EXPECT_FALSE(m_host.link().isSupervising());
}

TEST_F(EventLoopLinkTest, PreviewListsOnlyTheTickedDirections) {
  struct Row {
    bool txListed;
    bool rxListed;
  };
  const Row rows[] = {{false, true}, {true, false}, {false, false}, {true, true}};
  std::size_t answered = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "tx " << row.txListed << " rx " << row.rxListed);
    // Asked of the display at each frame, as a window reads its check boxes.
    m_log.txListed = row.txListed;
    m_log.rxListed = row.rxListed;
    m_log.previewLines.clear();

    sendScanRequest(kPresentModule);
    // Not a re-send of a host too busy to read the answer within a tick: what is looked at here
    // is the listing of one frame each way.
    m_host.link().stopSupervision();
    runUntil([&] { return m_handler.answers.size() > answered; }, kEventLimit);
    ASSERT_EQ(m_handler.answers.size(), answered + 1);
    ++answered;

    std::vector<PreviewLine> expected;
    if (row.txListed) expected.push_back(written(kPresentModule));
    if (row.rxListed) expected.push_back(received(kPresentModule));
    EXPECT_EQ(m_log.previewLines, expected);
    // The counters move whatever is listed.
    EXPECT_EQ(m_log.txLabels.back(), "TX frames:  " + std::to_string(answered));
    EXPECT_EQ(m_log.rxLabels.back(), "RX frames: " + std::to_string(answered));
  }
}

TEST_F(EventLoopLinkTest, ResendsThreeTimesToAnAbsentModuleThenGivesUp) {
  const std::size_t shownBefore = m_log.texts(link::StatusField::Message).size();
  sendScanRequest(kAbsentModule);
  runUntil([&] { return !m_handler.givenUp.empty(); }, kEventLimit);
  // Room for a fourth re-send or a second give-up, were the timer still running.
  runUntil([] { return false; }, Milliseconds(300));

  std::vector<std::string> shown = m_log.texts(link::StatusField::Message);
  shown.erase(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(shownBefore));
  EXPECT_EQ(shown, (std::vector<std::string>{"Re-send data - 1", "Re-send data - 2",
                                             "Re-send data - 3", "Device 5 not corresponse"}));
  EXPECT_EQ(m_handler.givenUp, std::vector<std::uint8_t>{kAbsentModule});
  EXPECT_TRUE(m_handler.answers.empty());

  const PreviewLine request = written(kAbsentModule);
  EXPECT_EQ(m_log.previewLines, (std::vector<PreviewLine>{
                                    request, link::noteLine("Timeout: send data to  - 1"), request,
                                    link::noteLine("Timeout: send data to  - 2"), request,
                                    link::noteLine("Timeout: send data to  - 3"), request}));
  EXPECT_EQ(m_host.link().state().txFrameCount, 4u);
  EXPECT_FALSE(m_host.link().isSupervising());
  EXPECT_TRUE(m_host.link().isConnected());
}

TEST_F(EventLoopLinkTest, LinkGoesDownOnceWhenTheSimulatorEnds) {
  sendScanRequest(kPresentModule);
  runUntil([&] { return !m_handler.answers.empty(); }, kEventLimit);
  ASSERT_EQ(m_handler.answers.size(), 1u);

  ASSERT_TRUE(stopSimulation());
  runUntil([&] { return !m_host.link().isConnected(); }, kEventLimit);
  EXPECT_FALSE(m_host.link().isConnected());
  EXPECT_FALSE(m_host.link().isPolling());
  // Let any further poll or notification happen: the texts must not come again.
  runUntil([] { return false; }, Milliseconds(200));
  EXPECT_EQ(m_log.count(link::StatusField::Message, "The connection was terminated"), 1);
  EXPECT_EQ(m_log.count(link::StatusField::LinkState, "Disconnected"), 1);
  EXPECT_EQ(m_log.last(link::StatusField::LinkState), "Disconnected");
  ASSERT_FALSE(m_log.connectionBox.empty());
  EXPECT_TRUE(m_log.connectionBox.back());
}

}  // namespace
}  // namespace qx::serial::testing
