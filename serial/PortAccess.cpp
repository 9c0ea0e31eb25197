/*
 * Asks a serial device's kernel driver to hand on received bytes sooner, and words the reason when
 * a port does not open. The request goes two ways: a flag set through the open descriptor, then
 * the latency_timer attribute, found through the device path. That attribute is read, written and
 * read again, so the result shows what the driver kept. Failures come back as empty optionals, a
 * false flag or advice text.
 */
#include "serial/PortAccess.h"

#include <grp.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace qx::serial {

namespace {

constexpr int kLowestLatencyMs = 1;
constexpr const char* kUdevRule = "/usr/lib/udev/rules.d/60-qx-converter-latency.rules";

// The latency_timer attribute of the device behind `devicePath` (a symlink in /dev/serial
// resolves to its ttyUSBn).
std::filesystem::path latencyAttribute(const std::string& devicePath,
                                       const std::string& deviceRoot) {
  // With the error code, a path that cannot be resolved does not throw; its last component is used
  // instead, so /dev/ttyUSB0 still leads to ttyUSB0/device/latency_timer under the root.
  std::error_code error;
  const std::filesystem::path device = std::filesystem::canonical(devicePath, error);
  const std::filesystem::path name =
      error ? std::filesystem::path(devicePath).filename() : device.filename();
  return std::filesystem::path(deviceRoot) / name / "device" / "latency_timer";
}

std::optional<int> readNumber(const std::filesystem::path& path) {
  std::ifstream file(path);
  int value = 0;
  if (!(file >> value)) return std::nullopt;
  return value;
}

bool writeNumber(const std::filesystem::path& path, int value) {
  std::ofstream file(path);
  file << value << '\n';
  // The stream buffers the number, so a refusal by the kernel shows only once it is flushed;
  // without this the state returned below could miss it.
  file.flush();
  return static_cast<bool>(file);
}

std::string groupOf(const std::string& devicePath) {
  struct stat status {};
  if (::stat(devicePath.c_str(), &status) != 0) return {};
  const group* owner = ::getgrgid(status.st_gid);
  return owner != nullptr ? owner->gr_name : std::to_string(status.st_gid);
}

}  // namespace

ReceiveLatency requestLowLatency(int descriptor, const std::string& devicePath,
                                 const std::string& deviceRoot) {
  ReceiveLatency latency;
  // The flag first: drivers that know it (ftdi_sio among them) lower their timer themselves.
  serial_struct settings{};
  // The current settings are read first because TIOCSSERIAL writes the whole structure back; only
  // the flag may differ.
  if (descriptor >= 0 && ::ioctl(descriptor, TIOCGSERIAL, &settings) == 0) {
    settings.flags |= ASYNC_LOW_LATENCY;
    latency.lowLatencyFlag = ::ioctl(descriptor, TIOCSSERIAL, &settings) == 0;
  }
  const std::filesystem::path attribute = latencyAttribute(devicePath, deviceRoot);
  latency.beforeMs = readNumber(attribute);
  if (!latency.beforeMs) return latency;
  if (*latency.beforeMs > kLowestLatencyMs) writeNumber(attribute, kLowestLatencyMs);
  latency.afterMs = readNumber(attribute);
  // If the second read failed, the first value decides: 16 before and nothing after still gives
  // the advice, while 1 gives none.
  if (latency.afterMs.value_or(*latency.beforeMs) > kLowestLatencyMs) {
    latency.advice =
        "every answer waits that long; to lower it to 1 ms once and for all, "
        "install the udev rule " +
        std::string(kUdevRule) + " (it comes with the Debian package), or run as root: echo 1 > " +
        attribute.string();
  }
  return latency;
}

std::optional<int> latencyTimerMs(const std::string& devicePath, const std::string& deviceRoot) {
  return readNumber(latencyAttribute(devicePath, deviceRoot));
}

std::string describeOpenFailure(const std::string& devicePath, int errorNumber) {
  switch (errorNumber) {
    case EACCES:
    case EPERM: {
      const std::string group = groupOf(devicePath);
      std::string text = devicePath + ": permission denied; ";
      // Empty means that stat failed; for root, joining the group is no advice to give a user.
      if (group.empty() || group == "root") {
        return text + "ask the administrator for read and write access to it";
      }
      return text + "add your user to the group " + group + " (sudo usermod -aG " + group +
             " $USER) and log in again";
    }
    case EBUSY:
      return devicePath + ": busy; another program has the port open";
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return devicePath + ": no such device";
    default:
      return devicePath + ": " + std::strerror(errorNumber);
  }
}

}  // namespace qx::serial
