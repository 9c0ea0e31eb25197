#pragma once

// The compile the simulation runs: the program text compiled in memory, apart from the
// editor's own compile, so that no build file, listing or device image changes.

#include <QByteArray>
#include <memory>

#include "compiler/Model.h"

namespace qx::shell {

// The compile of `programBytes` (the 8-bit text as the file holds it); nullptr when it has errors.
[[nodiscard]] std::unique_ptr<CompiledProgram> compileForSimulation(const QByteArray& programBytes);

}  // namespace qx::shell
