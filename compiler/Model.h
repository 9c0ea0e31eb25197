#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/CompileCodes.h"

namespace qx {

inline constexpr int kModuleCount = 16;
// The module addresses as messages name them: "0..15".
inline std::string moduleAddressRange() { return "0.." + std::to_string(kModuleCount - 1); }
inline constexpr int kRecordSize = 11;
inline constexpr int kRecordsPerModule = 1001;
inline constexpr int kCommandsPerModule = 1000;
inline constexpr int kMaxCommands = 16016;
inline constexpr int kMaxNamedParams = 1000;
inline constexpr int kMaxLabels = 16016;
inline constexpr int kMaxErrors = 10;
inline constexpr int kMaxParams = 9;
inline constexpr int kMaxLabelLength = 4;

using DeviceRecord = std::array<std::uint8_t, kRecordSize>;

// One command as parsed and checked.
struct StoredCommand {
  std::string name;
  std::array<char, kMaxParams> paramType{'*', '*', '*', '*', '*', '*', '*', '*', '*'};
  std::uint8_t paramCount = 0;
  std::uint8_t intCount = 0;
  std::uint8_t floatCount = 0;
  std::uint8_t stringCount = 0;
  std::array<std::int32_t, kMaxParams> intParam{};
  std::array<float, kMaxParams> floatParam{};
  std::array<std::string, kMaxParams> stringParam{};
  std::int32_t labelRow = 0;
  std::int32_t sourceLine = 0;
};

// One named parameter ("#name=value").
struct NamedParameter {
  std::string name;
  char type = '*';
  std::int32_t intValue = 0;
  float floatValue = 0.0f;
  std::string stringValue;
};

// Raw text of one command parameter while a line is split.
struct RawParameter {
  std::string text;
  bool isNumeric = true;
  bool hasDot = false;
  std::uint8_t position = 0;
};

struct Label {
  std::int32_t module = 0;
  std::int32_t row = 0;
  std::string name;
};

// One entry of the error list. `line` is what the report shows (0 for an unresolved jump);
// `sourceLine` and `target` let a front end point at the jump that missed its label.
struct CompileError {
  std::int32_t line = 0;
  CompileCode code = CompileCode::CommandAccepted;
  std::int32_t sourceLine = 0;
  std::string target;
};

// The compiler object: device image, counters and the compiler's fixed tables.
class CompiledProgram {
 public:
  CompiledProgram();

  DeviceRecord& record(int module, int index) {
    return deviceImage[static_cast<std::size_t>(module) * kRecordsPerModule +
                       static_cast<std::size_t>(index)];
  }
  const DeviceRecord& record(int module, int index) const {
    return deviceImage[static_cast<std::size_t>(module) * kRecordsPerModule +
                       static_cast<std::size_t>(index)];
  }

  std::vector<DeviceRecord> deviceImage;  // 16 x 1001, module-major
  std::array<std::uint32_t, kModuleCount> moduleCommandCount{};
  std::array<std::uint32_t, kModuleCount> moduleRecordCount{};
  std::uint32_t commandCount = 0;
  std::uint32_t errorCount = 0;
  std::uint32_t namedParamCount = 0;
  std::array<std::uint32_t, kModuleCount> moduleAccepted{};
  std::uint32_t labelCount = 0;
  std::uint8_t programmedModules = 0;

  std::vector<StoredCommand> commandTable;  // kMaxCommands entries
  std::vector<NamedParameter> paramTable;   // kMaxNamedParams entries
  std::vector<Label> labelTable;            // kMaxLabels entries
  std::array<CompileError, kMaxErrors> errorList;

  // Source line of each device record, kept beside the image for diagnostics.
  std::vector<std::int32_t> recordLine;  // 16 x 1001, module-major
};

// Index of the first stored named parameter called `name`, looking from entry `from` on.
std::optional<std::uint32_t> findNamedParameter(const CompiledProgram& program,
                                                std::string_view name, std::uint32_t from = 0);

}  // namespace qx
