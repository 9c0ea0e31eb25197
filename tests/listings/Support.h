#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/Model.h"
#include "listings/Listings.h"
#include "tests/support/TempFolder.h"

namespace qx::listings {

// Shows a failure as "path: reason" in test messages.
inline void PrintTo(const UnwrittenFile& file, std::ostream* out) {
  *out << file.path.string() << ": " << file.reason;
}

}  // namespace qx::listings

namespace qx::listings::testing {

using TempDir = test::TempFolder;
using test::readBytes;
using test::writeBytes;

// Expected listing text: every line followed by CR LF CR.
inline std::string crlfcr(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (auto line : lines) {
    text += line;
    text += "\r\n\r";
  }
  return text;
}

inline const std::string kHyphens(53, '-');

// What the system says when a file is opened below a plain file, or where a folder stands.
#if defined(_WIN32)
inline constexpr const char* kBelowAFileReason = "No such file or directory";
inline constexpr const char* kFolderInTheWayReason = "Permission denied";
#else
inline constexpr const char* kBelowAFileReason = "Not a directory";
inline constexpr const char* kFolderInTheWayReason = "Is a directory";
#endif

// One parameter slot of a hand-built command.
struct Slot {
  char type = '*';
  std::int32_t intValue = 0;
  float floatValue = 0.0f;
  std::string stringValue;
};
inline Slot intSlot(std::int32_t value) { return {'i', value, 0.0f, {}}; }
inline Slot floatSlot(float value) { return {'f', 0, value, {}}; }
inline Slot stringSlot(std::string value) { return {'s', 0, 0.0f, std::move(value)}; }
inline Slot otherSlot(char letter) { return {letter, 0, 0.0f, {}}; }

// A command as the compiler would store it; the counts follow the slot letters.
inline StoredCommand makeCommand(std::string name, std::initializer_list<Slot> slots) {
  StoredCommand command;
  command.name = std::move(name);
  std::size_t index = 0;
  for (const Slot& slot : slots) {
    command.paramType[index] = slot.type;
    command.intParam[index] = slot.intValue;
    command.floatParam[index] = slot.floatValue;
    command.stringParam[index] = slot.stringValue;
    if (slot.type == 'i') ++command.intCount;
    if (slot.type == 'f') ++command.floatCount;
    if (slot.type == 's') ++command.stringCount;
    ++index;
  }
  command.paramCount = static_cast<std::uint8_t>(index);
  return command;
}

inline NamedParameter makeParam(std::string name, char type, std::int32_t intValue = 0,
                                float floatValue = 0.0f, std::string stringValue = {}) {
  NamedParameter param;
  param.name = std::move(name);
  param.type = type;
  param.intValue = intValue;
  param.floatValue = floatValue;
  param.stringValue = std::move(stringValue);
  return param;
}

}  // namespace qx::listings::testing
