// qx simulate: modules on a bus behind a pseudo-terminal, so a download can be tried and the
// serial code tested without a converter.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "cli/Arguments.h"
#include "cli/SimBus.h"
#include "cli/Verb.h"

namespace qx::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    R"(Usage: qx simulate --link PATH [OPTIONS]

Simulates modules on an RS485 bus behind a new pseudo-terminal and makes PATH a symbolic
link to it; use PATH as the serial device to connect to. Prints "ready PATH" once it serves,
runs until SIGINT or SIGTERM, then removes PATH.

Options:
  --link PATH            where to place the symbolic link (required)
  --modules LIST         module addresses, e.g. 0,3,5-7 (default 0)
  --baud N               every byte takes its wire time at N baud (10 bits a byte)
  --answer-delay MS      hold every answer back MS milliseconds
  --drop-every N         lose every Nth answer
  --corrupt-every N      send every Nth answer with a wrong checksum
  --duplicate-every N    send every Nth answer twice
  --dump DIR             write DIR/module-N.qxp (11 bytes a record) once a module has
                         received every record its program header announced
  --message TEXT         the first module's program sends TEXT (1 to 4 characters) as a
                         module message every --message-every MS (default 1000)
)";

struct SimOptions {
  std::string link;
  std::vector<std::uint8_t> modules{0};
  std::uint32_t baud = 0;
  std::uint32_t answerDelayMs = 0;
  SimFaults faults;
  std::string dumpDirectory;
  std::string message;
  std::uint32_t messageEveryMs = 1000;
};

// Fills `options`; on a usage error returns its message.
std::optional<std::string> parseArguments(const Arguments& arguments, SimOptions& options) {
  bool haveLink = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> value;
    if (const std::size_t equals = name.find('='); name.starts_with("--") && equals != name.npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const auto take = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    const auto number = [&](std::uint32_t min, std::uint32_t max) -> std::optional<std::uint32_t> {
      const auto text = take();
      return text ? parseNumber(*text, min, max) : std::nullopt;
    };
    const std::string bad = "bad or missing value for " + name;

    if (name == "--link") {
      const auto text = take();
      if (!text || text->empty()) return "--link needs a path";
      options.link = *text;
      haveLink = true;
    } else if (name == "--modules") {
      const auto text = take();
      auto modules = text ? parseModules(*text) : std::nullopt;
      if (!modules) return "bad module list (addresses 0 to 15, e.g. 0,3,5-7)";
      options.modules = std::move(*modules);
    } else if (name == "--baud") {
      const auto baud = number(1, 100'000'000);
      if (!baud) return bad;
      options.baud = *baud;
    } else if (name == "--answer-delay") {
      const auto delay = number(0, 600'000);
      if (!delay) return bad;
      options.answerDelayMs = *delay;
    } else if (name == "--drop-every" || name == "--corrupt-every" || name == "--duplicate-every") {
      const auto every = number(1, UINT32_MAX);
      if (!every) return bad + " (a whole number from 1)";
      std::uint32_t& field = name == "--drop-every"      ? options.faults.dropEvery
                             : name == "--corrupt-every" ? options.faults.corruptEvery
                                                         : options.faults.duplicateEvery;
      field = *every;
    } else if (name == "--message") {
      const auto text = take();
      if (!text || text->empty() || text->size() > 4) return "--message takes 1 to 4 characters";
      options.message = *text;
    } else if (name == "--message-every") {
      const auto every = number(1, 600'000);
      if (!every) return bad;
      options.messageEveryMs = *every;
    } else if (name == "--dump") {
      const auto text = take();
      if (!text || text->empty()) return "--dump needs a directory";
      options.dumpDirectory = *text;
    } else {
      return "unknown argument '" + arguments[i] + "'";
    }
  }
  if (!haveLink) return "--link PATH is required";
  return std::nullopt;
}

// The master side of a new pseudo-terminal. The slave stays open here too, so the master never
// sees a hang-up while no client has the port open.
class PseudoTerminal {
 public:
  PseudoTerminal() = default;
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal() {
    if (m_slave >= 0) ::close(m_slave);
    if (m_master >= 0) ::close(m_master);
  }

  // Empty on success, else what failed.
  std::string open() {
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

  int master() const { return m_master; }
  const std::string& slaveName() const { return m_slaveName; }

 private:
  static std::string failure(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
  }

  int m_master = -1;
  int m_slave = -1;
  std::string m_slaveName;
};

// Replaces a stale symbolic link, never anything else.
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

volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void requestStop(int) { g_stopRequested = 1; }

class Simulator {
 public:
  Simulator(const SimOptions& options, int master)
      : m_bus(options.modules, options.faults),
        m_master(master),
        m_byteTime(options.baud == 0
                       ? Clock::duration::zero()
                       : std::chrono::duration_cast<Clock::duration>(
                             std::chrono::nanoseconds(10'000'000'000LL) / options.baud)),
        m_answerDelay(std::chrono::milliseconds(options.answerDelayMs)),
        m_dumpDirectory(options.dumpDirectory),
        m_messageEvery(std::chrono::milliseconds(options.messageEveryMs)) {
    if (!options.message.empty()) {
      const Bytes text(options.message.begin(), options.message.end());
      m_message = link::composeFrame(options.modules.front(), 6, text);
      m_nextMessage = Clock::now() + m_messageEvery;
    }
  }

  // Serves until a stop signal arrives. `waitMask` is the signal mask to wait with.
  int run(const sigset_t& waitMask) {
    while (!g_stopRequested) {
      const Clock::time_point now = Clock::now();
      deliverDueBytes(now);
      sendDueMessage(now);
      sendDueAnswers(now);
      if (!flushOutput()) return kExitFailed;

      pollfd wire{m_master, static_cast<short>(POLLIN | (m_output.empty() ? 0 : POLLOUT)), 0};
      timespec timeout{};
      const bool timed = nextWakeUp(now, timeout);
      const int ready = ::ppoll(&wire, 1, timed ? &timeout : nullptr, &waitMask);
      if (ready < 0 && errno != EINTR) return fail("ppoll");
      if (ready > 0 && (wire.revents & POLLIN) && !readWire()) return kExitFailed;
    }
    return kExitOk;
  }

 private:
  struct WireByte {
    Clock::time_point due;  // when its last bit has arrived
    std::uint8_t value;
  };
  struct Outgoing {
    Clock::time_point due;  // when its last byte is on the wire
    Bytes bytes;
  };

  bool readWire() {
    std::uint8_t buffer[4096];
    while (true) {
      const ssize_t count = ::read(m_master, buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && errno == EAGAIN) return true;
      if (count <= 0) {
        fail("read");
        return false;
      }
      const Clock::time_point now = Clock::now();
      for (ssize_t i = 0; i < count; ++i) {
        m_receiveFree = std::max(m_receiveFree, now) + m_byteTime;
        m_incoming.push_back({m_receiveFree, buffer[i]});
      }
    }
  }

  void deliverDueBytes(Clock::time_point now) {
    while (!m_incoming.empty() && m_incoming.front().due <= now) {
      const WireByte byte = m_incoming.front();
      m_incoming.pop_front();
      SimOutput out;
      m_bus.receive(byte.value, out);
      for (Bytes& answer : out.answers) queueAnswer(std::move(answer), byte.due + m_answerDelay);
      for (const SimImage& image : out.images) dump(image);
    }
  }

  // Answers leave one after another, each taking its wire time after it is ready.
  void queueAnswer(Bytes answer, Clock::time_point ready) {
    m_sendFree = std::max(m_sendFree, ready) + m_byteTime * static_cast<long>(answer.size());
    m_outgoing.push_back({m_sendFree, std::move(answer)});
  }

  // A module's program speaks on its own, unasked.
  void sendDueMessage(Clock::time_point now) {
    if (m_message.empty() || now < m_nextMessage) return;
    queueAnswer(m_message, now);
    m_nextMessage = now + m_messageEvery;
  }

  void sendDueAnswers(Clock::time_point now) {
    while (!m_outgoing.empty() && m_outgoing.front().due <= now) {
      const Bytes& bytes = m_outgoing.front().bytes;
      m_output.insert(m_output.end(), bytes.begin(), bytes.end());
      m_outgoing.pop_front();
    }
  }

  bool flushOutput() {
    while (!m_output.empty()) {
      const ssize_t count = ::write(m_master, m_output.data(), m_output.size());
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && errno == EAGAIN) return true;
      if (count < 0) {
        fail("write");
        return false;
      }
      m_output.erase(m_output.begin(), m_output.begin() + count);
    }
    return true;
  }

  bool nextWakeUp(Clock::time_point now, timespec& timeout) const {
    std::optional<Clock::time_point> next;
    if (!m_incoming.empty()) next = m_incoming.front().due;
    if (!m_outgoing.empty())
      next = std::min(next.value_or(m_outgoing.front().due), m_outgoing.front().due);
    if (!m_message.empty()) next = std::min(next.value_or(m_nextMessage), m_nextMessage);
    if (!next) return false;
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::max(*next - now, Clock::duration::zero()));
    timeout.tv_sec = static_cast<time_t>(wait.count() / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(wait.count() % 1'000'000'000);
    return true;
  }

  void dump(const SimImage& image) const {
    if (m_dumpDirectory.empty()) return;
    const std::filesystem::path path = std::filesystem::path(m_dumpDirectory) /
                                       ("module-" + std::to_string(image.address) + ".qxp");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (const DeviceRecord& record : image.records) {
      file.write(reinterpret_cast<const char*>(record.data()),
                 static_cast<std::streamsize>(record.size()));
    }
    if (!file) std::fprintf(stderr, "qx simulate: cannot write %s\n", path.c_str());
  }

  static int fail(const char* what) {
    std::fprintf(stderr, "qx simulate: %s: %s\n", what, std::strerror(errno));
    return kExitFailed;
  }

  SimBus m_bus;
  int m_master;
  Clock::duration m_byteTime;
  Clock::duration m_answerDelay;
  std::string m_dumpDirectory;
  Clock::duration m_messageEvery;
  Bytes m_message;  // empty: no module speaks unasked
  Clock::time_point m_nextMessage{};
  std::deque<WireByte> m_incoming;
  std::deque<Outgoing> m_outgoing;
  Bytes m_output;
  Clock::time_point m_receiveFree{};
  Clock::time_point m_sendFree{};
};

int runSimulate(const Arguments& arguments) {
  SimOptions options;
  if (const auto error = parseArguments(arguments, options)) {
    std::fprintf(stderr, "qx simulate: %s\nRun 'qx simulate --help' for usage.\n", error->c_str());
    return kExitUsage;
  }
  if (!options.dumpDirectory.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.dumpDirectory, error);
    if (error) {
      std::fprintf(stderr, "qx simulate: %s: %s\n", options.dumpDirectory.c_str(),
                   error.message().c_str());
      return kExitFailed;
    }
  }

  // Stop signals stay blocked except while waiting, so none is lost between checks.
  sigset_t stopSignals, waitMask;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
  sigdelset(&waitMask, SIGINT);
  sigdelset(&waitMask, SIGTERM);
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  PseudoTerminal terminal;
  if (const std::string error = terminal.open(); !error.empty()) {
    std::fprintf(stderr, "qx simulate: %s\n", error.c_str());
    return kExitFailed;
  }
  if (const std::string error = placeLink(options.link, terminal.slaveName()); !error.empty()) {
    std::fprintf(stderr, "qx simulate: %s\n", error.c_str());
    return kExitFailed;
  }
  std::printf("ready %s\n", options.link.c_str());
  std::fflush(stdout);

  Simulator simulator(options, terminal.master());
  const int result = simulator.run(waitMask);
  removeLink(options.link, terminal.slaveName());
  return result;
}

const VerbRegistration registration({"simulate",
                                     "simulate modules on a bus behind a pseudo-terminal", kUsage,
                                     runSimulate});

}  // namespace
}  // namespace qx::cli
