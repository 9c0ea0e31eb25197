#pragma once

// The editor's settings as config.ini carries them from one run to the next: one section
// "Options", booleans written 1 or 0 and read as any non-zero integer, integers in decimal,
// strings as written. An entry that is missing or unreadable takes its read default.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/Model.h"

namespace qx::settings {

// The program model's count, as the settings index it.
inline constexpr std::size_t kModuleCount = static_cast<std::size_t>(qx::kModuleCount);

inline constexpr std::string_view kSection = "Options";
// Keys of the simulation's choices, each written only once the user makes it.
inline constexpr std::string_view kSimulatedModulesKey = "SimModules";
inline constexpr std::string_view kStimulusFileKey = "SimInputs";

inline constexpr int kInsertionModeCount = 3;  // CommandHelp: blank, with commas, completed
inline constexpr int kComPortCount = 9;        // ConCom: COM1..COM9

// The editor's settings: those of the options dialog, then the simulation's choices. The member
// initialisers are the read defaults.
struct Options {
  bool logParameters = true;          // LogParameters: write the parameter listing
  bool logFunctions = true;           // LogFunctions: write the command listing
  bool autoSave = true;               // AutoSave
  int autoSaveIndex = 5;              // AutoSaveTime: row of autoSaveIntervals()
  bool autoLoad = true;               // AutoLoad
  std::string autoLoadFile = "c:\\";  // AutoLoadFile: the bytes as stored
  bool debugFile = true;              // DebugFile: program table and device image files
  bool saveBeforeCompile = true;      // SaveComp
  int commentLineIndex = 50;          // CommentLine: the editor's right-edge column
  bool autoConnect = true;            // AutoConnect (a created file holds 0)
  int insertionModeIndex = 0;         // CommandHelp: 0 blank, 1 with commas, 2 completed
  bool usbConverter = false;          // ConUsb: the "UsbToRs485" converter
  bool serialCable = true;            // ConRS: the "USB <-> Serial Cable"
  int comPortIndex = 0;               // ConCom: COM1..COM9, stored only
  int baudIndex = 0;                  // ConBr: row of the link's rates, 9600 first
  std::string devicePath;             // ConDevice: empty finds the converter by description
  std::vector<std::uint8_t> simulatedModules;  // SimModules: the last "Simulated modules..."
  std::string stimulusFile;                    // SimInputs: the simulation's stimulus file

  bool operator==(const Options&) const = default;
};

// What the main window keeps in the file: ProgQx0..ProgQx15, Top, Left.
struct WindowSettings {
  int top = 10;
  int left = 10;
  std::array<bool, kModuleCount> selectedModules{};

  bool operator==(const WindowSettings&) const = default;
};

// One config.ini key of Options each.
enum class OptionKey {
  LogParameters,
  LogFunctions,
  AutoSave,
  AutoSaveTime,
  AutoLoad,
  AutoLoadFile,
  DebugFile,
  SaveComp,
  CommentLine,
  AutoConnect,
  CommandHelp,
  ConUsb,
  ConRS,
  ConCom,
  ConBr,
  ConDevice,
};

std::string_view keyName(OptionKey key);
// ProgQx0 .. ProgQx15: module k selected in the main window.
std::string moduleKey(std::size_t module);
// The key's value in `options` as the file holds it.
std::string valueText(const Options& options, OptionKey key);

// The keys the OK button writes, in this order.
inline constexpr std::array<OptionKey, 10> kDialogKeys = {
    OptionKey::LogParameters, OptionKey::LogFunctions, OptionKey::AutoSave, OptionKey::AutoSaveTime,
    OptionKey::AutoLoad,      OptionKey::DebugFile,    OptionKey::SaveComp, OptionKey::CommentLine,
    OptionKey::AutoConnect,   OptionKey::CommandHelp};
// The keys written on every change of the connection controls, in this order.
inline constexpr std::array<OptionKey, 4> kConnectionKeys = {OptionKey::ConUsb, OptionKey::ConRS,
                                                             OptionKey::ConCom, OptionKey::ConBr};

// The values a file created at first start holds.
Options createdOptions();
// The bytes of a file created at first start: section "Options" and the creation value of every
// key in the fixed order, ProgQx0..ProgQx15 after CommentLine; no ConDevice, Top or Left.
std::string createdFileText();

// The value the options dialog's controls hold once they show `options`: an index outside its
// list is -1 (no selection), and ConRS wins when both connection types are set.
Options heldByControls(Options options);

// "0,3,12": addresses 0 to 15, ascending, each once. Nothing for any other text, empty included.
std::optional<std::vector<std::uint8_t>> parseModuleList(std::string_view text);
std::string moduleListText(std::span<const std::uint8_t> modules);

// Reads the options from INI text in memory. Never fails and never throws on any bytes: the
// reader entry point for fuzzing.
Options readOptions(std::string_view iniText);
WindowSettings readWindowSettings(std::string_view iniText);

// A boolean or integer entry as the file's reader takes it: decimal with an optional sign,
// blanks around, within 32 bits; nothing otherwise.
std::optional<int> parseInteger(std::string_view text);

struct AutoSaveInterval {
  std::string_view listText;
  int milliseconds;
};
// The AutoSaveTime list, index 0..6.
std::span<const AutoSaveInterval> autoSaveIntervals();
// The interval of an AutoSaveTime index; outside the list, that of the default index
// (20 minutes), so that a damaged entry still saves the program.
int autoSaveIntervalMs(int index);

inline constexpr int kLastCommentColumn = 100;
// The right-edge column for a CommentLine index: the index itself within 0..100, else the
// default column 50.
int rightEdgeColumn(int index);

}  // namespace qx::settings
