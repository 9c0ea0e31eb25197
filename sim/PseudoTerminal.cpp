#include "sim/PseudoTerminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace qx::sim {

namespace {

Result<> failure(const char* what) {
  return Result<>::failure(std::string(what) + ": " + std::strerror(errno));
}

// What a simulator links to: a pseudo-terminal's slave.
bool isPseudoTerminalPath(const std::string& path) { return path.starts_with("/dev/pts/"); }

// A whole-file write lock on the slave marks a served terminal.
struct flock servedMark(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

// The process that serves the pseudo-terminal at `path`: -1 when none does (the terminal is
// gone, or its number was given to another terminal), 0 when it is served by an unknown one.
pid_t servingProcess(const std::string& path) {
  const int terminal = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (terminal < 0) return errno == EBUSY ? 0 : -1;  // held exclusively by a program using it
  struct flock lock = servedMark(F_WRLCK);
  const bool asked = ::fcntl(terminal, F_GETLK, &lock) == 0;
  ::close(terminal);
  if (!asked || lock.l_type == F_UNLCK) return -1;
  return lock.l_pid;
}

}  // namespace

PseudoTerminal::~PseudoTerminal() {
  if (m_slave >= 0) ::close(m_slave);
  if (m_master >= 0) ::close(m_master);
}

Result<> PseudoTerminal::open() {
  m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (m_master < 0) return failure("posix_openpt");
  if (::grantpt(m_master) != 0) return failure("grantpt");
  if (::unlockpt(m_master) != 0) return failure("unlockpt");
  const char* name = ::ptsname(m_master);
  if (name == nullptr) return failure("ptsname");
  m_slaveName = name;
  m_slave = ::open(name, O_RDWR | O_NOCTTY);
  if (m_slave < 0) return failure(m_slaveName.c_str());
  termios settings{};
  if (::tcgetattr(m_slave, &settings) != 0) return failure("tcgetattr");
  ::cfmakeraw(&settings);
  if (::tcsetattr(m_slave, TCSANOW, &settings) != 0) return failure("tcsetattr");
  struct flock lock = servedMark(F_WRLCK);
  if (::fcntl(m_slave, F_SETLK, &lock) != 0) return failure("fcntl(F_SETLK)");
  const int flags = ::fcntl(m_master, F_GETFL);
  if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0) return failure("fcntl");
  return {};
}

Result<> placeLink(const std::string& link, const std::string& target) {
  struct stat info {};
  if (::lstat(link.c_str(), &info) == 0) {
    if (!S_ISLNK(info.st_mode))
      return Result<>::failure(link + " exists and is not a symbolic link; choose another path");
    std::error_code error;
    const std::string pointsAt = std::filesystem::read_symlink(link, error).string();
    if (error || !isPseudoTerminalPath(pointsAt)) {
      return Result<>::failure(link + " exists (a symbolic link to " + pointsAt +
                               "); choose another path");
    }
    if (const pid_t server = servingProcess(pointsAt); server >= 0) {
      return Result<>::failure(
          link + " is served by a running simulator" +
          (server > 0 ? " (process " + std::to_string(server) + ")" : std::string()) +
          "; stop it or choose another path");
    }
    // The stale link of a simulator that ended without removing it.
    if (::unlink(link.c_str()) != 0) return Result<>::failure(link + ": " + std::strerror(errno));
  } else if (errno != ENOENT) {
    return Result<>::failure(link + ": " + std::strerror(errno));
  }
  if (::symlink(target.c_str(), link.c_str()) != 0)
    return Result<>::failure(link + ": " + std::strerror(errno));
  return {};
}

void removeLink(const std::string& link, const std::string& target) {
  std::error_code error;
  if (std::filesystem::read_symlink(link, error) == target) ::unlink(link.c_str());
}

}  // namespace qx::sim
