#pragma once

// A bus held in memory for the device commands: answers are queued bytes, the poll and the
// timers are ticked by hand, and the views record what the user would see.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "LinkFixture.h"
#include "compiler/Model.h"
#include "link/DeviceCommands.h"
#include "link/Driver.h"
#include "link/Frame.h"
#include "link/Link.h"

namespace qx::link::device_test {

using Bytes = std::vector<std::uint8_t>;

// A converter that is always there: serves queued bytes and keeps what was written.
using BusDriver = test::ScriptedDriver;

class LinkRecorder : public LinkView {
 public:
  std::map<StatusField, std::string> panel;
  bool supervisionTimer = false;
  bool quietTimer = false;
  bool settleTimer = false;
  std::vector<std::chrono::microseconds> quietStarts;  // the window of every (re)start
  std::vector<std::chrono::microseconds> frameEnds;    // every announced soonest frame end
  std::vector<std::string> messages;
  // The owner's clock as the test moves it; nothing: the owner keeps none.
  std::optional<std::chrono::microseconds> time;

  void showStatus(StatusField field, std::string_view text) override {
    panel[field] = std::string(text);
  }
  void setSupervisionTimerRunning(bool running) override { supervisionTimer = running; }
  void startQuietTimer(std::chrono::microseconds window) override {
    quietTimer = true;
    quietStarts.push_back(window);
  }
  void stopQuietTimer() override { quietTimer = false; }
  void setSettleTimerRunning(bool running) override { settleTimer = running; }
  void expectFrameEnd(std::chrono::microseconds soonest) override { frameEnds.push_back(soonest); }
  void appendMessageLine(std::string_view text) override { messages.emplace_back(text); }
  std::optional<std::chrono::microseconds> clock() const override { return time; }
};

struct MessageBox {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::Warning;
  bool operator==(const MessageBox&) const = default;
};

struct Outcome {
  ProgrammingOutcome outcome = ProgrammingOutcome::Success;
  std::uint8_t module = 0;
  bool operator==(const Outcome&) const = default;
};

class DeviceRecorder : public DeviceView {
 public:
  std::array<bool, kModuleCount> selected{};
  std::vector<std::string> report;
  std::vector<std::string> reportLog;  // "+ line" appended, "= line" replaced the last
  std::map<StatusField, std::string> panel;
  std::vector<MessageBox> boxes;
  std::string positionCaption = "unset";
  bool stepInvalid = false;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;  // every (done, total)
  std::vector<Outcome> outcomes;
  std::vector<ScanOutcome> scanOutcomes;
  std::vector<std::pair<std::uint8_t, float>> seriesFinished;
  // Every position report: "4 2.5 more" or "4 -50 last".
  std::vector<std::string> positionReports;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> addressChanges;

  bool isModuleSelected(int module) const override {
    return selected.at(static_cast<std::size_t>(module));
  }
  void setModuleSelected(int module, bool value) override {
    selected.at(static_cast<std::size_t>(module)) = value;
  }
  void clearReport() override { report.clear(); }
  void appendReportLine(std::string_view text) override {
    report.emplace_back(text);
    reportLog.push_back("+ " + std::string(text));
  }
  void replaceLastReportLine(std::string_view text) override {
    ASSERT_FALSE(report.empty()) << "replaced a line of an empty report";
    report.back() = std::string(text);
    reportLog.push_back("= " + std::string(text));
  }
  void showStatus(StatusField field, std::string_view text) override {
    panel[field] = std::string(text);
  }
  void showMessageBox(std::string_view text, std::string_view caption, MessageIcon icon) override {
    boxes.push_back({std::string(text), std::string(caption), icon});
  }
  void setPositionCaption(std::string_view text) override { positionCaption = std::string(text); }
  void setStepInvalid(bool invalid) override { stepInvalid = invalid; }
  void showProgress(std::uint32_t done, std::uint32_t total) override {
    progress.emplace_back(done, total);
  }
  void programmingFinished(ProgrammingOutcome outcome, std::uint8_t module) override {
    outcomes.push_back({outcome, module});
  }
  void scanFinished(ScanOutcome outcome, const std::array<std::uint8_t, kModuleCount>&) override {
    scanOutcomes.push_back(outcome);
  }
  void positionReported(std::uint8_t address, float position, PositionReportKind kind) override {
    std::ostringstream line;
    line << int{address} << ' ' << position << ' '
         << (kind == PositionReportKind::Last ? "last" : "more");
    positionReports.push_back(line.str());
  }
  void positionSeriesFinished(std::uint8_t address, float position) override {
    seriesFinished.emplace_back(address, position);
  }
  void addressChanged(std::uint8_t oldAddress, std::uint8_t newAddress) override {
    addressChanges.emplace_back(oldAddress, newAddress);
  }
};

using test::concat;
using test::frame;

class DeviceTest : public ::testing::Test {
 protected:
  BusDriver driver;
  LinkRecorder linkView;
  DeviceRecorder view;
  CompiledProgram comp;
  Link link{driver, linkView};
  DeviceCommands commands{link, comp, view};

  DeviceTest() { link.setAnswerHandler(&commands); }

  void connectLink() {
    link.connect({});
    ASSERT_TRUE(link.isConnected());
  }
  void select(const std::vector<int>& modules) {
    view.selected.fill(false);
    for (int module : modules) view.selected.at(static_cast<std::size_t>(module)) = true;
  }
  // One poll, as a notification of the port would run it.
  void poll() { link.poll(); }
  // Bytes arrive and the port's notification polls them.
  void arrive(const Bytes& bytes) {
    driver.queue(bytes);
    poll();
  }
  void answer(std::uint8_t address, std::uint8_t code, const Bytes& payload = {}) {
    arrive(frame(address, code, payload));
  }
  // The owner ticks a timer only while it runs.
  void timeoutTick() {
    ASSERT_TRUE(linkView.supervisionTimer) << "ticked a stopped supervision timer";
    link.timeoutTick();
  }
  void settleTick() {
    ASSERT_TRUE(linkView.settleTimer) << "ticked a stopped settle timer";
    commands.settleTick();
  }
  // The quiet timer ends, if it runs: nothing more arrived within the window.
  void quiet() {
    if (!linkView.quietTimer) return;
    linkView.quietTimer = false;
    link.quietTimeout();
  }
  // Everything written since the last call.
  std::vector<Bytes> takeWritten() {
    std::vector<Bytes> frames;
    frames.swap(driver.written);
    return frames;
  }
};

}  // namespace qx::link::device_test
