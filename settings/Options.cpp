/*
 * Converts between the settings structures and INI text in memory, driven by one table that ties
 * each key to its name and its member. Reading starts from a default structure and replaces only
 * what the text holds in usable form; writing turns one member into text, and the text of a new
 * file walks the same table. Reading does not limit an index to its list: that happens afterwards,
 * in heldByControls() or in the functions that look up an interval or a column.
 */
#include "settings/Options.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <variant>

#include "link/Link.h"
#include "settings/IniText.h"

namespace qx::settings {

namespace {

using Member = std::variant<bool Options::*, int Options::*, std::string Options::*>;

// The type held in member also decides the text form: valueText() and readOptions() both visit it,
// so a new setting of an existing type needs no code of its own there.
struct Field {
  OptionKey key;
  std::string_view name;
  Member member;
};

// Rows in the order the file is created and read.
constexpr std::array<Field, 16> kFields = {{
    {OptionKey::LogParameters, "LogParameters", &Options::logParameters},
    {OptionKey::LogFunctions, "LogFunctions", &Options::logFunctions},
    {OptionKey::AutoSave, "AutoSave", &Options::autoSave},
    {OptionKey::AutoSaveTime, "AutoSaveTime", &Options::autoSaveIndex},
    {OptionKey::AutoLoad, "AutoLoad", &Options::autoLoad},
    {OptionKey::AutoLoadFile, "AutoLoadFile", &Options::autoLoadFile},
    {OptionKey::DebugFile, "DebugFile", &Options::debugFile},
    {OptionKey::SaveComp, "SaveComp", &Options::saveBeforeCompile},
    {OptionKey::CommentLine, "CommentLine", &Options::commentLineIndex},
    {OptionKey::AutoConnect, "AutoConnect", &Options::autoConnect},
    {OptionKey::CommandHelp, "CommandHelp", &Options::insertionModeIndex},
    {OptionKey::ConUsb, "ConUsb", &Options::usbConverter},
    {OptionKey::ConRS, "ConRS", &Options::serialCable},
    {OptionKey::ConCom, "ConCom", &Options::comPortIndex},
    {OptionKey::ConBr, "ConBr", &Options::baudIndex},
    {OptionKey::ConDevice, "ConDevice", &Options::devicePath},
}};

// Evaluated while compiling, so a row out of place stops the build instead of making fieldOf()
// return another key's row.
constexpr bool fieldsFollowTheEnum() {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (static_cast<std::size_t>(kFields[i].key) != i) return false;
  }
  return true;
}
static_assert(fieldsFollowTheEnum(), "kFields is indexed by OptionKey");

const Field& fieldOf(OptionKey key) { return kFields[static_cast<std::size_t>(key)]; }

// The file stores the row number, not the time, so moving a row would change what existing files
// mean.
constexpr std::array<AutoSaveInterval, 7> kAutoSaveIntervals = {{
    {"30 second", 30'000},
    {" 1 minute", 60'000},
    {" 2 minutes", 120'000},
    {" 5 minutes", 300'000},
    {"10 minutes", 600'000},
    {"20 minutes", 1'200'000},
    {"30 minutes", 1'800'000},
}};

// "2" and "-1" read as true and "0" as false; "yes", like a missing key, gives the fallback.
bool readBool(const IniText& ini, std::string_view key, bool fallback) {
  const auto text = ini.value(kSection, key);
  const auto number = text ? parseInteger(*text) : std::nullopt;
  return number ? *number != 0 : fallback;
}

// Any value that fits an int is passed on, even one beyond the list it indexes.
int readInt(const IniText& ini, std::string_view key, int fallback) {
  const auto text = ini.value(kSection, key);
  const auto number = text ? parseInteger(*text) : std::nullopt;
  return number.value_or(fallback);
}

// The index when `list` has that row, else -1 as a list without a selection answers.
int rowOrNone(int index, std::size_t rows) {
  return index >= 0 && static_cast<std::size_t>(index) < rows ? index : -1;
}

void appendLine(std::string& text, std::string_view key, std::string_view value) {
  text.append(key).append("=").append(value).append("\r\n");
}

}  // namespace

std::string_view keyName(OptionKey key) { return fieldOf(key).name; }

std::string moduleKey(std::size_t module) { return "ProgQx" + std::to_string(module); }

// Picks the overload by the member's type. Strings go out unchanged, without quotes around them.
std::string valueText(const Options& options, OptionKey key) {
  struct Visitor {
    const Options& options;
    std::string operator()(bool Options::*member) const { return options.*member ? "1" : "0"; }
    std::string operator()(int Options::*member) const { return std::to_string(options.*member); }
    std::string operator()(std::string Options::*member) const { return options.*member; }
  };
  return std::visit(Visitor{options}, fieldOf(key).member);
}

std::optional<int> parseInteger(std::string_view text) {
  // IniText trims outside quotes only, so a value written as " 5 " within quotes still arrives
  // here with its blanks.
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  bool negative = false;
  // The sign is taken off by hand because from_chars does not accept a "+".
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars would take a second sign; the digits must follow the one sign directly.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  // Sixty-four bits let -2147483648 through: its magnitude, 2147483648, does not fit a 32-bit int
  // until the sign is applied. Longer numbers that overflow even this are reported by from_chars.
  std::int64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // The end must be the end of the text, otherwise "12abc" would read as 12.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

// Only AutoConnect differs from the read defaults: a new file says 0, while a file that lacks the
// key reads as true.
Options createdOptions() {
  Options options;
  options.autoConnect = false;
  return options;
}

std::string createdFileText() {
  const Options options = createdOptions();
  std::string text = "[" + std::string(kSection) + "]\r\n";
  for (const Field& field : kFields) {
    if (field.key == OptionKey::ConDevice) continue;  // written only once the user sets it
    appendLine(text, field.name, valueText(options, field.key));
    // The module keys are not rows of kFields, so their place in the file is fixed here, straight
    // after CommentLine.
    if (field.key == OptionKey::CommentLine) {
      for (std::size_t module = 0; module < kModuleCount; ++module) {
        appendLine(text, moduleKey(module), "0");
      }
    }
  }
  return text;
}

// Works on its own copy. An AutoSaveTime of 9 becomes -1, since the list has rows 0 to 6.
// loadForStartUp() then writes the connection keys from this result, so an index outside its list
// goes back to the file as -1.
Options heldByControls(Options options) {
  options.autoSaveIndex = rowOrNone(options.autoSaveIndex, kAutoSaveIntervals.size());
  // Columns run from 0 to 100 inclusive, hence one row more than the last column.
  options.commentLineIndex = rowOrNone(options.commentLineIndex, kLastCommentColumn + 1);
  options.insertionModeIndex = rowOrNone(options.insertionModeIndex, kInsertionModeCount);
  options.comPortIndex = rowOrNone(options.comPortIndex, kComPortCount);
  options.baudIndex = rowOrNone(options.baudIndex, link::supportedBaudRates().size());
  // One radio group: the cable's button is set after the converter's.
  if (options.serialCable) options.usbConverter = false;
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  // This view looks into the string assigned below; the trimmed part is copied into a new string
  // before the old one is replaced.
  const std::string_view path = options.devicePath;
  const auto first = path.find_first_not_of(kBlanks);
  options.devicePath =
      first == std::string_view::npos
          ? std::string()
          : std::string(path.substr(first, path.find_last_not_of(kBlanks) - first + 1));
  return options;
}

// Takes one item per pass up to the next comma. For "0,3,12" it adds 0, then 3, then 12, and
// returns when no comma is left. Blanks are refused, as from_chars does not skip them, and "3,"
// fails on the empty item after its comma.
std::optional<std::vector<std::uint8_t>> parseModuleList(std::string_view text) {
  std::vector<std::uint8_t> modules;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    // Comparing with the last number accepted is enough to refuse both duplicates and a wrong
    // order.
    if (item.empty() || error != std::errc() || end != item.data() + item.size() ||
        value >= kModuleCount || (!modules.empty() && value <= modules.back())) {
      return std::nullopt;
    }
    modules.push_back(static_cast<std::uint8_t>(value));
    if (comma == std::string_view::npos) return modules;
    text.remove_prefix(comma + 1);
  }
}

// Keeps the order it is given, so the modules must already ascend for parseModuleList() to accept
// the text. An empty span gives an empty text, which that function refuses and readOptions() turns
// back into an empty list.
std::string moduleListText(std::span<const std::uint8_t> modules) {
  std::string text;
  for (const std::uint8_t module : modules) {
    if (!text.empty()) text += ',';
    text += std::to_string(module);
  }
  return text;
}

Options readOptions(std::string_view iniText) {
  const IniText ini = IniText::parse(iniText);
  Options options;
  for (const Field& field : kFields) {
    std::visit(
        [&](auto member) {
          // The target still holds its default here, which is why it is also passed as the
          // fallback.
          auto& target = options.*member;
          using Value = std::remove_reference_t<decltype(target)>;
          if constexpr (std::is_same_v<Value, bool>) {
            target = readBool(ini, field.name, target);
          } else if constexpr (std::is_same_v<Value, int>) {
            target = readInt(ini, field.name, target);
          } else {
            target = ini.value(kSection, field.name).value_or(target);
          }
        },
        field.member);
  }
  if (const auto modules = ini.value(kSection, kSimulatedModulesKey)) {
    // One bad item discards the whole list, so no partial selection is taken over.
    options.simulatedModules = parseModuleList(*modules).value_or(std::vector<std::uint8_t>());
  }
  options.stimulusFile = ini.value(kSection, kStimulusFileKey).value_or("");
  return options;
}

// Top and Left may be any int, negative ones included; no screen limits are applied here.
WindowSettings readWindowSettings(std::string_view iniText) {
  const IniText ini = IniText::parse(iniText);
  WindowSettings window;
  window.top = readInt(ini, "Top", window.top);
  window.left = readInt(ini, "Left", window.left);
  for (std::size_t module = 0; module < kModuleCount; ++module) {
    window.selectedModules[module] = readBool(ini, moduleKey(module), false);
  }
  return window;
}

std::span<const AutoSaveInterval> autoSaveIntervals() { return kAutoSaveIntervals; }

// An index of -1, as heldByControls() gives for no selection, falls back to row 5 and so to
// 1200000 milliseconds.
int autoSaveIntervalMs(int index) {
  const int row = index >= 0 && index < static_cast<int>(kAutoSaveIntervals.size())
                      ? index
                      : Options{}.autoSaveIndex;
  return kAutoSaveIntervals[static_cast<std::size_t>(row)].milliseconds;
}

// Both ends count as valid: 0 and 100 are returned as they are, while -1 and 101 give 50.
int rightEdgeColumn(int index) {
  return index >= 0 && index <= kLastCommentColumn ? index : Options{}.commentLineIndex;
}

}  // namespace qx::settings
