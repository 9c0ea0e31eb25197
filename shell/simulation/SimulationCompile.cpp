/*
 * Turns program text into a compiled program under default options, splitting it into lines first;
 * the error count alone decides between the result and nullptr.
 */
#include "shell/simulation/SimulationCompile.h"

#include "compiler/Compile.h"

namespace qx::shell {

std::unique_ptr<CompiledProgram> compileForSimulation(const QByteArray& programBytes) {
  auto program = std::make_unique<CompiledProgram>();
  const std::vector<std::string> lines =
      splitProgramText(std::string_view(programBytes.constData(), programBytes.size()));
  (void)compile(*program, lines, CompileOptions{});
  if (program->errorCount != 0) return nullptr;
  return program;
}

}  // namespace qx::shell
