#pragma once

// Build outputs: the program table and device image files, the parameter and command
// listings, and the texts of the preview pages.

#include <array>
#include <cstdint>
#include <filesystem>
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

// The nine header lines of every listing, without line ends.
std::vector<std::string> listingHeader(std::string_view title, const ListingContext& context);

// Begin `paramerets.txt` / `functions.txt`: fresh file holding only the header.
// Failures are silent: a listing that cannot be written is skipped.
void startParameterListing(const ListingContext& context);
void startCommandListing(const ListingContext& context);

// Append one block; the file is opened, appended to and closed on every call.
void appendParameterRecord(const std::filesystem::path& buildDir, const NamedParameter& param,
                           std::uint32_t number, std::string_view decimalSeparator);
void appendCommandRecord(const std::filesystem::path& buildDir, const StoredCommand& command,
                         std::uint32_t number, std::string_view decimalSeparator);

// Write `program.txt` and `program_data.qxp`. The caller decides whether the program table
// switch is on. Failures are silent.
void writeProgramTable(const CompiledProgram& comp, const ListingContext& context);

// Texts of the variables page and of the sixteen module preview pages.
std::vector<std::string> variablesPage(const CompiledProgram& comp,
                                       std::string_view decimalSeparator);
std::array<std::vector<std::string>, kModuleCount> modulePages(const CompiledProgram& comp,
                                                               std::string_view decimalSeparator);

}  // namespace qx::listings
