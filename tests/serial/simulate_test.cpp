// qx simulate over a real pseudo-terminal, reached through the serial driver.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "Simulation.h"
#include "link/Frame.h"

namespace qx::serial::testing {
namespace {

// Starts the qx simulator as a separate process and checks what it sends, writes, prints and
// leaves on disk. A test that talks to it builds a Simulation from command-line options, requires
// isReady(), opens a Wire on linkPath() and requires an OK status before the first byte goes out.
// Tests of refused starts use runQx instead and look at the exit code and the two output streams
// of the finished process. The tests share only constants and small helpers, so a changed address
// or a fault counter in one simulator does not reach another test.
const Bytes kScan3 = {0xFF, 0xFF, 0xFF, 0x03, 0x08, 0x00, 0x03, 0x08};
// The fifth byte is the length of the whole frame, and the last is the low byte of the sum of
// everything before the closing 0x03. Here 3 * 0xFF + 0x05 + 0x08 + 0x00 is 0x30A, so the checksum
// is 0x0A.
const Bytes kScan5 = {0xFF, 0xFF, 0xFF, 0x05, 0x08, 0x00, 0x03, 0x0A};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Looks at the link itself, so a link whose target has gone still counts as existing. With the
// error code argument a missing path gives false instead of an exception.
bool linkExists(const QString& path) {
  std::error_code error;
  return std::filesystem::is_symlink(path.toStdString(), error);
}

struct ExchangeRow {
  const char* name;
  Bytes request;
  // Empty when the simulator has to stay silent.
  Bytes answer;
};

// Sends the rows in order over one wire, so a row may depend on what an earlier one changed in the
// simulator. The size of the expected answer is also the number of bytes asked for.
void runExchanges(Wire& wire, std::initializer_list<ExchangeRow> rows) {
  for (const ExchangeRow& row : rows) {
    EXPECT_EQ(wire.exchange(row.request, row.answer.size()), row.answer) << row.name;
  }
}

TEST(Simulate, AnswersPresentModulesOnly) {
  Simulation simulation({"--modules", "3,5"});
  ASSERT_TRUE(simulation.isReady());
  Wire wire(simulation.linkPath());
  ASSERT_EQ(wire.openStatus(), link::kStatusOk);
  Bytes oneOff = kScan3;
  oneOff.back() ^= 0x01;
  // The garbage row holds two 0xFF broken off by 0x42, so the receiver has to drop a half-seen
  // start and still find the real one. In the last row the mask 0x28 has bits 3 and 5 set; both
  // modules are present, yet a command to the group address gets no answer.
  runExchanges(wire,
               {
                   {"scan request to module 3", kScan3, kScan3},
                   {"scan request to module 5", kScan5, kScan5},
                   {"absent address", frame(4, 0), {}},
                   {"checksum one off", oneOff, {}},
                   {"garbage before a frame", concat({{0x00, 0xFF, 0xFF, 0x42}, kScan3}), kScan3},
                   {"run program on modules 3 and 5", frame(20, 3, {0x28, 0x00}), {}},
               });
}

TEST(Simulate, DumpsACompletedDownloadByteExact) {
  // Declared before the simulation and therefore destroyed after it, so the folder outlasts the
  // Simulation object that dumps into it.
  QTemporaryDir dump;
  Simulation simulation({"--modules", "3", "--dump", dump.path()});
  ASSERT_TRUE(simulation.isReady());
  Wire wire(simulation.linkPath());
  ASSERT_EQ(wire.openStatus(), link::kStatusOk);

  // The second record contains four 0xFF in a row, the same bytes that start a frame. They have to
  // arrive as data, not as the start of a new frame.
  const DeviceRecord records[3] = {{3, 1, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0},
                                   {3, 7, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5},
                                   {3, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  const auto record = [&](std::uint32_t index) {
    const auto payload = link::recordPayload(index, records[index]);
    return frame(3, 2, Bytes(payload.begin(), payload.end()));
  };
  const QString file = dump.filePath("module-3.qxp");

  EXPECT_EQ(wire.exchange(frame(3, 1, {3, 0, 0, 0}), 8), frame(3, 1));
  // Record 1 goes before record 0: the dump must follow the record index, not the order of
  // arrival.
  for (std::uint32_t index : {1u, 0u}) {
    EXPECT_EQ(wire.exchange(record(index), 8), frame(3, 2)) << "record " << index;
  }
  EXPECT_FALSE(QFile::exists(file)) << "written before the last record";
  EXPECT_EQ(wire.exchange(record(2), 8), frame(3, 2));

  // Opened straight after the last answer without waiting, so the simulator has to finish the file
  // before it answers the record that completes the download.
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray bytes = written.readAll();
  Bytes expected;
  // The file is the bare records in index order, 3 * 11 = 33 bytes, with no header or separator.
  for (const DeviceRecord& r : records) expected.insert(expected.end(), r.begin(), r.end());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
}

TEST(Simulate, SetAddressMovesTheModule) {
  Simulation simulation({"--modules", "3"});
  ASSERT_TRUE(simulation.isReady());
  Wire wire(simulation.linkPath());
  ASSERT_EQ(wire.openStatus(), link::kStatusOk);
  // The answer equals the request and so still carries address 3; the new address counts from the
  // next frame on.
  const Bytes setAddress = {0xFF, 0xFF, 0xFF, 0x03, 0x09, 0x07, 0x05, 0x03, 0x15};
  runExchanges(wire, {
                         {"set address of module 3 to 5", setAddress, setAddress},
                         {"the old address is silent", kScan3, {}},
                         {"the new address answers", kScan5, kScan5},
                     });
}

TEST(Simulate, MoveIsReportedUntilTheLastReport) {
  Simulation simulation({"--modules", "0"});
  ASSERT_TRUE(simulation.isReady());
  Wire wire(simulation.linkPath());
  ASSERT_EQ(wire.openStatus(), link::kStatusOk);

  // Move right on module 0 by a step of 2, then answer each report as the program does.
  Bytes report =
      wire.exchange({0xFF, 0xFF, 0xFF, 0x00, 0x0C, 0x09, 0x00, 0x00, 0x00, 0x40, 0x03, 0x52}, 13);
  int reports = 1;
  // The size is tested first, so a short or missing answer ends the loop before byte 10 is read.
  // Byte 10 is 0xFF in the last report. The limit of 10 makes a move that never ends fail below
  // instead of looping forever.
  while (report.size() == 13 && report[10] != 0xFF && reports < 10) {
    report = wire.exchange(frame(0, 11), 13);
    ++reports;
  }
  // The move runs in real time, so the exact number of reports varies; more than one shows that
  // the first answer was not already the last report.
  EXPECT_GT(reports, 1);
  // The position bytes 00 00 00 40 are the float 2.0, low byte first: the whole step was made.
  EXPECT_EQ(report,
            Bytes({0xFF, 0xFF, 0xFF, 0x00, 0x0D, 0x0B, 0x00, 0x00, 0x00, 0x40, 0xFF, 0x04, 0x54}));
}

struct FaultRow {
  const char* option;
  std::vector<Bytes> answers;  // to four scan requests in turn
};

// With a count of 2 the second and fourth answers are hit and the first and third pass unchanged.
// Each option gets a new simulator, so its count starts from the first scan.
TEST(Simulate, FaultOptionsActOnAnswers) {
  Bytes corrupted = kScan3;
  corrupted.back() ^= 0x01;
  const FaultRow rows[] = {
      {"--drop-every", {kScan3, {}, kScan3, {}}},
      {"--corrupt-every", {kScan3, corrupted, kScan3, corrupted}},
      {"--duplicate-every", {kScan3, concat({kScan3, kScan3}), kScan3, concat({kScan3, kScan3})}},
  };
  for (const FaultRow& row : rows) {
    Simulation simulation({"--modules", "3", row.option, "2"});
    ASSERT_TRUE(simulation.isReady()) << row.option;
    Wire wire(simulation.linkPath());
    ASSERT_EQ(wire.openStatus(), link::kStatusOk);
    for (std::size_t i = 0; i < row.answers.size(); ++i) {
      EXPECT_EQ(wire.exchange(kScan3, row.answers[i].size()), row.answers[i])
          << row.option << " 2, scan " << i + 1;
    }
  }
}

TEST(Simulate, DelayedAnswersComeInOrderAfterTheirDelay) {
  Simulation simulation({"--modules", "3,5", "--answer-delay", "400"});
  ASSERT_TRUE(simulation.isReady());
  Wire wire(simulation.linkPath());
  ASSERT_EQ(wire.openStatus(), link::kStatusOk);

  // Started before the first request is sent, so the measured time includes the whole delay.
  QElapsedTimer clock;
  clock.start();
  wire.send(kScan3);
  wire.send(kScan5);
  // Both may come in one read when this process gets the processor late.
  Bytes answers = wire.receive(8, kEventLimit, Milliseconds(0));
  const qint64 firstArrived = clock.elapsed();
  // Asks only for what is missing from the 16 bytes: after 8 it asks for 8, after 16 for none. The
  // minimum keeps the unsigned subtraction from wrapping if more than 16 came.
  const Bytes rest =
      wire.receive(16 - std::min<std::size_t>(answers.size(), 16), kEventLimit, Milliseconds(0));
  answers.insert(answers.end(), rest.begin(), rest.end());

  EXPECT_EQ(answers, concat({kScan3, kScan5}));
  // 10 ms below the delay, to tolerate small timing differences. There is no upper bound, so a
  // slow machine does not fail the test.
  EXPECT_GE(firstArrived, 390);
  // That an answer is not a whole delay behind the one before, because the simulator went on
  // receiving, the wire schedule's own test shows on a clock of its own.
}

TEST(Simulate, BaudRateMakesBytesTakeTheirWireTime) {
  // A pseudo-terminal passes bytes on without any line speed, so the time measured here has to
  // come from the simulator.
  Simulation simulation({"--modules", "3", "--baud", "1200"});
  ASSERT_TRUE(simulation.isReady());
  Wire wire(simulation.linkPath());
  ASSERT_EQ(wire.openStatus(), link::kStatusOk);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(wire.exchange(kScan3, 8), kScan3);
  // 8 bytes there and 8 back, 10 bits each at 1200 baud: 133 ms.
  EXPECT_GE(clock.elapsed(), 130);
}

TEST(Simulate, StopSignalRemovesTheLinkAndTheDriverSeesTheDeviceGone) {
  for (const int signal : {SIGTERM, SIGINT}) {
    Simulation simulation({"--modules", "3"});
    ASSERT_TRUE(simulation.isReady());
    Wire wire(simulation.linkPath());
    ASSERT_EQ(wire.openStatus(), link::kStatusOk);
    EXPECT_EQ(wire.exchange(kScan3, 8), kScan3);
    ASSERT_TRUE(linkExists(simulation.linkPath()));

    ASSERT_TRUE(simulation.stop(signal)) << "signal " << signal;
    // An unhandled signal would be reported as a crash; a normal exit with code 0 means the
    // simulator caught it and ended by itself.
    EXPECT_EQ(simulation.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(simulation.process().exitCode(), 0);
    EXPECT_FALSE(linkExists(simulation.linkPath()));
    // The driver has to notice the lost device by itself, before the write below is tried.
    EXPECT_NE(wire.waitForFailure(), link::kStatusOk) << "signal " << signal;
    EXPECT_NE(wire.driver().write(kScan3.data(), kScan3.size()), link::kStatusOk);
  }
}

struct UsageRow {
  QStringList arguments;
  int exitCode;
};

// Covers a missing or valueless --link, a module above 15, a reversed range, an empty list entry,
// numbers out of range or not numeric, and an unknown option. The last row shows that another
// subcommand follows the same rule.
TEST(Simulate, UsageErrorsExitWithTwo) {
  const UsageRow rows[] = {
      {{"simulate"}, 2},
      {{"simulate", "--link"}, 2},
      {{"simulate", "--link", "x", "--modules", "16"}, 2},
      {{"simulate", "--link", "x", "--modules", "3-1"}, 2},
      {{"simulate", "--link", "x", "--modules", "1,,2"}, 2},
      {{"simulate", "--link", "x", "--baud", "0"}, 2},
      {{"simulate", "--link", "x", "--answer-delay", "soon"}, 2},
      {{"simulate", "--link", "x", "--drop-every", "0"}, 2},
      {{"simulate", "--link", "x", "--corrupt-every=-1"}, 2},
      {{"simulate", "--link", "x", "--verbose"}, 2},
      {{"ports", "extra"}, 2},
  };
  for (const UsageRow& row : rows) {
    const RunResult result = runQx(row.arguments);
    EXPECT_EQ(result.exitCode, row.exitCode) << row.arguments.join(' ').toStdString();
    // Errors go to the error stream under the program's name and leave standard output empty,
    // while the requested help below goes to standard output with code 0.
    EXPECT_TRUE(result.error.startsWith("qx ")) << row.arguments.join(' ').toStdString();
    EXPECT_TRUE(result.out.isEmpty()) << row.arguments.join(' ').toStdString();
  }
  const RunResult help = runQx({"simulate", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.startsWith("Usage: qx simulate --link PATH"));
}

TEST(Simulate, PathThatExistsIsRefusedAndLeftAsItWas) {
  struct Row {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
  };
  QTemporaryDir directory;
  const std::filesystem::path folder = directory.path().toStdString();
  // The temporary stream closes at the end of the statement, so the text is on disk before a link
  // points at it.
  std::ofstream(folder / "mine.txt") << "mine";
  const Row rows[] = {
      {"a file", [](const auto& path) { std::ofstream(path) << "keep"; }},
      {"a folder", [](const auto& path) { std::filesystem::create_directory(path); }},
      {"a link to the user's file",
       [&](const auto& path) { std::filesystem::create_symlink(folder / "mine.txt", path); }},
      {"a dangling link of the user's",
       [&](const auto& path) { std::filesystem::create_symlink(folder / "gone", path); }},
  };
  int index = 0;
  for (const Row& row : rows) {
    // A new name for each row, bus0 to bus3, because what a row makes stays in the folder.
    const std::filesystem::path path = folder / ("bus" + std::to_string(index++));
    row.make(path);
    // symlink_status does not follow links, so the dangling link is seen as a link and not as a
    // missing file.
    const auto before = std::filesystem::symlink_status(path).type();
    // read_symlink throws on anything but a link, so the file and folder rows keep an empty
    // target, which skips the comparison below.
    const std::string target =
        std::filesystem::is_symlink(path) ? std::filesystem::read_symlink(path).string() : "";
    const RunResult result = runQx({"simulate", "--link", QString::fromStdString(path.string())});
    EXPECT_EQ(result.exitCode, 2) << row.name;
    EXPECT_TRUE(result.error.contains("choose another path"))
        << row.name << ": " << result.error.toStdString();
    EXPECT_TRUE(result.out.isEmpty()) << row.name;
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), before) << row.name;
    if (!target.empty()) {
      EXPECT_EQ(std::filesystem::read_symlink(path).string(), target) << row.name;
    }
  }
  // Two rows involve links; this checks that nothing was written through the one that leads to a
  // real file.
  std::ifstream mine(folder / "mine.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), {}), "mine");
}

TEST(Simulate, SecondSimulatorOnALiveLinkIsRefusedAndTheFirstServesOn) {
  Simulation first({"--modules", "3"});
  ASSERT_TRUE(first.isReady());
  // The terminal behind the link, kept to show later that the refused start did not redirect it.
  const std::string target = std::filesystem::read_symlink(first.linkPath().toStdString());
  const RunResult second = runQx({"simulate", "--link", first.linkPath(), "--modules", "5"});
  EXPECT_EQ(second.exitCode, 2);
  EXPECT_TRUE(second.error.contains("is served by a running simulator (process " +
                                    QByteArray::number(first.process().processId()) + ")"))
      << second.error.toStdString();
  ASSERT_TRUE(linkExists(first.linkPath()));
  EXPECT_EQ(std::filesystem::read_symlink(first.linkPath().toStdString()).string(), target);
  Wire wire(first.linkPath());
  ASSERT_EQ(wire.openStatus(), link::kStatusOk);
  EXPECT_EQ(wire.exchange(kScan3, 8), kScan3);
  // Module 5 was asked for only by the second simulator, so silence here means that the first one
  // alone is on the wire.
  wire.send(kScan5);
  EXPECT_TRUE(wire.receive(8, Milliseconds(300)).empty())
      << "the second simulator's module answers";
}

TEST(Simulate, StaleLinkOfAKilledSimulatorIsReplacedAndRemovedAtTheEnd) {
  Simulation killed({"--modules", "3"});
  ASSERT_TRUE(killed.isReady());
  const QString path = killed.linkPath();
  // Held open here, the killed simulator's terminal stays, unserved: tests running beside this
  // one cannot get its number for a terminal of theirs, which the link would then point at.
  const int held = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(held, 0);
  // Closes the terminal on every way out, including the early return of a failed ASSERT.
  const auto closeHeld = qScopeGuard([held] { ::close(held); });
  // SIGKILL cannot be caught, so the simulator has no chance to remove its link.
  ASSERT_TRUE(killed.stop(SIGKILL));
  ASSERT_TRUE(linkExists(path)) << "a killed simulator leaves its link";

  Simulation next(path, {"--modules", "5"});
  ASSERT_TRUE(next.isReady());
  Wire wire(path);
  ASSERT_EQ(wire.openStatus(), link::kStatusOk);
  // Only the new simulator has module 5, so this answer proves that the link now leads to its
  // terminal.
  EXPECT_EQ(wire.exchange(kScan5, 8), kScan5);
  ASSERT_TRUE(next.stop(SIGTERM));
  EXPECT_EQ(next.process().exitCode(), 0);
  // The link that replaced the stale one belongs to the new simulator, which removes it on a
  // normal stop.
  EXPECT_FALSE(linkExists(path));
}

}  // namespace
}  // namespace qx::serial::testing
