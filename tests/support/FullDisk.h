#pragma once

// A real full disk for tests: a small tmpfs mounted on a fresh folder and filled up to the last
// byte. Mounting needs root (CAP_SYS_ADMIN) and Linux; without them `skipReason()` says why and
// tests skip.

#if defined(__linux__)
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace qx::test {

class FullDisk {
 public:
#if defined(__linux__)
  FullDisk() {
    char pattern[] = "/tmp/qx-full-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      m_skipReason = std::string("mkdtemp: ") + std::strerror(errno);
      return;
    }
    m_path = pattern;
    if (::mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=64k") != 0) {
      m_skipReason = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
      return;
    }
    m_mounted = true;
  }
  ~FullDisk() {
    if (m_mounted) ::umount2(m_path.c_str(), MNT_DETACH);
    if (!m_path.empty()) ::rmdir(m_path.c_str());
  }
#else
  FullDisk() : m_skipReason("no tmpfs to fill on this system") {}
#endif
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  // Empty when the disk is there.
  const std::string& skipReason() const { return m_skipReason; }
  const std::filesystem::path& path() const { return m_path; }

  // Fills every free byte with one file; true when a write then failed for want of space.
  bool fill() {
    std::FILE* filler = std::fopen((m_path / "filler").string().c_str(), "wb");
    if (filler == nullptr) return false;
    const std::vector<char> block(4096, 'f');
    std::setvbuf(filler, nullptr, _IONBF, 0);
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    while (std::fwrite(block.data(), 1, 1, filler) == 1) {
    }
    const bool full = errno == ENOSPC;
    std::fclose(filler);
    return full;
  }

 private:
  std::filesystem::path m_path;
  std::string m_skipReason;
  bool m_mounted = false;
};

}  // namespace qx::test
