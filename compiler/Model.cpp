#include "compiler/Model.h"

namespace qx {

CompiledProgram::CompiledProgram()
    : deviceImage(static_cast<std::size_t>(kModuleCount) * kRecordsPerModule, DeviceRecord{}),
      commandTable(kMaxCommands),
      paramTable(kMaxNamedParams),
      labelTable(kMaxLabels),
      recordLine(static_cast<std::size_t>(kModuleCount) * kRecordsPerModule, 0) {}

}  // namespace qx
