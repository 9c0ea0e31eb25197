// A converter's latency timer lowered where it can be, and said how to lower where it cannot;
// a port that cannot be opened named with its fix. The kernel's device folder is a folder of
// the test's own.

#include "serial/PortAccess.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

namespace qx::serial {
namespace {

namespace fs = std::filesystem;

class PortAccess : public ::testing::Test {
 protected:
  QTemporaryDir m_folder;
  fs::path root() const { return fs::path(m_folder.path().toStdString()) / "tty"; }
  fs::path device(const std::string& name) const {
    return fs::path(m_folder.path().toStdString()) / name;
  }
  // A device node stand-in and its latency attribute holding `text`.
  void makeConverter(const std::string& name, const std::string& text) {
    std::ofstream(device(name)) << "";
    fs::create_directories(root() / name / "device");
    std::ofstream(root() / name / "device" / "latency_timer") << text;
  }
};

TEST_F(PortAccess, LowersTheLatencyTimerWhereItCan) {
  const struct {
    const char* name;
    const char* text;
    std::optional<int> before;
    std::optional<int> after;
    const char* line;
  } rows[] = {
      {"ttyUSB0", "16\n", 16, 1, "receive latency 1 ms (lowered from 16 ms)"},
      {"ttyUSB1", "1\n", 1, 1, "receive latency 1 ms"},
      {"ttyUSB2", "garbage", std::nullopt, std::nullopt, "receive latency: no latency timer"},
  };
  for (const auto& row : rows) {
    makeConverter(row.name, row.text);
    const ReceiveLatency latency = requestLowLatency(-1, device(row.name), root());
    EXPECT_EQ(latency.beforeMs, row.before) << row.name;
    EXPECT_EQ(latency.afterMs, row.after) << row.name;
    EXPECT_TRUE(latency.advice.empty()) << row.name;
    EXPECT_EQ(describeLatency(latency), row.line) << row.name;
    EXPECT_EQ(latencyTimerMs(device(row.name), root()), row.after) << row.name;
  }
  // A device with no such attribute, a pseudo-terminal for one.
  EXPECT_EQ(requestLowLatency(-1, device("pts7"), root()).beforeMs, std::nullopt);
}

TEST_F(PortAccess, SaysHowToLowerATimerItCannotWrite) {
  // A number that not even root may write stands for an attribute only root may write.
  fs::create_directories(root() / "ttyUSB3" / "device");
  fs::create_symlink("/proc/sys/kernel/ngroups_max", root() / "ttyUSB3" / "device" / "latency_timer");
  std::ofstream(device("ttyUSB3")) << "";
  const ReceiveLatency latency = requestLowLatency(-1, device("ttyUSB3"), root());
  ASSERT_TRUE(latency.beforeMs.has_value());
  EXPECT_GT(*latency.beforeMs, 1);
  EXPECT_NE(latency.advice.find("60-qx-converter-latency.rules"), std::string::npos)
      << latency.advice;
  EXPECT_NE(describeLatency(latency).find("every answer waits"), std::string::npos);
}

TEST_F(PortAccess, OpenFailuresNameTheFix) {
  const fs::path port = device("ttyUSB4");
  std::ofstream(port) << "";
  const group* dialout = ::getgrnam("dialout");
  ASSERT_NE(dialout, nullptr);
  ASSERT_EQ(::chown(port.c_str(), static_cast<uid_t>(-1), dialout->gr_gid), 0);
  EXPECT_EQ(describeOpenFailure(port, EACCES),
            port.string() + ": permission denied; add your user to the group dialout "
                            "(sudo usermod -aG dialout $USER) and log in again");
  EXPECT_EQ(describeOpenFailure(port, EBUSY),
            port.string() + ": busy; another program has the port open");
  EXPECT_EQ(describeOpenFailure("/dev/ttyUSB99", ENOENT), "/dev/ttyUSB99: no such device");
}

}  // namespace
}  // namespace qx::serial
