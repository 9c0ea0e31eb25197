#pragma once

// Which modules a simulation runs and what a left-out module would have sent: read from the
// compile, so that the window can run every programmed module and explain a stall that only a
// module left out of the run could end.

#include <QString>
#include <cstdint>
#include <vector>

#include "compiler/Model.h"
#include "runtime/Instruction.h"

namespace qx::shell {

// The modules the compile gives records, in ascending order.
[[nodiscard]] std::vector<std::uint8_t> programmedModules(const CompiledProgram& program);

// The modules whose records send `message`, in ascending order.
[[nodiscard]] std::vector<std::uint8_t> modulesSending(const CompiledProgram& program,
                                                       const runtime::MessageText& message);

// "0-3, 5, 7": the modules in ascending order, runs of three or more as a range.
[[nodiscard]] QString moduleListText(const std::vector<std::uint8_t>& modules);

}  // namespace qx::shell
