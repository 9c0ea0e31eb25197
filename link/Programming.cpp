// The download: a header and then every record of each ticked module, one frame at a time.
//
// Answers carry no record index, so an answer to a frame written twice, or an answer the bus
// delivered twice, looks exactly like the answer to the next frame. The download therefore
// accepts only the awaited code from the module being programmed, and after each accepted
// answer holds the next frame back until the answers to the earlier writes have had their time
// and the receiver has been quiet for the link's quiet window, which a repeat sent back to back
// cannot pass. Frames that are not the awaited answer (repeats, a module's messages) leave the
// frame out supervised, so that a lost answer still costs a re-send and not the download.

#include <algorithm>

#include "link/DeviceCommands.h"
#include "link/DeviceTexts.h"

namespace qx::link {

void DeviceCommands::startProgramming(std::string_view date, std::string_view time) {
  stopSettleTimer();
  m_sequence = SequenceState{};
  m_sentLength = 0;
  m_progressTotal = 0;
  for (std::uint8_t module = nextSelectedModule(0); module != kNoModule;
       module = nextSelectedModule(static_cast<std::uint8_t>(module + 1))) {
    m_progressTotal += recordCount(module);
  }
  m_view->showProgress(0, m_progressTotal);
  m_view->clearReport();
  m_view->appendReportLine(programmingStartLine(date, time));
  m_view->appendReportLine(separatorLine());
  startNextModule(m_link, 0);
}

std::array<std::uint8_t, kRecordPayloadLength> DeviceCommands::payloadOfRecord(
    std::uint8_t module, std::uint32_t index) const {
  return recordPayload(index, m_comp.record(module, static_cast<int>(index)));
}

void DeviceCommands::onHeaderAccepted(Link& link, const ReceivedFrame& frame) {
  programmingAnswer(link, frame, Answer::HeaderAccepted);
}

void DeviceCommands::onRecordAccepted(Link& link, const ReceivedFrame& frame) {
  programmingAnswer(link, frame, Answer::RecordAccepted);
}

void DeviceCommands::programmingAnswer(Link& link, const ReceivedFrame& frame, Answer code) {
  SequenceState& s = m_sequence;
  if (s.phase == SequencePhase::Idle) return;
  // Another module's answer says nothing about this module's download.
  if (frame.address != s.currentModule) return;
  switch (s.phase) {
    case SequencePhase::AwaitingAnswer:
      // A header answer cannot confirm a record, nor the reverse: it is an earlier frame's echo.
      if (code == s.awaited) acceptAnswer(link, code);
      return;
    case SequencePhase::Settling:
      // Nothing is out: this answers one of the earlier writes, or repeats an answer. The two
      // look alike, so answers are not counted: settling lasts as long as the re-sends took.
      return;
    case SequencePhase::AwaitingQuiet:
      // Nothing is out: a repeat of the accepted answer; its bytes restarted the window. After a
      // short settle it may as well answer an earlier write, later than this bus had shown:
      // every re-sent frame now settles a tick per write, this one from here.
      if (s.shortSettle && code == s.accepted) {
        m_lateAnswerSeen = true;
        s.shortSettle = false;
        s.phase = SequencePhase::Settling;
        s.settleTicks = 0;
        startSettleTimer();
      }
      return;
    case SequencePhase::Idle:
      return;
  }
}

void DeviceCommands::acceptAnswer(Link& link, Answer code) {
  SequenceState& s = m_sequence;
  stopSettleTimer();  // the grace of a frame that had lost its supervision
  // Every time-out tick since the frame went out wrote it once more. A frame another command
  // replaced may have been written up to the give-up count before that.
  const std::uint32_t writes =
      keptFrameIsOurs(link) ? std::min<std::uint32_t>(link.sender().retryCount + 1u, kGiveUpTick)
                            : kGiveUpTick;
  s.accepted = code;
  s.settleTicks = 0;
  s.settleTicksNeeded = writes;
  s.shortSettle = false;
  if (writes == 1) {
    // Written once: this answer's time is the bus's own.
    if (const auto now = link.view().clock(); now && s.sentAt) {
      const std::chrono::microseconds took = *now - *s.sentAt;
      m_slowestAnswer = m_slowestAnswer ? std::max(*m_slowestAnswer, took) : took;
    }
    awaitQuiet(link);
    return;
  }
  // A bus that answers within milliseconds answered none of the earlier writes in the 100 ms
  // before each re-send: those answers were lost. A short settle, held before the quiet
  // window, still covers an answer as late as the slowest seen.
  if (const auto settle = shortSettleTime()) {
    s.shortSettle = true;
    s.phase = SequencePhase::AwaitingQuiet;
    link.awaitQuiet(*settle);
    return;
  }
  // Each earlier write may still be answered, its answer as late as the accepted one was:
  // wait as long as the re-sends took, and a tick more.
  s.phase = SequencePhase::Settling;
  startSettleTimer();
}

std::optional<std::chrono::microseconds> DeviceCommands::shortSettleTime() const {
  if (!m_slowestAnswer || m_lateAnswerSeen) return std::nullopt;
  // Answers slower than a tick are never measured: their frames are re-sent first.
  return std::min<std::chrono::microseconds>(2 * *m_slowestAnswer + kShortSettleMargin,
                                             std::chrono::milliseconds(kSettleTimerIntervalMs));
}

void DeviceCommands::settleTick() {
  SequenceState& s = m_sequence;
  switch (s.phase) {
    case SequencePhase::Settling:
      if (++s.settleTicks >= s.settleTicksNeeded) {
        stopSettleTimer();
        awaitQuiet(m_link);
      }
      return;
    case SequencePhase::AwaitingAnswer:
      // An unsupervised frame gets the time the engine would have given it, then the download
      // stops as if the module had been given up.
      if (s.orphaned && ++s.settleTicks >= kGiveUpTick) {
        m_view->showStatus(StatusField::Message, notRespondingText(s.currentModule));
        finishProgramming(ProgrammingOutcome::NoAnswer, s.currentModule);
      } else if (!s.orphaned) {
        stopSettleTimer();
      }
      return;
    case SequencePhase::AwaitingQuiet:
    case SequencePhase::Idle:
      stopSettleTimer();
      return;
  }
}

void DeviceCommands::awaitQuiet(Link& link) {
  m_sequence.phase = SequencePhase::AwaitingQuiet;
  link.awaitQuiet();
}

void DeviceCommands::sequenceQuiet(Link& link) {
  // Sent only now, so that a repeat of the accepted answer cannot pass for the next frame's.
  if (m_sequence.phase == SequencePhase::AwaitingQuiet) sendNext(link);
}

bool DeviceCommands::keepsSupervision(Link& link, const ReceivedFrame& frame) {
  SequenceState& s = m_sequence;
  if (s.phase != SequencePhase::AwaitingAnswer || s.orphaned) return false;
  if (frame.address == s.currentModule && frame.code == static_cast<std::uint8_t>(s.awaited)) {
    return false;
  }
  // The frame out is the download's own and still unanswered: it keeps its re-sends.
  if (keptFrameIsOurs(link)) return true;
  // A newer command's frame is kept, and this frame ends its wait: nothing re-sends the
  // download's frame any more, and without a bound the download would hang.
  s.orphaned = true;
  s.settleTicks = 0;
  startSettleTimer();
  return false;
}

void DeviceCommands::onGiveUp(Link& /*link*/, std::uint8_t address) {
  // Whichever command was given up, it held the supervision the download's frame relied on.
  if (m_sequence.phase == SequencePhase::AwaitingAnswer) {
    finishProgramming(ProgrammingOutcome::NoAnswer, m_sequence.currentModule);
  }
  m_view->commandGivenUp(address);
}

void DeviceCommands::sendNext(Link& link) {
  SequenceState& s = m_sequence;
  const std::uint8_t module = s.currentModule;
  const std::uint32_t total = recordCount(module);
  if (s.currentRecord < total) {
    const ProgressForm form =
        s.accepted == Answer::HeaderAccepted ? ProgressForm::Device : ProgressForm::Devices;
    if (!sendSequenceFrame(link, Command::ProgramRecord,
                           payloadOfRecord(module, s.currentRecord))) {
      return;
    }
    ++s.currentRecord;
    ++s.recordsSent;
    m_view->replaceLastReportLine(progressLine(form, module, s.currentRecord, total));
    m_view->showProgress(s.recordsSent, m_progressTotal);
    return;
  }
  // Every record confirmed (or, after a recompilation, nothing left to send): next module.
  s.fromProgramCommand = false;
  startNextModule(link, static_cast<std::uint32_t>(module) + 1u);
}

void DeviceCommands::startNextModule(Link& link, std::uint32_t start) {
  SequenceState& s = m_sequence;
  const ProgressForm form = s.fromProgramCommand ? ProgressForm::Device : ProgressForm::Devices;
  std::uint32_t from = start;
  for (;;) {
    const std::uint8_t module =
        from < kModuleCount ? nextSelectedModule(static_cast<std::uint8_t>(from)) : kNoModule;
    s.currentModule = module;
    if (module == kNoModule) {
      m_view->appendReportLine(separatorLine());
      if (s.fromProgramCommand) {
        m_view->appendReportLine(kTextProgrammingError);
        finishProgramming(ProgrammingOutcome::NothingToProgram, kNoModule);
      } else {
        m_view->appendReportLine(kTextProgrammingSuccess);
        finishProgramming(ProgrammingOutcome::Success, kNoModule);
      }
      return;
    }
    const std::uint32_t total = recordCount(module);
    if (total != 0) {
      m_view->appendReportLine(waitingLine(form, module));
      s.currentRecord = 0;
      s.headerWritten = false;
      sendSequenceFrame(link, Command::ProgramHeader, encodeU32(total));
      return;
    }
    m_view->appendReportLine(noRecordsLine(form, module));
    from = static_cast<std::uint32_t>(module) + 1u;
  }
}

bool DeviceCommands::sendSequenceFrame(Link& link, Command code,
                                       std::span<const std::uint8_t> payload) {
  SequenceState& s = m_sequence;
  // Out from here on, so that a link lost during the write ends the download (onLinkLost).
  s.phase = SequencePhase::AwaitingAnswer;
  s.awaited = code == Command::ProgramHeader ? Answer::HeaderAccepted : Answer::RecordAccepted;
  s.orphaned = false;
  s.settleTicks = 0;
  s.sentAt = link.view().clock();
  if (code == Command::ProgramHeader && link.isConnected()) s.headerWritten = true;
  link.sendCommand(payload, static_cast<std::uint8_t>(code), s.currentModule, ScanFlag::Off);
  if (s.phase == SequencePhase::Idle) return false;
  if (!link.isConnected()) {
    finishProgramming(ProgrammingOutcome::ConnectionLost, s.currentModule);
    return false;
  }
  // Kept to tell later whether a newer command replaced it.
  const auto kept = link.keptFrame();
  m_sentLength = kept.size();
  std::copy(kept.begin(), kept.end(), m_sentFrame.begin());
  return true;
}

std::uint32_t confirmedRecords(const SequenceState& s) {
  // A record counts as sent once it is out; it is confirmed once its answer was accepted.
  if (s.phase == SequencePhase::AwaitingAnswer && s.awaited == Answer::RecordAccepted &&
      s.currentRecord > 0) {
    return s.currentRecord - 1;
  }
  return s.currentRecord;
}

void DeviceCommands::finishProgramming(ProgrammingOutcome outcome, std::uint8_t module) {
  stopSettleTimer();
  // The module holds part of a program: the report says which, and how much. A module whose
  // header never went out keeps the program it had.
  if (outcome == ProgrammingOutcome::ConnectionLost && module < kModuleCount &&
      m_sequence.headerWritten) {
    m_view->appendReportLine(
        interruptedLine(module, confirmedRecords(m_sequence), recordCount(module)));
  }
  m_sequence.phase = SequencePhase::Idle;
  m_view->showProgress(0, m_progressTotal);
  m_view->programmingFinished(outcome, module);
}

std::uint32_t DeviceCommands::recordCount(std::uint8_t module) const {
  return std::min<std::uint32_t>(m_comp.moduleRecordCount[module], kRecordsPerModule);
}

bool DeviceCommands::keptFrameIsOurs(const Link& link) const {
  const auto kept = link.keptFrame();
  return kept.size() == m_sentLength && std::equal(kept.begin(), kept.end(), m_sentFrame.begin());
}

void DeviceCommands::startSettleTimer() {
  if (m_settleTimerRunning) return;
  m_settleTimerRunning = true;
  m_link.view().setSettleTimerRunning(true);
}

void DeviceCommands::stopSettleTimer() {
  if (!m_settleTimerRunning) return;
  m_settleTimerRunning = false;
  m_link.view().setSettleTimerRunning(false);
}

}  // namespace qx::link
