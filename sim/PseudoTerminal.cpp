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

std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

PseudoTerminal::~PseudoTerminal() {
  if (m_slave >= 0) ::close(m_slave);
  if (m_master >= 0) ::close(m_master);
}

std::string PseudoTerminal::open() {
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
  const int flags = ::fcntl(m_master, F_GETFL);
  if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0) return failure("fcntl");
  return {};
}

std::string placeLink(const std::string& link, const std::string& target) {
  struct stat info {};
  if (::lstat(link.c_str(), &info) == 0) {
    if (!S_ISLNK(info.st_mode)) return link + " exists and is not a symbolic link";
    ::unlink(link.c_str());
  }
  if (::symlink(target.c_str(), link.c_str()) != 0) return link + ": " + std::strerror(errno);
  return {};
}

void removeLink(const std::string& link, const std::string& target) {
  std::error_code error;
  if (std::filesystem::read_symlink(link, error) == target) ::unlink(link.c_str());
}

}  // namespace qx::sim
