/*
 * Builds the text and bytes of the build files and preview pages, and puts the files on disk. The
 * functions that build text touch no file; the writing ones pass that text to writeFile or
 * replaceFile, which hand back a failure as a value. The two listings grow during a compile: a
 * start function lays down a fresh header, then an append function adds one block per call, so
 * starting must come first. The program table and device image are built whole in memory and then
 * swapped into place. The preview pages are returned as lines.
 */
#include "listings/Listings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <span>
#include <system_error>
#include <utility>

#include "files/OpenFile.h"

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

// A failed call need not set errno, and a zero code would give a message that reads like success,
// so zero is reported as a general I/O error.
std::string reasonOf(int error) {
  return std::generic_category().message(error != 0 ? error : EIO);
}

// Writes `bytes` to `path` opened with `mode` ("wb" or "ab"): binary, so CR LF CR and the held
// text stay byte for byte. Nothing on success, else the system's reason.
std::optional<std::string> writeFile(const std::filesystem::path& path, std::string_view bytes,
                                     const char* mode) {
  // Cleared so that a code left by some earlier call is not taken for the reason this open failed.
  errno = 0;
  std::FILE* file = files::openFile(path, mode);
  if (file == nullptr) return reasonOf(errno);
  int error = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) error = errno;
  // Buffered bytes reach the disk only here, so a full disk may show up only here.
  errno = 0;
  // fclose stands first in the condition so that the file is closed even after a short write. An
  // error already found by the write is kept, as it is the earlier cause.
  if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error != 0) return reasonOf(error);
  return std::nullopt;
}

// Pairs a reason from writeFile with the path it concerns; no reason means success and stays
// empty.
std::optional<UnwrittenFile> unwritten(const std::filesystem::path& path,
                                       std::optional<std::string> reason) {
  if (!reason) return std::nullopt;
  return UnwrittenFile{path, std::move(*reason)};
}

// Gives ".tmp-" and twelve hex digits, 17 characters in all. The digits are taken from the low end
// of the random value, so one ending in 1a3 starts the suffix as ".tmp-3a1". The generator is
// static, so it is seeded once and successive calls draw successive values.
std::string temporarySuffix() {
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix = ".tmp-";
  for (std::uint64_t value = random(); suffix.size() < 5 + 12; value >>= 4) {
    suffix += kDigits[value & 15];
  }
  return suffix;
}

// Writes the whole file under a temporary name, then renames it over `path`, so that `path`
// is never seen half written. On failure the old file goes too: a stale image beside fresh
// listings would pass for the program just compiled.
std::optional<UnwrittenFile> replaceFile(const std::filesystem::path& path,
                                         std::string_view bytes) {
  // The temporary name extends the full path, so the file lies in the same folder as its target
  // and the rename need not move data between file systems.
  const std::filesystem::path temporary = path.string() + temporarySuffix();
  std::optional<std::string> reason = writeFile(temporary, bytes, "wb");
  std::error_code error;
  if (!reason) {
    std::filesystem::rename(temporary, path, error);
    if (error) reason = error.message();
  }
  if (!reason) return std::nullopt;
  // The reason is already held as text, so the error variable can be reused here. Its value is not
  // looked at: the temporary file may not exist if opening it was what failed.
  std::filesystem::remove(temporary, error);
  // symlink_status looks at the entry itself and does not follow a link, so a link, folder or
  // device standing at this path is left alone and just a plain file is deleted.
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) {
    std::filesystem::remove(path, error);
  }
  return UnwrittenFile{path, std::move(*reason)};
}

void ensureFolder(const std::filesystem::path& folder) {
  // A folder that cannot be made shows up as the reason the files in it cannot be opened.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
}

// The old listing is removed before the new one is opened, so a failed open does not leave the
// previous compile's listing behind. A failed removal is ignored, because the write that follows
// reports its own reason.
std::optional<UnwrittenFile> startListing(const ListingContext& context, std::string_view fileName,
                                          std::string_view title) {
  ensureFolder(context.buildDir);
  const auto path = context.buildDir / fileName;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return unwritten(path, writeFile(path, joinLines(listingHeader(title, context)), "wb"));
}

// The value of one parameter slot as the listings and the preview show it; empty for a slot
// whose letter names no type.
std::string slotValue(const StoredCommand& command, std::size_t slot,
                      std::string_view decimalSeparator) {
  // The letter picks which of the parallel arrays holds the slot's value. The '*' of an unused
  // slot also lands in the default and gives an empty text.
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
    // The blanks are added on an exact match, so a title reworded in the caller but not in
    // kHeaderTitles loses them without any error. A title missing from the table is still printed,
    // unpadded.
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

std::string unwrittenFilesText(std::span<const UnwrittenFile> files) {
  if (files.empty()) return {};
  std::string text = files.size() == 1 ? "Build file not written: " : "Build files not written: ";
  // File names are shown without their folder. Two failures read "Build files not written:
  // functions.txt, program.txt", followed by the first one's reason in brackets.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) text += ", ";
    text += files[i].path.filename().string();
  }
  return text + " (" + files.front().reason + ")";
}

std::optional<UnwrittenFile> startParameterListing(const ListingContext& context) {
  return startListing(context, kParameterListingFile, "List of parameters");
}

std::optional<UnwrittenFile> startCommandListing(const ListingContext& context) {
  return startListing(context, kCommandListingFile, "List of commands");
}

std::string parameterRecordText(const NamedParameter& param, std::uint32_t number,
                                std::string_view decimalSeparator) {
  std::string block;
  appendLine(block, "Parameter[" + formatListingInt(number) + "]:");
  appendLine(block, "   Name: " + param.name);
  // The type letter decides both the type line and the value line. An unknown letter adds neither,
  // leaving a block of heading, name and rule.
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
  return block;
}

std::optional<UnwrittenFile> appendParameterRecord(const std::filesystem::path& buildDir,
                                                   const NamedParameter& param,
                                                   std::uint32_t number,
                                                   std::string_view decimalSeparator) {
  // The name must be the one startParameterListing uses, or the blocks would land in a file
  // without the header.
  const auto path = buildDir / kParameterListingFile;
  return unwritten(path,
                   writeFile(path, parameterRecordText(param, number, decimalSeparator), "ab"));
}

std::string commandRecordText(const StoredCommand& command, std::uint32_t number,
                              std::string_view decimalSeparator) {
  std::string block;
  appendLine(block, "Function[" + formatListingInt(number) + "]:");
  appendLine(block, "   Number of parameters:   " + formatListingInt(command.paramCount));
  appendLine(block, "      Number of parameters Integer: " + formatListingInt(command.intCount));
  appendLine(block, "      Number of parameters Float  : " + formatListingInt(command.floatCount));
  appendLine(block, "      Number of parameters String : " + formatListingInt(command.stringCount));
  // The loop runs over the whole slot array and not up to paramCount, so unused slots marked '*'
  // are listed too, as "None    : *". Slots count from 0 here but are printed from 1.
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
    // The star is written here because slotValue returns an empty text for it.
    line += command.paramType[slot] == '*' ? std::string("*")
                                           : slotValue(command, slot, decimalSeparator);
    appendLine(block, line);
  }
  appendLine(block, kRule);
  return block;
}

std::optional<UnwrittenFile> appendCommandRecord(const std::filesystem::path& buildDir,
                                                 const StoredCommand& command, std::uint32_t number,
                                                 std::string_view decimalSeparator) {
  const auto path = buildDir / kCommandListingFile;
  return unwritten(path,
                   writeFile(path, commandRecordText(command, number, decimalSeparator), "ab"));
}

// Table and image are filled in the same pass from the same records, so their contents and order
// agree. The image is the bare record bytes back to back, with no module number or gap between
// modules; only the table tells where a module begins.
ProgramTableTexts programTableTexts(const CompiledProgram& comp, const ListingContext& context) {
  std::string table = joinLines(listingHeader("Program Table", context));
  std::string image;
  for (int module = 0; module < kModuleCount; ++module) {
    // Never read past the module's share of the image, whatever the count says.
    const auto count = std::min<std::uint32_t>(comp.moduleCommandCount[module], kRecordsPerModule);
    // A module without commands leaves neither a "Device:" heading nor bytes in the image. Devices
    // are numbered from 0 in the headings.
    if (count == 0) continue;
    appendLine(table, "Device: " + formatListingInt(module));
    for (std::uint32_t index = 0; index < count; ++index) {
      const DeviceRecord& record = comp.record(module, static_cast<int>(index));
      std::string line = "    ";
      // One record makes one table line: four blanks, then its bytes in hex in the order they are
      // stored.
      for (const std::uint8_t byte : record) appendHexByte(line, byte);
      appendLine(table, line);
      image.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    table += kLineEnd;
  }
  appendLine(table, kRule);
  return {std::move(table), std::move(image)};
}

std::vector<UnwrittenFile> writeProgramTable(const CompiledProgram& comp,
                                             const ListingContext& context) {
  // The views in the loop below point into these strings, so texts has to live until both files
  // are written.
  const ProgramTableTexts texts = programTableTexts(comp, context);
  ensureFolder(context.buildDir);
  std::vector<UnwrittenFile> failures;
  for (const auto& [name, bytes] : {std::pair{kProgramTableFile, std::string_view(texts.table)},
                                    std::pair{kDeviceImageFile, std::string_view(texts.image)}}) {
    // A failure does not end the loop: the image is still attempted when the table could not be
    // written, and the result can hold both.
    if (auto failure = replaceFile(context.buildDir / name, bytes)) {
      failures.push_back(std::move(*failure));
    }
  }
  return failures;
}

std::vector<std::string> variablesPage(const CompiledProgram& comp,
                                       std::string_view decimalSeparator) {
  // The stored count is capped at the table's size, because taking a longer span than the table
  // has is undefined behaviour.
  const std::size_t count = std::min<std::size_t>(comp.namedParamCount, comp.paramTable.size());
  const auto params = std::span(comp.paramTable).first(count);
  std::size_t width = 0;
  // A first pass finds the longest name so that the equals signs line up. With the names "a" and
  // "speed" the width is 5, and "a" gets four blanks of padding before " = ". Length is counted in
  // bytes.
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
      // An unknown type keeps its line, with nothing after the equals sign.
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
    // The first integer slot names the module whose page the command goes to, whatever that slot's
    // type letter is. The value may come out of range, so it is checked before it serves as an
    // index, and a command outside 0 to kModuleCount - 1 appears on no page.
    const std::int32_t module = command.intParam[0];
    if (module < 0 || module >= kModuleCount) continue;
    // Caps the count so that slotValue is not asked for a slot past kMaxParams.
    const std::size_t slots = std::min<std::size_t>(command.paramCount, kMaxParams);
    std::string line = command.name + "(";
    for (std::size_t slot = 0; slot < slots; ++slot) {
      // An integer slot 3 and a string slot ab give "(3; ab)" after the name. A slot with an empty
      // value keeps its separator, so later values stay in their positions.
      if (slot > 0) line += "; ";
      line += slotValue(command, slot, decimalSeparator);
    }
    line += ")";
    pages[static_cast<std::size_t>(module)].push_back(std::move(line));
  }
  return pages;
}

}  // namespace qx::listings
