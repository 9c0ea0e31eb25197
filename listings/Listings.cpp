#include "listings/Listings.h"

#include <algorithm>
#include <fstream>
#include <ios>
#include <span>
#include <system_error>
#include <utility>

namespace qx::listings {

namespace {

constexpr std::string_view kParameterListingFile = "paramerets.txt";
constexpr std::string_view kCommandListingFile = "functions.txt";
constexpr std::string_view kProgramTableFile = "program.txt";
constexpr std::string_view kDeviceImageFile = "program_data.qxp";

const std::string kRule(53, '-');

// Each known title keeps the trailing blanks its header line has always had.
struct HeaderTitle {
  std::string_view title;
  std::size_t trailingSpaces;
};
constexpr HeaderTitle kHeaderTitles[] = {
    {"Program Table", 23},
    {"List of parameters", 18},
    {"List of commands", 19},
};

void appendLine(std::string& text, std::string_view line) {
  text += line;
  text += kLineEnd;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) appendLine(text, line);
  return text;
}

// Binary mode keeps CR LF CR and the held text byte for byte; a stream that failed to open
// swallows the write, which is what a skipped listing wants.
void writeFile(const std::filesystem::path& path, std::string_view bytes, std::ios::openmode mode) {
  std::ofstream out(path, std::ios::binary | std::ios::out | mode);
  if (!out) return;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ensureFolder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
}

void startListing(const ListingContext& context, std::string_view fileName,
                  std::string_view title) {
  ensureFolder(context.buildDir);
  const auto path = context.buildDir / fileName;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  writeFile(path, joinLines(listingHeader(title, context)), std::ios::trunc);
}

// The value of one parameter slot as the listings and the preview show it; empty for a slot
// whose letter names no type.
std::string slotValue(const StoredCommand& command, std::size_t slot,
                      std::string_view decimalSeparator) {
  switch (command.paramType[slot]) {
    case 'i':
      return formatListingInt(command.intParam[slot]);
    case 'f':
      return formatListingFloat(command.floatParam[slot], decimalSeparator);
    case 's':
      return command.stringParam[slot];
    default:
      return {};
  }
}

}  // namespace

std::vector<std::string> listingHeader(std::string_view title, const ListingContext& context) {
  std::string titleLine = "Compilation:      ";
  titleLine += title;
  for (const auto& known : kHeaderTitles) {
    if (known.title == title) titleLine.append(known.trailingSpaces, ' ');
  }
  return {
      kRule,
      titleLine,
      "Start:         " + context.locale.date + " o " + context.locale.time,
      "Source file:   " + context.programFile,
      kRule,
      kRule,
      "Number of devices: " + formatListingInt(context.programmedModules),
      kRule,
      kRule,
  };
}

void startParameterListing(const ListingContext& context) {
  startListing(context, kParameterListingFile, "List of parameters");
}

void startCommandListing(const ListingContext& context) {
  startListing(context, kCommandListingFile, "List of commands");
}

void appendParameterRecord(const std::filesystem::path& buildDir, const NamedParameter& param,
                           std::uint32_t number, std::string_view decimalSeparator) {
  std::string block;
  appendLine(block, "Parameter[" + formatListingInt(number) + "]:");
  appendLine(block, "   Name: " + param.name);
  switch (param.type) {
    case 'i':
      appendLine(block, "   Type:   Integer");
      appendLine(block, "   Int:    " + formatListingInt(param.intValue));
      break;
    case 'f':
      appendLine(block, "   Type:   Float");
      appendLine(block, "   Float:  " + formatListingFloat(param.floatValue, decimalSeparator));
      break;
    case 's':
      appendLine(block, "   Type:   String");
      appendLine(block, "   String: " + param.stringValue);
      break;
    default:
      break;
  }
  appendLine(block, kRule);
  writeFile(buildDir / kParameterListingFile, block, std::ios::app);
}

void appendCommandRecord(const std::filesystem::path& buildDir, const StoredCommand& command,
                         std::uint32_t number, std::string_view decimalSeparator) {
  std::string block;
  appendLine(block, "Function[" + formatListingInt(number) + "]:");
  appendLine(block, "   Number of parameters:   " + formatListingInt(command.paramCount));
  appendLine(block, "      Number of parameters Integer: " + formatListingInt(command.intCount));
  appendLine(block, "      Number of parameters Float  : " + formatListingInt(command.floatCount));
  appendLine(block, "      Number of parameters String : " + formatListingInt(command.stringCount));
  for (std::size_t slot = 0; slot < command.paramType.size(); ++slot) {
    std::string_view kind;
    switch (command.paramType[slot]) {
      case 'i':
        kind = "Integer : ";
        break;
      case 'f':
        kind = "Float   : ";
        break;
      case 's':
        kind = "String  : ";
        break;
      case '*':
        kind = "None    : ";
        break;
      default:
        continue;  // an unknown letter writes no line
    }
    std::string line = "         Parameter[" + formatListingInt(slot + 1) + "] - ";
    line += kind;
    line += command.paramType[slot] == '*' ? std::string("*")
                                           : slotValue(command, slot, decimalSeparator);
    appendLine(block, line);
  }
  appendLine(block, kRule);
  writeFile(buildDir / kCommandListingFile, block, std::ios::app);
}

void writeProgramTable(const CompiledProgram& comp, const ListingContext& context) {
  std::string table = joinLines(listingHeader("Program Table", context));
  std::string image;
  for (int module = 0; module < kModuleCount; ++module) {
    // Never read past the module's share of the image, whatever the count says.
    const auto count = std::min<std::uint32_t>(comp.moduleCommandCount[module], kRecordsPerModule);
    if (count == 0) continue;
    appendLine(table, "Device: " + formatListingInt(module));
    for (std::uint32_t index = 0; index < count; ++index) {
      const DeviceRecord& record = comp.record(module, static_cast<int>(index));
      std::string line = "    ";
      for (const std::uint8_t byte : record) appendHexByte(line, byte);
      appendLine(table, line);
      image.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    table += kLineEnd;
  }
  appendLine(table, kRule);

  ensureFolder(context.buildDir);
  writeFile(context.buildDir / kProgramTableFile, table, std::ios::trunc);
  writeFile(context.buildDir / kDeviceImageFile, image, std::ios::trunc);
}

std::vector<std::string> variablesPage(const CompiledProgram& comp,
                                       std::string_view decimalSeparator) {
  const std::size_t count = std::min<std::size_t>(comp.namedParamCount, comp.paramTable.size());
  const auto params = std::span(comp.paramTable).first(count);
  std::size_t width = 0;
  for (const NamedParameter& param : params) width = std::max(width, param.name.size());

  std::vector<std::string> lines;
  lines.reserve(count);
  for (const NamedParameter& param : params) {
    std::string line = "# " + param.name;
    line.append(width - param.name.size(), ' ');
    line += " = ";
    switch (param.type) {
      case 'f':
        line += formatListingFloat(param.floatValue, decimalSeparator);
        break;
      case 'i':
        line += formatListingInt(param.intValue);
        break;
      case 's':
        line += param.stringValue;
        break;
      default:
        break;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::array<std::vector<std::string>, kModuleCount> modulePages(const CompiledProgram& comp,
                                                               std::string_view decimalSeparator) {
  std::array<std::vector<std::string>, kModuleCount> pages;
  const std::size_t count = std::min<std::size_t>(comp.commandCount, comp.commandTable.size());
  for (const StoredCommand& command : std::span(comp.commandTable).first(count)) {
    const std::int32_t module = command.intParam[0];
    if (module < 0 || module >= kModuleCount) continue;
    const std::size_t slots = std::min<std::size_t>(command.paramCount, kMaxParams);
    std::string line = command.name + "(";
    for (std::size_t slot = 0; slot < slots; ++slot) {
      if (slot > 0) line += "; ";
      line += slotValue(command, slot, decimalSeparator);
    }
    line += ")";
    pages[static_cast<std::size_t>(module)].push_back(std::move(line));
  }
  return pages;
}

}  // namespace qx::listings
