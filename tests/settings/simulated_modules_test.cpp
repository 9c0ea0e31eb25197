/*
 * Checks the optional list of simulated modules, first as text and then as an entry in a real
 * configuration file. parseModuleList and moduleListText must be inverses for valid lists. The
 * file test runs in order, since each step builds on the contents the one before left behind:
 * created, written, then spoilt.
 */
#include <gtest/gtest.h>

#include "settings/SimulatedModules.h"
#include "tests/settings/CreatedConfig.h"

namespace qx::settings {
namespace {

using testing::kCreatedFile;
using testing::readBytes;
using testing::TempFolder;

using Modules = std::vector<std::uint8_t>;

struct ListCase {
  std::string_view text;
  std::optional<Modules> modules;
};

// A valid list is strictly ascending, within 0 to 15 and free of blanks, so "2,1", "1,1" and "16"
// are refused whole instead of being repaired.
TEST(SimulatedModules, ModuleListText) {
  const ListCase cases[] = {
      {"0", Modules{0}},
      {"0,1,2", Modules{0, 1, 2}},
      {"3,12,15", Modules{3, 12, 15}},
      {"", std::nullopt},
      {"16", std::nullopt},
      {"2,1", std::nullopt},
      {"1,1", std::nullopt},
      {"1,,2", std::nullopt},
      {"1,", std::nullopt},
      {" 1", std::nullopt},
      {"-1", std::nullopt},
      {"a", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const ListCase& c : cases) {
    EXPECT_EQ(parseModuleList(c.text), c.modules) << c.text;
    // Each accepted text is the only spelling of its list, so writing the list must give the same
    // text back. Refused texts have no list to write.
    if (c.modules) {
      EXPECT_EQ(moduleListText(*c.modules), c.text);
    }
  }
}

TEST(SimulatedModules, WrittenOnlyWhenChosenAndReadBack) {
  TempFolder folder;
  const ConfigFile file(folder.path() / "config.ini");
  ASSERT_TRUE(file.create().ok());
  EXPECT_EQ(readSimulatedModules(file), std::nullopt);
  EXPECT_EQ(readBytes(file.path()), kCreatedFile);

  ASSERT_TRUE(writeSimulatedModules(file, Modules{4, 9}).ok());
  EXPECT_EQ(readSimulatedModules(file), (Modules{4, 9}));
  // One line more at the end of the section; every other byte as it was.
  EXPECT_EQ(readBytes(file.path()), std::string(kCreatedFile) + "SimModules=4,9\r\n");
  Options withModules = createdOptions();
  withModules.simulatedModules = {4, 9};
  EXPECT_EQ(file.readOptions(), withModules);

  // The entry is now present but unreadable. It counts as not chosen, and the other options are
  // still read normally.
  ASSERT_TRUE(file.writeValue(kSimulatedModulesKey, "garbage").ok());
  EXPECT_EQ(readSimulatedModules(file), std::nullopt);
  EXPECT_EQ(file.readOptions(), createdOptions());
}

}  // namespace
}  // namespace qx::settings
