// The bus simulator on a thread behind a pseudo-terminal, as the serial path's tests use it.

#include <gtest/gtest.h>

#include <filesystem>

#include "sim/PseudoTerminalBus.h"
#include "tests/support/TempFolder.h"

namespace qx::sim {
namespace {

TEST(PseudoTerminalBus, StartsStopsAndRestarts) {
  PseudoTerminalBus bus;
  EXPECT_FALSE(bus.isRunning());
  EXPECT_TRUE(bus.devicePath().empty());

  SimulatorOptions options;
  options.modules = {1, 2};
  ASSERT_EQ(bus.start(options).error, std::string());
  EXPECT_TRUE(bus.isRunning());
  const std::string first = bus.devicePath();
  EXPECT_TRUE(std::filesystem::exists(first));
  EXPECT_EQ(bus.options().modules, options.modules);

  // Starting again replaces the running bus with a new terminal.
  options.modules = {5};
  ASSERT_EQ(bus.start(options).error, std::string());
  EXPECT_TRUE(bus.isRunning());
  EXPECT_EQ(bus.options().modules, std::vector<std::uint8_t>{5});
  EXPECT_TRUE(std::filesystem::exists(bus.devicePath()));

  bus.stop();
  EXPECT_FALSE(bus.isRunning());
  EXPECT_TRUE(bus.devicePath().empty());
  bus.stop();  // twice is harmless
}

TEST(PseudoTerminalBus, ReportsWhatKeepsItFromStarting) {
  test::TempFolder folder;
  test::writeBytes(folder.path() / "file", "");
  PseudoTerminalBus bus;
  SimulatorOptions options;
  // A dump directory below a plain file cannot be made.
  options.dumpDirectory = (folder.path() / "file" / "dumps").string();
  const std::string error = bus.start(options).error;
  EXPECT_EQ(error.rfind(options.dumpDirectory + ": ", 0), 0u) << error;
  EXPECT_FALSE(bus.isRunning());

  options.dumpDirectory = (folder.path() / "made" / "here").string();
  ASSERT_EQ(bus.start(options).error, std::string());
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "made" / "here"));
}

}  // namespace
}  // namespace qx::sim
