// The bus simulator's frame handling: modules and faults from the first bytes, then the bytes a
// program sends, raw or as well-formed frames of any code and payload (so that checksums do not
// stop the fuzzer at the door). Every answer must be one whole frame the link's receiver takes,
// valid unless the corrupting fault is on; a dumped download holds what its header announced.
// Between the bytes the clock moves on, so that downloaded programs run (run frames included):
// what they send must be a valid module message frame of at most four characters, sent by then.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "link/Frame.h"
#include "link/FrameReceiver.h"
#include "sim/SimBus.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::uint8_t> addresses;
  const auto mask = input.ConsumeIntegral<std::uint16_t>();
  for (std::uint8_t address = 0; address < qx::kModuleCount; ++address) {
    if (mask & (1u << address)) addresses.push_back(address);
  }
  qx::sim::SimFaults faults;
  faults.dropEvery = input.ConsumeIntegralInRange<std::uint32_t>(0, 5);
  faults.corruptEvery = input.ConsumeIntegralInRange<std::uint32_t>(0, 5);
  faults.duplicateEvery = input.ConsumeIntegralInRange<std::uint32_t>(0, 5);
  qx::sim::SimBus bus(addresses, faults);
  qx::link::FrameReceiver receiver;

  qx::runtime::Microseconds now = 0;
  const auto checkMessages = [&](const qx::sim::SimOutput& out) {
    for (const auto& message : out.messages) {
      require(message.time <= now, "a message is sent by the time the bus has reached");
      require(qx::link::isFrameValid(message.frame) &&
                  message.frame[qx::link::kCodeOffset] ==
                      static_cast<std::uint8_t>(qx::link::Answer::Message) &&
                  message.frame.size() <= qx::link::kFrameOverhead + 4,
              "a message is a module message frame of at most four characters");
    }
  };
  while (input.remaining_bytes() > 0) {
    std::vector<std::uint8_t> bytes;
    const int kind = input.ConsumeIntegralInRange(0, 2);
    if (kind == 2) {
      now += input.ConsumeIntegralInRange<qx::runtime::Microseconds>(0, 10'000'000);
      qx::sim::SimOutput out;
      bus.advanceTo(now, out);
      checkMessages(out);
      continue;
    }
    if (kind == 0) {
      bytes = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 80));
    } else {
      const auto address = input.ConsumeIntegral<std::uint8_t>();
      const auto code = input.ConsumeIntegralInRange<std::uint8_t>(0, 12);
      const auto payload = input.ConsumeBytes<std::uint8_t>(
          input.ConsumeIntegralInRange<std::size_t>(0, qx::link::kMaxCommandPayload));
      bytes = qx::link::composeFrame(address, code, payload);
    }
    for (const std::uint8_t byte : bytes) {
      qx::sim::SimOutput out;
      bus.receive(byte, out);
      checkMessages(out);
      for (const auto& answer : out.answers) {
        require(
            answer.size() >= qx::link::kFrameOverhead && answer.size() <= qx::link::kRxBufferSize,
            "an answer fits the receive buffer");
        require(answer[qx::link::kLengthOffset] == answer.size(), "the length byte is right");
        require(faults.corruptEvery != 0 || qx::link::isFrameValid(answer),
                "answers are valid unless corrupted on purpose");
        for (std::size_t i = 0; i < answer.size(); ++i) {
          require(receiver.feed(answer[i]) == (i + 1 == answer.size()),
                  "the link's receiver takes each answer as one whole frame");
        }
      }
      for (const auto& image : out.images) {
        require(image.address < qx::kModuleCount, "a dump names a module");
        require(image.records.size() <= static_cast<std::size_t>(qx::kRecordsPerModule),
                "a dump holds at most a module's table");
      }
    }
  }
  return 0;
}
