#pragma once

// Running qx as a child process: once to completion, or `qx simulate` in the background.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qx::test {

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs qx with `arguments` to its end, stdin closed. With `interruptAfterMs`, sends SIGINT
// that long after the start.
Outcome runQx(const std::vector<std::string>& arguments, int interruptAfterMs = -1);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& text);
std::vector<std::string> splitLines(const std::string& text, const std::string& end = "\n");

// A fresh folder under /tmp, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// `qx simulate --link LINK ...` in the background; stops it with SIGTERM.
class Simulator {
 public:
  Simulator(const std::filesystem::path& link, const std::vector<std::string>& options);
  ~Simulator();
  bool ready() const { return m_ready; }
  // SIGTERM, then the exit status.
  int stop();

 private:
  pid_t m_pid = -1;
  bool m_ready = false;
};

}  // namespace qx::test
