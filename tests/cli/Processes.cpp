/*
 * Runs the qx binary as a child process and collects its exit code, stdout and stderr. Most runs
 * write into files of a temporary directory, which are read back as text; a terminal run and the
 * simulator's start read a descriptor while the child lives. Background and Simulator keep their
 * child in m_pid and set it to -1 once it has been waited for, so that a later call or the
 * destructor neither signals nor awaits a process that is gone.
 */
#include "Processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

// POSIX leaves this declaration to the program that uses it.
extern char** environ;

namespace qx::test {

namespace fs = std::filesystem;

namespace {

// The pointers lead into the strings of `words`, which must stay alive and unchanged until
// posix_spawn has returned. The closing null pointer is how posix_spawn finds the end, for
// arguments and environment alike.
std::vector<char*> argv(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (auto& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

// A file that cannot be opened reads as empty text, so a child that never started leaves empty
// output, not an error.
std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The temporary stream is closed at the end of the statement, so the text can be read by others on
// return.
void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// `end` must not be empty, or the search would never move on. With "\n", "a\n\nb\n" gives "a", ""
// and "b": an empty line counts, but a closing end adds none.
std::vector<std::string> splitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size()) {
    lines.push_back(text.substr(start, at - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}


namespace {

// NAME=VALUE strings of this process, with `extra` replacing or adding entries.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    // Names are compared up to the "=": an extra LANG=C drops an inherited LANG=de. Appending
    // alone would leave both, and getenv commonly returns the first.
    const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& e) {
      return e.substr(0, e.find('=')) == name;
    });
    if (!replaced) entries.push_back(text);
  }
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

// stdout goes to `out`, or to the open descriptor `outDescriptor` when it is given.
pid_t spawnQx(const std::vector<std::string>& arguments, const fs::path& out, const fs::path& err,
              const std::vector<std::string>& environment = {},
              const std::string& in = "/dev/null", int outDescriptor = -1) {
  std::vector<std::string> words = {QX_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  if (outDescriptor >= 0) {
    // The copy made by dup2 stays open across exec although the terminal's descriptor is marked
    // close-on-exec, so the child holds it as stdout only.
    posix_spawn_file_actions_adddup2(&actions, outDescriptor, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  auto pointers = argv(words);
  auto variables = environmentWith(environment);
  auto variablePointers = argv(variables);
  // posix_spawn returns an error number and may leave the pid unspecified on failure, hence the
  // explicit -1 that callers test for.
  if (posix_spawn(&pid, QX_BINARY, &actions, nullptr, pointers.data(), variablePointers.data()) !=
      0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// An exit with 2 gives 2; a child ended by a signal has no exit code and gives -1.
int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

}  // namespace

Outcome runQx(const std::vector<std::string>& arguments, const RunOptions& options) {
  TempDir dir;
  const fs::path out =
      options.stdoutPath.empty() ? dir.path() / "out" : fs::path(options.stdoutPath);
  const fs::path err = dir.path() / "err";
  Outcome outcome;
  const pid_t pid = spawnQx(arguments, out, err, options.environment,
                            options.stdinPath.empty() ? "/dev/null" : options.stdinPath);
  // Waits without a time limit. The files are read only afterwards, when the child can add nothing
  // more.
  if (pid > 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.exitCode = exitCodeOf(status);
  }
  if (options.stdoutPath.empty()) outcome.out = readFile(out);
  outcome.err = readFile(err);
  return outcome;
}

Outcome runQxOnTerminal(const std::vector<std::string>& arguments) {
  Outcome outcome;
  // O_NOCTTY keeps the terminal from becoming the test process's controlling one.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return outcome;
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Raw mode turns off output processing, which would otherwise turn each "\n" into "\r\n" in the
  // collected output.
  termios settings{};
  ::tcgetattr(slave, &settings);
  ::cfmakeraw(&settings);
  ::tcsetattr(slave, TCSANOW, &settings);
  TempDir dir;
  // The parent closes its own slave right after this: while it stayed open, the read below would
  // never meet the end of the output.
  const pid_t pid = spawnQx(arguments, {}, dir.path() / "err", {}, "/dev/null", slave);
  ::close(slave);
  // Read as it comes, so that a full terminal buffer never holds qx up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventLimitMs);
  int status = 0;
  bool timedOut = false;
  while (pid > 0) {
    pollfd descriptor{master, POLLIN, 0};
    // The wait is cut into 100 ms pieces so that a silent child still leads to the deadline check.
    if (::poll(&descriptor, 1, 100) > 0) {
      char buffer[4096];
      const auto count = ::read(master, buffer, sizeof buffer);
      // EIO: every slave descriptor is closed and everything written was read.
      if (count <= 0) break;
      outcome.out.append(buffer, static_cast<std::size_t>(count));
    } else if (std::chrono::steady_clock::now() >= deadline) {
      timedOut = true;
      break;
    }
  }
  if (pid > 0) {
    // Killing first keeps the waitpid from blocking on a hung child, whose outcome then keeps its
    // default exit code.
    if (timedOut) ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    if (!timedOut) outcome.exitCode = exitCodeOf(status);
  }
  ::close(master);
  outcome.err = readFile(dir.path() / "err");
  return outcome;
}

// m_dir has to be declared before m_pid, as members are initialised in declaration order and the
// spawn needs the directory.
Background::Background(const std::vector<std::string>& arguments)
    : m_pid(spawnQx(arguments, m_dir.path() / "out", m_dir.path() / "err")) {}

Background::~Background() {
  // A limit of 0 gives one look at the child and then SIGKILL, so no child outlives its object.
  if (m_pid > 0) finish(0);
}

std::string Background::out() const { return readFile(m_dir.path() / "out"); }
std::string Background::err() const { return readFile(m_dir.path() / "err"); }

bool Background::waitFor(const std::function<bool()>& done, int limitMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  // The condition is tested before the clock, so one that already holds succeeds even with a limit
  // of 0.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::usleep(10'000);
  }
  return true;
}

void Background::signal(int number) const {
  // The guard matters: kill with pid -1 would signal every process this user may signal.
  if (m_pid > 0) ::kill(m_pid, number);
}

Outcome Background::finish(int limitMs) {
  Outcome outcome;
  if (m_pid <= 0) return outcome;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  pid_t ended = 0;
  // With WNOHANG waitpid returns 0 while the child runs and its pid once it has ended, so this
  // polls every 10 ms up to the limit.
  while ((ended = ::waitpid(m_pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    ::usleep(10'000);
  }
  if (ended == m_pid) {
    outcome.exitCode = exitCodeOf(status);
  } else {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &status, 0);
  }
  // A second finish() then returns a default Outcome at once.
  m_pid = -1;
  outcome.out = out();
  outcome.err = err();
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
  // Closing the parent's write end next lets the read below return 0 when the child dies before it
  // is ready.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  if (!started) {
    ::close(pipe[0]);
    m_pid = -1;
    return;
  }
  // Wait for "ready PATH".
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventLimitMs);
  // The line may arrive in pieces, so reading goes on until a newline, the end of the pipe or the
  // deadline.
  while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd descriptor{pipe[0], POLLIN, 0};
    if (::poll(&descriptor, 1, 100) <= 0) continue;
    char buffer[256];
    const auto count = ::read(pipe[0], buffer, sizeof buffer);
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(pipe[0]);
  // True only when the text starts with "ready "; after a timeout or another message the child
  // stays in m_pid for stop() to end.
  m_ready = text.rfind("ready ", 0) == 0;
}

Simulator::~Simulator() { stop(); }

// SIGKILL cannot be caught, so the simulator ends without any cleanup of its own, unlike with
// stop().
void Simulator::kill() {
  if (m_pid < 0) return;
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

// SIGTERM can be handled, so the exit code shows how the simulator shut down; -1 means that a
// signal ended it or that none was running.
int Simulator::stop() {
  if (m_pid < 0) return -1;
  ::kill(m_pid, SIGTERM);
  int status = 0;
  ::waitpid(m_pid, &status, 0);
  m_pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qx::test
