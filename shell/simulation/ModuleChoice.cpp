#include "shell/simulation/ModuleChoice.h"

#include <QStringList>
#include <algorithm>

namespace qx::shell {

namespace {

int recordCount(const CompiledProgram& program, int module) {
  return static_cast<int>(std::min<std::uint32_t>(
      program.moduleRecordCount[static_cast<std::size_t>(module)], kRecordsPerModule));
}

}  // namespace

std::vector<std::uint8_t> programmedModules(const CompiledProgram& program) {
  std::vector<std::uint8_t> modules;
  for (int module = 0; module < kModuleCount; ++module) {
    if (recordCount(program, module) > 0) modules.push_back(static_cast<std::uint8_t>(module));
  }
  return modules;
}

std::vector<std::uint8_t> modulesSending(const CompiledProgram& program,
                                         const runtime::MessageText& message) {
  std::vector<std::uint8_t> senders;
  for (int module = 0; module < kModuleCount; ++module) {
    const int count = recordCount(program, module);
    const std::size_t first = static_cast<std::size_t>(module) * kRecordsPerModule;
    for (int r = 0; r < count; ++r) {
      const runtime::Instruction instruction =
          runtime::decodeRecord(program.deviceImage[first + static_cast<std::size_t>(r)], count);
      if (instruction.opcode == runtime::Opcode::SendMsg &&
          instruction.message.key() == message.key()) {
        senders.push_back(static_cast<std::uint8_t>(module));
        break;
      }
    }
  }
  return senders;
}

QString moduleListText(const std::vector<std::uint8_t>& modules) {
  QStringList parts;
  for (std::size_t i = 0; i < modules.size();) {
    std::size_t end = i;
    while (end + 1 < modules.size() && modules[end + 1] == modules[end] + 1) ++end;
    if (end >= i + 2) {
      parts << QStringLiteral("%1-%2").arg(modules[i]).arg(modules[end]);
    } else {
      for (std::size_t k = i; k <= end; ++k) parts << QString::number(modules[k]);
    }
    i = end + 1;
  }
  return parts.join(QStringLiteral(", "));
}

}  // namespace qx::shell
