// Program text of any bytes through the Compile command in memory: compile, report, the two
// listings' blocks, the program table and device image, the preview pages and the program
// checker's findings. Besides
// crashes, leaks and undefined behaviour, it checks what the report and the files promise.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "checker/ProgramChecker.h"
#include "compiler/Compiler.h"
#include "listings/Listings.h"

namespace {

// Aborting turns a broken promise into a crash, which the fuzzer reports with the input that
// caused it; unlike assert, this also works when NDEBUG is defined.
void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// The compiler object holds large tables: one for the whole run, as in the editor.
qx::CompiledProgram& program() {
  // Held by a static pointer and not freed, so the object stays reachable and is no leak. What one
  // input leaves in it is still there when the next compile begins.
  static auto* compiled = new qx::CompiledProgram();
  return *compiled;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qx::CompiledProgram& comp = program();

  std::string parameterListing;
  std::string commandListing;
  std::uint32_t parametersSeen = 0;
  std::uint32_t commandsSeen = 0;
  qx::CompileOptions options;
  // A fixed date and time keep a saved input reproducible.
  options.date = "15.12.2026";
  options.time = "12:00:00";
  options.appendParameterRecord = [&](const qx::NamedParameter& param, std::uint32_t number) {
    // The counter rises before the comparison, so the first record must carry 1; a skipped or
    // repeated number fails at once.
    require(number == ++parametersSeen, "parameters are numbered 1, 2, 3 ...");
    parameterListing += qx::listings::parameterRecordText(param, number, ",");
  };
  options.appendCommandRecord = [&](const qx::StoredCommand& command, std::uint32_t number) {
    require(number == ++commandsSeen, "commands are numbered 1, 2, 3 ...");
    commandListing += qx::listings::commandRecordText(command, number, ".");
  };

  const auto lines = qx::splitProgramText(text);
  const auto report = qx::compile(comp, lines, options);

  // Has to come before the next check, since back() on an empty report would be undefined.
  require(report.size() >= 10, "a report has its frame of lines");
  require(report.back() == (comp.errorCount == 0 ? "Compilation completed - SUCCESS"
                                                 : "Compilation completed - ERROR"),
          "the last line tells the error count's verdict");
  // Matches a whole report line, spaces included: a program of 3 lines needs the label followed by
  // exactly "3".
  require(std::find(report.begin(), report.end(),
                    "    Program lines:         " + std::to_string(lines.size())) != report.end(),
          "every line is counted");
  require(comp.errorCount <= static_cast<std::uint32_t>(qx::kMaxErrors), "ten errors at most");
  require(comp.commandCount == commandsSeen, "every stored command is listed once");
  require(comp.namedParamCount == parametersSeen, "every stored parameter is listed once");
  std::uint32_t programmed = 0;
  std::size_t records = 0;
  for (int module = 0; module < qx::kModuleCount; ++module) {
    require(comp.moduleRecordCount[module] <= static_cast<std::uint32_t>(qx::kRecordsPerModule),
            "a module's records fit its table");
    // The comparison adds 1 for a module with commands and 0 for one without.
    programmed += comp.moduleCommandCount[module] != 0;
    // Counts commands, not table records, so the sum is capped at what one module's table can
    // hold.
    records += std::min<std::uint32_t>(comp.moduleCommandCount[module], qx::kRecordsPerModule);
  }
  require(programmed == comp.programmedModules, "programmed modules are counted right");

  qx::listings::ListingContext context;
  context.locale = {"15.12.2026", "12:00:00", ","};
  context.programmedModules = comp.programmedModules;
  const auto texts = qx::listings::programTableTexts(comp, context);
  // With 3 records the image must be 33 bytes, and the table below at least 99 characters, as each
  // byte takes two digits and a space.
  require(texts.image.size() == records * qx::kRecordSize, "the image holds 11 bytes a record");
  require(texts.table.size() >= texts.image.size() * 3, "each image byte is listed as hex");

  const auto variables = qx::listings::variablesPage(comp, ",");
  require(variables.size() == comp.namedParamCount, "one variables line a parameter");
  const auto pages = qx::listings::modulePages(comp, ".");
  std::size_t shown = 0;
  for (const auto& page : pages) shown += page.size();
  require(shown <= comp.commandCount, "preview pages show stored commands only");

  const auto findings = qx::checkProgram(comp);
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const qx::Finding& finding = findings[i];
    require(finding.line >= 1 && static_cast<std::size_t>(finding.line) <= lines.size(),
            "a finding stands on a program line");
    require(finding.module >= 0 && finding.module < qx::kModuleCount, "a finding names a module");
    require(!finding.text.empty(), "a finding says what is wrong");
    // The test for the first finding keeps i - 1 from wrapping; several findings may share a line.
    require(i == 0 || findings[i - 1].line <= finding.line, "findings come in line order");
  }
  return 0;
}
