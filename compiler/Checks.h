/*
 * Declares routines that share one signature, plus the step that reserves a device record for
 * them. The compile driver has a parsed command checked first and stores it in the command table
 * only when the answer is CommandAccepted; another code becomes an error at that program line.
 * Both the program and the command are passed by non-const reference, so a check can change either
 * one. The record of a jump is not final after its check: it carries the label's name until the
 * driver's label pass replaces it.
 */
#pragma once

// The check routine of every command: validate the values and write the device record.

#include <cstdint>

#include "compiler/Model.h"

namespace qx {

// A device record taken for a command: its index, or why none was taken.
struct RecordSlot {
  // -1 is no valid record index, so a caller has to rule out a refusal before using it.
  int index = -1;
  CompileCode refusal = CompileCode::CommandAccepted;  // BadAddress or ModuleFull when refused
};

// Takes the next device record of the command's module and writes its address and id.
[[nodiscard]] RecordSlot beginRecord(CompiledProgram& comp, const StoredCommand& command,
                                     std::uint8_t id);

[[nodiscard]] CompileCode checkStepDivision(CompiledProgram& comp, StoredCommand& command,
                                            std::uint8_t id);
[[nodiscard]] CompileCode checkFloatValue(CompiledProgram& comp, StoredCommand& command,
                                          std::uint8_t id);
[[nodiscard]] CompileCode checkNoParameters(CompiledProgram& comp, StoredCommand& command,
                                            std::uint8_t id);
[[nodiscard]] CompileCode checkSetOut(CompiledProgram& comp, StoredCommand& command,
                                      std::uint8_t id);
[[nodiscard]] CompileCode checkSetVal(CompiledProgram& comp, StoredCommand& command,
                                      std::uint8_t id);
[[nodiscard]] CompileCode checkVariable(CompiledProgram& comp, StoredCommand& command,
                                        std::uint8_t id);
[[nodiscard]] CompileCode checkLabel(CompiledProgram& comp, StoredCommand& command,
                                     std::uint8_t id);
// For a record that hasTargetLabel recognises, the label pass reads the target name from bytes 7
// to 10, ended by a zero byte when it is shorter than four characters, and overwrites it with the
// label's row. The name therefore has to be in place before that pass runs.
[[nodiscard]] CompileCode checkJump(CompiledProgram& comp, StoredCommand& command, std::uint8_t id);
[[nodiscard]] CompileCode checkJumpInput(CompiledProgram& comp, StoredCommand& command,
                                         std::uint8_t id);
[[nodiscard]] CompileCode checkJumpVal(CompiledProgram& comp, StoredCommand& command,
                                       std::uint8_t id);
[[nodiscard]] CompileCode checkWaitTime(CompiledProgram& comp, StoredCommand& command,
                                        std::uint8_t id);
[[nodiscard]] CompileCode checkMessage(CompiledProgram& comp, StoredCommand& command,
                                       std::uint8_t id);
[[nodiscard]] CompileCode checkWaitInput(CompiledProgram& comp, StoredCommand& command,
                                         std::uint8_t id);
[[nodiscard]] CompileCode checkInterrupt(CompiledProgram& comp, StoredCommand& command,
                                         std::uint8_t id);
[[nodiscard]] CompileCode checkPower(CompiledProgram& comp, StoredCommand& command,
                                     std::uint8_t id);
[[nodiscard]] CompileCode checkJumpMsg(CompiledProgram& comp, StoredCommand& command,
                                       std::uint8_t id);
[[nodiscard]] CompileCode checkInterruptNumber(CompiledProgram& comp, StoredCommand& command,
                                               std::uint8_t id);

}  // namespace qx
