#include "Processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

extern char** environ;

namespace qx::test {

namespace fs = std::filesystem;

namespace {

std::vector<char*> argv(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (auto& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> splitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size()) {
    lines.push_back(text.substr(start, at - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

TempDir::TempDir() {
  char pattern[] = "/tmp/qx-test-XXXXXX";
  m_path = ::mkdtemp(pattern);
}

TempDir::~TempDir() {
  std::error_code error;
  fs::remove_all(m_path, error);
}

Outcome runQx(const std::vector<std::string>& arguments, int interruptAfterMs) {
  TempDir dir;
  const fs::path out = dir.path() / "out";
  const fs::path err = dir.path() / "err";
  std::vector<std::string> words = {QX_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  auto pointers = argv(words);
  Outcome outcome;
  if (posix_spawn(&pid, QX_BINARY, &actions, nullptr, pointers.data(), environ) == 0) {
    int status = 0;
    if (interruptAfterMs >= 0) {
      ::usleep(static_cast<useconds_t>(interruptAfterMs) * 1000);
      ::kill(pid, SIGINT);
    }
    ::waitpid(pid, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  outcome.out = readFile(out);
  outcome.err = readFile(err);
  return outcome;
}

Simulator::Simulator(const fs::path& link, const std::vector<std::string>& options) {
  int pipe[2];
  if (::pipe(pipe) != 0) return;
  std::vector<std::string> words = {QX_BINARY, "simulate", "--link", link.string()};
  words.insert(words.end(), options.begin(), options.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe[0]);
  auto pointers = argv(words);
  const bool started =
      posix_spawn(&m_pid, QX_BINARY, &actions, nullptr, pointers.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  if (!started) {
    ::close(pipe[0]);
    m_pid = -1;
    return;
  }
  // Wait for "ready PATH", at most five seconds.
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd descriptor{pipe[0], POLLIN, 0};
    if (::poll(&descriptor, 1, 100) <= 0) continue;
    char buffer[256];
    const auto count = ::read(pipe[0], buffer, sizeof buffer);
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(pipe[0]);
  m_ready = text.rfind("ready ", 0) == 0;
}

Simulator::~Simulator() { stop(); }

int Simulator::stop() {
  if (m_pid < 0) return -1;
  ::kill(m_pid, SIGTERM);
  int status = 0;
  ::waitpid(m_pid, &status, 0);
  m_pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qx::test
