/*
 * Lets a Link run with no hardware and no window, with both ends held in plain members a test can
 * set and read. Bytes queued in the driver are counted by getStatus and handed out by readByte
 * when the link polls; the frames they form reach the answer handler, and what the link shows goes
 * into the view. LinkTest owns the parts and wires them together but leaves the link down: a test
 * calls connectLink before it relies on polling, and that call also clears the records of
 * connecting.
 */
#pragma once

// A scripted in-memory converter and a view that records what the user would see.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "link/Driver.h"
#include "link/Frame.h"
#include "link/Link.h"
#include "link/PreviewTexts.h"

namespace qx::link::test {

using Bytes = std::vector<std::uint8_t>;

// Records every call; serves queued bytes; returns the result codes the test chose.
class ScriptedDriver : public Driver {
 public:
  std::uint32_t devices = 1;
  std::vector<DriverStatus> detailResults;  // by index; missing entries succeed
  DriverStatus openResult = kStatusOk;
  DriverStatus baudResult = kStatusOk;
  DriverStatus dataResult = kStatusOk;
  DriverStatus flowResult = kStatusOk;
  DriverStatus purgeResult = kStatusOk;
  DriverStatus writeResult = kStatusOk;
  // Lets a test script a few queries one by one; when it is empty, each query returns
  // statusResult, which stays until the test changes it.
  std::deque<DriverStatus> statusResults;  // served first, then statusResult
  DriverStatus statusResult = kStatusOk;

  std::deque<std::uint8_t> incoming;
  // Write, readByte and getStatus are left out, so polling and sending do not disturb comparisons
  // of the connect and close sequence.
  std::vector<std::string> calls;
  std::vector<Bytes> written;
  int getStatusCalls = 0;

  void queue(const Bytes& bytes) { incoming.insert(incoming.end(), bytes.begin(), bytes.end()); }

  std::uint32_t deviceCount() override {
    calls.push_back("count");
    return devices;
  }
  DriverStatus deviceDetail(std::uint32_t index) override {
    calls.push_back("detail " + std::to_string(index));
    return index < detailResults.size() ? detailResults[index] : kStatusOk;
  }
  DriverStatus openByDescription(std::string_view description) override {
    calls.push_back("open " + std::string(description));
    return openResult;
  }
  DriverStatus setBaudRate(std::uint32_t baud) override {
    calls.push_back("baud " + std::to_string(baud));
    return baudResult;
  }
  DriverStatus setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                      std::uint8_t parity) override {
    calls.push_back("data " + std::to_string(wordLength) + " " + std::to_string(stopBits) + " " +
                    std::to_string(parity));
    return dataResult;
  }
  DriverStatus setFlowControl(std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) override {
    calls.push_back("flow " + std::to_string(mode) + " " + std::to_string(xon) + " " +
                    std::to_string(xoff));
    return flowResult;
  }
  DriverStatus purge(std::uint32_t mask) override {
    calls.push_back("purge " + std::to_string(mask));
    return purgeResult;
  }
  // Reports the queue length even when the result is a failure, so a test can show that a failed
  // query keeps the link from reading bytes that are there.
  DriverStatus getStatus(std::uint32_t& rxQueueLength, std::uint32_t& txQueueLength,
                         std::uint32_t& eventStatus) override {
    ++getStatusCalls;
    rxQueueLength = static_cast<std::uint32_t>(incoming.size());
    txQueueLength = 0;
    eventStatus = 0;
    if (statusResults.empty()) return statusResult;
    const DriverStatus result = statusResults.front();
    statusResults.pop_front();
    return result;
  }
  DriverStatus readByte(std::uint8_t& byte) override {
    // Reading more bytes than were queued fails instead of inventing data.
    if (incoming.empty()) return kStatusIoError;
    byte = incoming.front();
    incoming.pop_front();
    return kStatusOk;
  }
  DriverStatus write(const std::uint8_t* data, std::size_t count) override {
    // The bytes are copied and kept even if writeResult is a failure: written means handed to the
    // driver, not sent with success.
    written.emplace_back(data, data + count);
    return writeResult;
  }
  DriverStatus close() override {
    calls.push_back("close");
    return kStatusOk;
  }
};

// Keeps both the latest value of each output and the order of changes, because a repeated or
// superseded text would not show in the panel alone.
class RecordingView : public LinkView {
 public:
  std::map<StatusField, std::string> panel;
  std::vector<std::pair<StatusField, std::string>> statusLog;
  bool boxEnabled = true;
  bool pollTimer = false;
  bool supervisionTimer = false;
  std::vector<std::string> timerLog;  // "usb on", "timeout off", ...
  std::string txLabel;
  std::string rxLabel;
  std::vector<PreviewLine> preview;
  std::vector<std::string> messages;
  bool txListed = true;
  bool rxListed = true;
  // Counts the calls that change the view; the two list queries are const and do not count, so 0
  // means the link showed nothing.
  int viewCalls = 0;

  void showStatus(StatusField field, std::string_view text) override {
    ++viewCalls;
    panel[field] = std::string(text);
    statusLog.emplace_back(field, std::string(text));
  }
  void setConnectionSettingsEnabled(bool enabled) override {
    ++viewCalls;
    boxEnabled = enabled;
  }
  void setPollTimerRunning(bool running) override {
    ++viewCalls;
    pollTimer = running;
    timerLog.push_back(running ? "usb on" : "usb off");
  }
  void setSupervisionTimerRunning(bool running) override {
    ++viewCalls;
    supervisionTimer = running;
    timerLog.push_back(running ? "timeout on" : "timeout off");
  }
  void setTxLabel(std::string_view text) override {
    ++viewCalls;
    txLabel = std::string(text);
  }
  void setRxLabel(std::string_view text) override {
    ++viewCalls;
    rxLabel = std::string(text);
  }
  void appendPreviewLine(const PreviewLine& line) override {
    ++viewCalls;
    preview.push_back(line);
  }
  void appendMessageLine(std::string_view text) override {
    ++viewCalls;
    messages.emplace_back(text);
  }
  bool isTxListed() const override { return txListed; }
  bool isRxListed() const override { return rxListed; }

  long countStatus(StatusField field, std::string_view text) const {
    return std::count(statusLog.begin(), statusLog.end(),
                      std::pair<StatusField, std::string>(field, std::string(text)));
  }
  std::vector<std::string> linesOf(PreviewKind kind) const {
    std::vector<std::string> lines;
    for (const auto& line : preview) {
      if (line.kind == kind) lines.push_back(line.text);
    }
    return lines;
  }
  // Empties the logs but keeps the panel, the labels and the flags, so these still hold values
  // from before the call.
  void clear() {
    statusLog.clear();
    timerLog.clear();
    preview.clear();
    messages.clear();
    viewCalls = 0;
  }
};

// Records every frame handed to an answer handler and every end of scan.
class RecordingAnswers : public AnswerHandler {
 public:
  // All six frame hooks land here, so a test tells them apart by the code, not by the hook.
  std::vector<std::pair<std::uint8_t, Bytes>> handled;  // code, whole frame
  int finishedScans = 0;
  int linksLost = 0;

  void onModulePresent(Link&, const ReceivedFrame& frame) override { record(frame); }
  void onHeaderAccepted(Link&, const ReceivedFrame& frame) override { record(frame); }
  void onRecordAccepted(Link&, const ReceivedFrame& frame) override { record(frame); }
  void onMessage(Link&, const ReceivedFrame& frame) override { record(frame); }
  void onAddressChanged(Link&, const ReceivedFrame& frame) override { record(frame); }
  void onPositionReport(Link&, const ReceivedFrame& frame) override { record(frame); }
  void finishScan(Link& link) override {
    ++finishedScans;
    // Counting must not replace the default behaviour, so the base version still runs.
    AnswerHandler::finishScan(link);
  }
  void onLinkLost(Link&) override { ++linksLost; }

 private:
  void record(const ReceivedFrame& frame) {
    handled.emplace_back(frame.code, Bytes(frame.bytes.begin(), frame.bytes.end()));
  }
};

// Uses the link's own composeFrame, so it cannot reveal a wrong layout; tests that pin the layout
// spell the bytes out.
inline Bytes frame(std::uint8_t address, std::uint8_t code, const Bytes& payload = {}) {
  return composeFrame(address, code, payload);
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class LinkTest : public ::testing::Test {
 protected:
  ScriptedDriver driver;
  RecordingView view;
  RecordingAnswers answers;
  // Built from driver and view, so it must be declared after them; it is then also destroyed
  // first.
  Link link{driver, view};

  LinkTest() { link.setAnswerHandler(&answers); }

  // Brings the link up and forgets what that showed and called.
  void connectLink() {
    link.connect({});
    // A failed ASSERT returns from connectLink only; the calling test goes on.
    ASSERT_TRUE(link.isConnected());
    driver.calls.clear();
    view.clear();
  }
  // Goes straight to the receiver, past the driver queue and the poll, so it needs no queued
  // bytes.
  void feed(const Bytes& bytes) {
    for (std::uint8_t byte : bytes) link.receiveByte(byte);
  }
};

}  // namespace qx::link::test
