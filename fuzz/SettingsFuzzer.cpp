// The config.ini reader on any bytes: the options and the window settings it reads, and the
// INI text under them, whose promises are checked: the bytes come back unchanged, and a value
// that was set reads back while the rest of the file keeps its bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/IniText.h"
#include "settings/Options.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace qx::settings;

  const Options options = readOptions(text);
  const WindowSettings window = readWindowSettings(text);
  require(rightEdgeColumn(options.commentLineIndex) >= 0 &&
              rightEdgeColumn(options.commentLineIndex) <= kLastCommentColumn,
          "the right edge is a column of the editor");
  require(autoSaveIntervalMs(options.autoSaveIndex) > 0, "auto-save has an interval");
  (void)window;

  IniText ini = IniText::parse(text);
  require(ini.text() == text, "the text comes back byte for byte");

  // Set the first value of the section, then read it back.
  ini.setValue(kSection, "LogParameters", "0");
  require(ini.value(kSection, "LogParameters") == "0", "a value that was set reads back");
  ini.setValue(kSection, "AutoLoadFile", "c:\\");
  require(ini.value(kSection, "AutoLoadFile") == "c:\\", "backslashes read back as written");
  require(ini.value(kSection, "LogParameters") == "0", "setting one key leaves another");
  const IniText again = IniText::parse(ini.text());
  require(again.text() == ini.text(), "an edited file parses back to itself");
  require(readOptions(ini.text()).logParameters == false, "the reader sees the edited value");
  return 0;
}
