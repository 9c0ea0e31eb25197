/*
 * Allocates the program tables at full capacity on construction and searches named parameters in
 * stored order up to namedParamCount, because the size of the table does not tell how many entries
 * are filled.
 */
#include "compiler/Model.h"

namespace qx {

CompiledProgram::CompiledProgram()
    : deviceImage(static_cast<std::size_t>(kModuleCount) * kRecordsPerModule, DeviceRecord{}),
      commandTable(kMaxCommands),
      paramTable(kMaxNamedParams),
      labelTable(kMaxLabels),
      recordLine(static_cast<std::size_t>(kModuleCount) * kRecordsPerModule, 0) {}

std::optional<std::uint32_t> findNamedParameter(const CompiledProgram& program,
                                                std::string_view name, std::uint32_t from) {
  for (std::uint32_t entry = from; entry < program.namedParamCount; ++entry) {
    if (program.paramTable[entry].name == name) return entry;
  }
  return std::nullopt;
}

}  // namespace qx
