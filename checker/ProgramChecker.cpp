#include "checker/ProgramChecker.h"

namespace qx {

std::vector<Finding> checkProgram(const CompiledProgram& program) {
  (void)program;
  return {};
}

}  // namespace qx
