#pragma once

// What the editor tells about each command: the Polish help texts, the labels of the parameter
// dialog, the place in the hint panel and the completion list, and the picture's scene. Indexed
// by command id like the catalogue, so a new command is a row here beside its catalogue row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/Catalogue.h"

namespace qx {

// The background of a command's picture and of the rectangle behind it.
enum class HelpColour : std::uint8_t { Amber, Navy };

enum class PictureKind : std::uint8_t {
  None,
  Axis,          // a linear axis acting out the command, headed by an example call
  ProgramLines,  // numbered program lines with a bar stepping through them
};

enum class AxisMotion : std::uint8_t {
  StepDivision,
  MinimumSpeed,
  MaximumSpeed,
  Acceleration,
  Enable,
  Disable,
  ConstantSpeed,
  AbsoluteTarget,
  Homing,
  Brake,
  Stop,
  Power,
};

// The scene of one picture. An axis scene uses `caption` and `motion`. A program scene shows
// `lines`; the bar visits them in the order of the digits of `steps`, and a note box shows
// `before` until the bar reaches position `switchStep` of `steps`, then `after` (an empty text
// hides the box).
struct PictureScene {
  PictureKind kind = PictureKind::None;
  std::string_view caption;
  AxisMotion motion = AxisMotion::Stop;
  std::array<std::string_view, 4> lines{};
  std::string_view steps;
  std::uint8_t switchStep = 0;
  std::string_view before;
  std::string_view after;
};

inline constexpr int kPictureCount = 27;  // commands 0..26 have a picture of their own
inline constexpr int kPanelGroups = 6;

struct CommandHelp {
  // Title, "$$", description; "$" breaks a line (see splitHelpText).
  std::string_view description;
  // Argument letters in parentheses padded to 10 characters, "$$", then per parameter a line
  // "X - name" and, for most, a line with the allowed values indented by four spaces.
  std::string_view parameters;
  // Labels of the dialog's second to fourth edit box; the first is always kAddressLabel.
  std::array<std::string_view, 3> dialogLabels;
  HelpColour colour;
  std::int8_t pictureOf;  // id of the picture shown, -1 for none
  std::uint8_t panelGroup;
  std::uint8_t panelSlot;  // row in the hint panel, 0 at the top
  std::uint8_t completionPosition;
};

inline constexpr std::string_view kAddressLabel = "Adres Quexa/silnika  [0:15]";
inline constexpr std::string_view kLinearUnitsNote =
    "Jednostki parametrów dla ruchu liniowego są wrażone odpowiednio w (mm), (mm/s), (mm/s^2)";
inline constexpr std::string_view kRotaryUnitsNote =
    "Jednostki parametrów dla ruchu obrotowego są wrażone odpowiednio w (obr), (obr/s), "
    "(obr/s^2)";

const std::array<CommandHelp, kCommandKinds>& commandHelp();
const std::array<PictureScene, kPictureCount>& pictureScenes();

// The scene of the picture command `id` shows, or nullptr when it shows none.
const PictureScene* pictureOfCommand(std::uint8_t id);

// Splits a help text at each "$". Every "$" ends a line, also an empty one; the text after the
// last "$" is a line only when it is not empty.
std::vector<std::string> splitHelpText(std::string_view text);

// The lines of the parameter memo: the command name glued to its parameter text.
std::vector<std::string> parameterHelpLines(std::uint8_t id);

// The string parameters the language knows: memory variables, states and edges.
const std::array<std::string_view, 15>& languageKeywords();

// Command names and language keywords in upper case, sorted: the highlighter's word list.
std::vector<std::string> highlightKeywords();

// Command ids in the order of the completion list; an entry's text is completionEntry(id).
std::array<std::uint8_t, kCommandKinds> completionOrder();
std::string completionEntry(std::uint8_t id);

// The insertion modes, numbered as the options list shows them.
enum class InsertionMode : std::uint8_t {
  BlankCommand = 0,
  CommandWithCommas = 1,
  CompletedCommand = 2
};

// Text put in front of the caret line by the first two modes: "Name() " or "Name(,,) ".
std::string commandTemplate(std::uint8_t id, InsertionMode mode);

// "Name(a,b,...)": the arguments joined by commas, none checked.
std::string commandCall(std::string_view name, const std::vector<std::string>& arguments);

// One line of parameter help shown while a call is typed, with the byte range of each
// parameter's part in it.
struct CallTip {
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> parameterSpans;  // begin, end
};
CallTip callTip(std::uint8_t id);

// The command call the caret is in, given the line's text before the caret.
struct CallPosition {
  std::uint8_t id;
  int parameter;          // 0 for the first argument
  std::size_t openParen;  // byte offset of the call's "("
};
std::optional<CallPosition> callAtCaret(std::string_view lineBeforeCaret);

// The word the completion list replaces: bytes [begin, end) around `caret`, bounded by the
// line's ends and by "(", ")", "[", "]", "." and space.
struct WordRange {
  std::size_t begin;
  std::size_t end;
};
WordRange completionWord(std::string_view line, std::size_t caret);

}  // namespace qx
