#pragma once

// Build outputs: the program table and device image files, the parameter and command
// listings, and the texts of the preview pages.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/Model.h"
#include "compiler/TextFormat.h"

namespace qx::listings {

// Every line of a text listing ends with CR LF CR.
inline constexpr std::string_view kLineEnd = "\r\n\r";

// What the user's locale decides: date and time as already formatted by the shell
// (short date, long time) and the decimal separator of floats.
struct LocaleTexts {
  std::string date;
  std::string time;
  std::string decimalSeparator = ".";
};

struct ListingContext {
  std::filesystem::path buildDir;  // created when missing
  LocaleTexts locale;
  std::string programFile;         // empty while the program is untitled
  unsigned programmedModules = 0;  // shown after "Number of devices: "
};

// A build file that could not be written, with the system's reason ("No space left on device").
struct UnwrittenFile {
  std::filesystem::path path;
  std::string reason;
  bool operator==(const UnwrittenFile&) const = default;
};

// One line naming what was not written, for a status panel: "Build file not written:
// program_data.qxp (No space left on device)"; the reason is the first file's.
std::string unwrittenFilesText(std::span<const UnwrittenFile> files);

// The nine header lines of every listing, without line ends.
std::vector<std::string> listingHeader(std::string_view title, const ListingContext& context);

// The bytes each operation below writes, built in memory: one parameter or command block, and
// the program table and device image.
std::string parameterRecordText(const NamedParameter& param, std::uint32_t number,
                                std::string_view decimalSeparator);
std::string commandRecordText(const StoredCommand& command, std::uint32_t number,
                              std::string_view decimalSeparator);
struct ProgramTableTexts {
  std::string table;  // program.txt
  std::string image;  // program_data.qxp
};
ProgramTableTexts programTableTexts(const CompiledProgram& comp, const ListingContext& context);

// Begin `paramerets.txt` / `functions.txt`: fresh file holding only the header. A listing that
// cannot be written is skipped; what failed comes back for the caller to show or ignore.
[[nodiscard]] std::optional<UnwrittenFile> startParameterListing(const ListingContext& context);
[[nodiscard]] std::optional<UnwrittenFile> startCommandListing(const ListingContext& context);

// Append one block; the file is opened, appended to and closed on every call.
[[nodiscard]] std::optional<UnwrittenFile> appendParameterRecord(
    const std::filesystem::path& buildDir, const NamedParameter& param, std::uint32_t number,
    std::string_view decimalSeparator);
[[nodiscard]] std::optional<UnwrittenFile> appendCommandRecord(
    const std::filesystem::path& buildDir, const StoredCommand& command, std::uint32_t number,
    std::string_view decimalSeparator);

// Write `program.txt` and `program_data.qxp`. The caller decides whether the program table
// switch is on. Each file is written under a temporary name and renamed into place; a file
// that cannot be written is removed rather than left stale or truncated, and is returned.
[[nodiscard]] std::vector<UnwrittenFile> writeProgramTable(const CompiledProgram& comp,
                                                           const ListingContext& context);

// Texts of the variables page and of the sixteen module preview pages.
std::vector<std::string> variablesPage(const CompiledProgram& comp,
                                       std::string_view decimalSeparator);
std::array<std::vector<std::string>, kModuleCount> modulePages(const CompiledProgram& comp,
                                                               std::string_view decimalSeparator);

}  // namespace qx::listings
