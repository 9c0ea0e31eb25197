#pragma once

// Running qx as a child process: once to completion, or `qx simulate` in the background.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace qx::test {

// The longest a test waits for something that is bound to happen: only a failure takes this long,
// and a machine busy with other work never does.
inline constexpr int kEventLimitMs = 30000;

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

using TempDir = test::TempFolder;

struct RunOptions {
  std::string stdinPath;                 // empty: stdin is /dev/null
  std::string stdoutPath;                // empty: stdout is captured into Outcome::out
  std::vector<std::string> environment;  // NAME=VALUE on top of this process's environment
};

// Runs qx with `arguments` to its end, stdin closed unless a file is given.
Outcome runQx(const std::vector<std::string>& arguments, const RunOptions& options = {});

// Runs qx with `arguments` to its end, its stdout a pseudo-terminal in raw mode (so that qx sees
// a terminal and its bytes arrive as written), stdin closed; Outcome::out is what it wrote there.
Outcome runQxOnTerminal(const std::vector<std::string>& arguments);

// qx running in the background, stdin closed, its output captured as it comes.
class Background {
 public:
  explicit Background(const std::vector<std::string>& arguments);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // What it has written so far.
  std::string out() const;
  std::string err() const;
  // Waits until `done()` holds, at most `limitMs`; false when it did not.
  bool waitFor(const std::function<bool()>& done, int limitMs = kEventLimitMs) const;
  void signal(int number) const;
  // Waits for the end, at most `limitMs` (then kills it: exit code -1).
  Outcome finish(int limitMs = kEventLimitMs);

 private:
  TempDir m_dir;
  pid_t m_pid = -1;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& text);
std::vector<std::string> splitLines(const std::string& text, const std::string& end = "\n");

// `qx simulate --link LINK ...` in the background; stops it with SIGTERM.
class Simulator {
 public:
  Simulator(const std::filesystem::path& link, const std::vector<std::string>& options);
  ~Simulator();
  bool ready() const { return m_ready; }
  // SIGTERM, then the exit status.
  int stop();
  // SIGKILL: the simulator vanishes as a pulled-out converter does, leaving its link behind.
  void kill();

 private:
  pid_t m_pid = -1;
  bool m_ready = false;
};

}  // namespace qx::test
