/*
 * Checks the parameters of a command and packs them into a device record. Each check routine goes
 * through withRecord, which takes the module's next record from beginRecord and passes it to the
 * routine's lambda; there, small write helpers test one value each and store it at its fixed
 * bytes. Bytes 0 and 1 hold the module and the command id, and the use of the others depends on
 * the command. The first bad value ends the check with its code, but the record already taken
 * stays counted.
 */
#include "compiler/Checks.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "compiler/ValueRanges.h"

namespace qx {

namespace {

// Lowest byte first: 1000, which is 0x3E8, is stored as E8 03 00 00. The shifts work on the
// unsigned copy so that negative values keep their bit pattern.
void putInt32(DeviceRecord& record, int offset, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void putFloat(DeviceRecord& record, int offset, float value) {
  std::uint32_t bits;
  // Copies the bit pattern rather than converting the number: 1.0 becomes 0x3F800000, stored as 00
  // 00 80 3F.
  std::memcpy(&bits, &value, sizeof bits);
  putInt32(record, offset, static_cast<std::int32_t>(bits));
}

// The first refusal among `steps`, run in order until one refuses; CommandAccepted when none
// does. Each step returns a CompileCode.
template <typename... Steps>
CompileCode firstRefusal(Steps&&... steps) {
  CompileCode code = CompileCode::CommandAccepted;
  (void)(((code = steps()) == CompileCode::CommandAccepted) && ...);
  return code;
}

// Takes the command's device record, then lets `fill(record, index)` check the values and write
// them; a refused record is never filled.
template <typename Fill>
CompileCode withRecord(CompiledProgram& comp, const StoredCommand& command, std::uint8_t id,
                       Fill&& fill) {
  const RecordSlot slot = beginRecord(comp, command, id);
  if (slot.index < 0) return slot.refusal;
  // beginRecord has checked the address by now, so it can be used as an index here.
  return fill(comp.record(command.intParam[0], slot.index), slot.index);
}

// Byte value of a keyword, 0 when the text is none of them.
std::uint8_t variableNumber(std::string_view text) {
  // Exactly one digit may follow the prefix, so "mem_10" is refused by its length.
  if (text.size() == 5 && text.substr(0, 4) == "mem_" && text[4] >= '0' &&
      text[4] < '0' + kMemoryVariables) {
    return static_cast<std::uint8_t>(text[4] - '0' + 1);  // +1 so that mem_0 is not 0
  }
  return 0;
}

// Codes start at 1, which leaves 0 to mean that the text is no state.
std::uint8_t stateValue(std::string_view text) {
  if (text == "on") return 1;
  if (text == "off") return 2;
  return 0;
}

// The code for both edges, 3, is the sum of the codes for falling and rising.
std::uint8_t edgeValue(std::string_view text) {
  if (text == "falling") return 1;
  if (text == "rising") return 2;
  if (text == "falling_rising") return 3;
  return 0;
}

bool inRange(std::int32_t value, std::int32_t low, std::int32_t high) {
  return value >= low && value <= high;
}

// The label field, bytes 7..10: the name, zero-filled.
CompileCode writeLabelField(DeviceRecord& record, const std::string& label) {
  // "ab" is stored as 'a', 'b', 0, 0. A name of full length fills the field and has no zero after
  // it.
  if (label.size() > kMaxLabelLength) return CompileCode::LabelTooLong;
  for (int i = 0; i < kMaxLabelLength; ++i) {
    record[7 + i] = i < static_cast<int>(label.size()) ? static_cast<std::uint8_t>(label[i]) : 0;
  }
  return CompileCode::CommandAccepted;
}

// The message field: byte 2 its length, bytes 3.. its characters.
CompileCode writeMessageField(DeviceRecord& record, const std::string& message) {
  // The limit is that of a label, four characters, so a message ends at byte 6 at the latest and
  // leaves the label field from byte 7 free; checkJumpMsg needs both in one record.
  if (message.size() > kMaxLabelLength) return CompileCode::MessageTooLong;
  record[2] = static_cast<std::uint8_t>(message.size());
  for (std::size_t i = 0; i < message.size(); ++i) {
    record[3 + i] = static_cast<std::uint8_t>(message[i]);
  }
  return CompileCode::CommandAccepted;
}

CompileCode writeVariable(DeviceRecord& record, const std::string& text) {
  const std::uint8_t number = variableNumber(text);
  if (number == 0) return CompileCode::BadVariable;
  // Takes back the 1 that variableNumber added: mem_0 arrives as 1 and is stored as 0.
  record[2] = number - 1;
  return CompileCode::CommandAccepted;
}

CompileCode writeInput(DeviceRecord& record, std::int32_t input) {
  if (!inRange(input, kFirstInput, kLastInput)) return CompileCode::BadInput;
  record[2] = static_cast<std::uint8_t>(input);
  return CompileCode::CommandAccepted;
}

// Goes into byte 3, next to the number of the input or output in byte 2.
CompileCode writeState(DeviceRecord& record, const std::string& text) {
  const std::uint8_t state = stateValue(text);
  if (state == 0) return CompileCode::BadState;
  record[3] = state;
  return CompileCode::CommandAccepted;
}

// A counter or time of `record` at `offset`: 0..kMaxCounterValue.
CompileCode writeCounter(DeviceRecord& record, int offset, std::int32_t value) {
  if (!inRange(value, 0, kMaxCounterValue)) return CompileCode::OutOfRange;
  putInt32(record, offset, value);
  return CompileCode::CommandAccepted;
}

CompileCode writeEdge(DeviceRecord& record, const std::string& text) {
  const std::uint8_t edge = edgeValue(text);
  if (edge == 0) return CompileCode::BadEdge;
  record[3] = edge;
  return CompileCode::CommandAccepted;
}

}  // namespace

// Takes the next free record of the command's module and fills in its first two bytes and its
// source line. The index is -1 when there is none to give, for a bad address or a full module. A
// record once taken is not given back, even if a later check refuses the command.
RecordSlot beginRecord(CompiledProgram& comp, const StoredCommand& command, std::uint8_t id) {
  const std::int32_t module = command.intParam[0];
  if (command.paramType[0] != 'i' || !inRange(module, 0, kModuleCount - 1))
    return {-1, CompileCode::BadAddress};
  auto& count = comp.moduleRecordCount[module];
  // Tested before the count goes up, so the count can't pass kRecordsPerModule and the index stays
  // inside the module's part of the tables.
  if (count >= static_cast<std::uint32_t>(kRecordsPerModule)) return {-1, CompileCode::ModuleFull};
  ++count;
  const int index = static_cast<int>(count) - 1;
  DeviceRecord& record = comp.record(module, index);
  record[0] = static_cast<std::uint8_t>(module);
  record[1] = id;
  comp.recordLine[static_cast<std::size_t>(module) * kRecordsPerModule + index] =
      command.sourceLine;
  return {index, CompileCode::CommandAccepted};
}

// Only the listed divisions pass; the largest is 64, so the value fits in one byte.
CompileCode checkStepDivision(CompiledProgram& comp, StoredCommand& command, std::uint8_t id) {
  return withRecord(comp, command, id, [&](DeviceRecord& record, int) {
    constexpr std::int32_t kDivisions[] = {2, 8, 10, 16, 20, 32, 40, 64};
    const std::int32_t value = command.intParam[1];
    if (std::find(std::begin(kDivisions), std::end(kDivisions), value) == std::end(kDivisions)) {
      return CompileCode::BadStepDivision;
    }
    record[2] = static_cast<std::uint8_t>(value);
    return CompileCode::CommandAccepted;
  });
}

CompileCode checkFloatValue(CompiledProgram& comp, StoredCommand& command, std::uint8_t id) {
  return withRecord(comp, command, id, [&](DeviceRecord& record, int) {
    // A whole number is accepted where a float is expected and converted.
    const float value = command.paramType[1] == 'f' ? command.floatParam[1]
                                                    : static_cast<float>(command.intParam[1]);
    // The stored command always holds the value as a float; the type counts stay as parsed.
    command.floatParam[1] = value;
    command.paramType[1] = 'f';
    const FloatRange range = floatRange(id);
    // The negated form also refuses NaN, for which both comparisons are false. The limits depend
    // on the command, by its id.
    if (!(value >= range.low && value <= range.high)) return CompileCode::OutOfRange;
    putFloat(record, 2, value);
    return CompileCode::CommandAccepted;
  });
}

// For commands with just an address: the module and id that beginRecord wrote are all they need.
CompileCode checkNoParameters(CompiledProgram& comp, StoredCommand& command, std::uint8_t id) {
  return withRecord(comp, command, id,
                    [](DeviceRecord&, int) { return CompileCode::CommandAccepted; });
}

CompileCode checkSetOut(CompiledProgram& comp, StoredCommand& command, std::uint8_t id) {
  return withRecord(comp, command, id, [&](DeviceRecord& record, int) {
    // Outputs share the number range of the inputs but have an error code of their own.
    if (!inRange(command.intParam[1], kFirstInput, kLastInput)) return CompileCode::BadOutput;
    record[2] = static_cast<std::uint8_t>(command.intParam[1]);
    return writeState(record, command.stringParam[2]);
  });
}

CompileCode checkSetVal(CompiledProgram& comp, StoredCommand& command, std::uint8_t id) {
  return withRecord(comp, command, id, [&](DeviceRecord& record, int) {
    // The variable takes byte 2 and the value bytes 3 to 6.
    return firstRefusal([&] { return writeVariable(record, command.stringParam[1]); },
                        [&] { return writeCounter(record, 3, command.intParam[2]); });
  });
}

CompileCode checkVariable(CompiledProgram& comp, StoredCommand& command, std::uint8_t id) {
  return withRecord(comp, command, id, [&](DeviceRecord& record, int) {
    return writeVariable(record, command.stringParam[1]);
  });
}

CompileCode checkLabel(CompiledProgram& comp, StoredCommand& command, std::uint8_t id) {
  return withRecord(comp, command, id, [&](DeviceRecord& record, int index) {
    const std::int32_t module = command.intParam[0];
    command.labelRow = index;
    // The label's record holds its own index within the module.
    putInt32(record, 2, index);
    const std::string& name = command.stringParam[1];
    // The entry stays even when the name is refused below. A label takes a record, so the
    // table can never hold more entries than there are records.
    comp.labelTable[comp.labelCount] = Label{module, index, name};
    ++comp.labelCount;
    if (name.size() > kMaxLabelLength) return CompileCode::LabelTooLong;
    // Stops one short of the end, because the last entry is the one just added and would match
    // itself. The same name in another module is no duplicate.
    for (std::uint32_t i = 0; i + 1 < comp.labelCount; ++i) {
      const Label& earlier = comp.labelTable[i];
      if (earlier.module == module && earlier.name == name) return CompileCode::LabelDefinedTwice;
    }
    return CompileCode::CommandAccepted;
  });
}

// The name is stored without a look into the label table, so a jump may stand before its label.
CompileCode checkJump(CompiledProgram& comp, StoredCommand& command, std::uint8_t id) {
  return withRecord(comp, command, id, [&](DeviceRecord& record, int) {
    return writeLabelField(record, command.stringParam[1]);
  });
}

CompileCode checkJumpInput(CompiledProgram& comp, StoredCommand& command, std::uint8_t id) {
  return withRecord(comp, command, id, [&](DeviceRecord& record, int) {
    // The steps follow the record's bytes, not the parameters: the label is parameter 1 but is
    // checked last. If several values are bad, this order decides which error is reported.
    return firstRefusal([&] { return writeInput(record, command.intParam[2]); },
                        [&] { return writeState(record, command.stringParam[3]); },
                        [&] { return writeLabelField(record, command.stringParam[1]); });
  });
}

// Serves JumpVal and JumpNotVal, which differ only in the id. Variable, value and label take bytes
// 2, 3 to 6 and 7 to 10, with no gap between them.
CompileCode checkJumpVal(CompiledProgram& comp, StoredCommand& command, std::uint8_t id) {
  return withRecord(comp, command, id, [&](DeviceRecord& record, int) {
    return firstRefusal([&] { return writeVariable(record, command.stringParam[2]); },
                        [&] { return writeCounter(record, 3, command.intParam[3]); },
                        [&] { return writeLabelField(record, command.stringParam[1]); });
  });
}

CompileCode checkWaitTime(CompiledProgram& comp, StoredCommand& command, std::uint8_t id) {
  return withRecord(comp, command, id, [&](DeviceRecord& record, int) {
    // With no variable to store, the time starts at byte 2.
    return writeCounter(record, 2, command.intParam[1]);
  });
}

CompileCode checkMessage(CompiledProgram& comp, StoredCommand& command, std::uint8_t id) {
  return withRecord(comp, command, id, [&](DeviceRecord& record, int) {
    return writeMessageField(record, command.stringParam[1]);
  });
}

CompileCode checkWaitInput(CompiledProgram& comp, StoredCommand& command, std::uint8_t id) {
  return withRecord(comp, command, id, [&](DeviceRecord& record, int) {
    return firstRefusal([&] { return writeInput(record, command.intParam[1]); },
                        [&] { return writeState(record, command.stringParam[2]); });
  });
}

CompileCode checkInterrupt(CompiledProgram& comp, StoredCommand& command, std::uint8_t id) {
  return withRecord(comp, command, id, [&](DeviceRecord& record, int) {
    // Laid out like the record of JumpInput, except that byte 3 holds an edge instead of a state.
    return firstRefusal([&] { return writeInput(record, command.intParam[2]); },
                        [&] { return writeEdge(record, command.stringParam[3]); },
                        [&] { return writeLabelField(record, command.stringParam[1]); });
  });
}

CompileCode checkPower(CompiledProgram& comp, StoredCommand& command, std::uint8_t id) {
  return withRecord(comp, command, id, [&](DeviceRecord& record, int) {
    if (!inRange(command.intParam[1], kLowestPower, kHighestPower)) return CompileCode::OutOfRange;
    putInt32(record, 2, command.intParam[1]);
    return CompileCode::CommandAccepted;
  });
}

CompileCode checkJumpMsg(CompiledProgram& comp, StoredCommand& command, std::uint8_t id) {
  return withRecord(comp, command, id, [&](DeviceRecord& record, int) {
    // The label is checked first, so its error wins when both texts are too long.
    return firstRefusal([&] { return writeLabelField(record, command.stringParam[1]); },
                        [&] { return writeMessageField(record, command.stringParam[2]); });
  });
}

CompileCode checkInterruptNumber(CompiledProgram& comp, StoredCommand& command, std::uint8_t id) {
  return withRecord(comp, command, id, [&](DeviceRecord& record, int) {
    // Interrupts are numbered by their inputs, so a bad number is reported as BadInput.
    return writeInput(record, command.intParam[1]);
  });
}

}  // namespace qx
