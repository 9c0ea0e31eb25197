// The run that `qx try` and the Simulation window share: samples on the grid and where a run
// ends, a listener that stops it, the stall report, the stimulus file read from disk.

#include "runtime/Run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiler/Compiler.h"
#include "tests/support/TempFolder.h"

namespace qx::runtime {
namespace {

// Run times are counted in microseconds, so 250 * kMs is 250000, a quarter of a second.
constexpr Microseconds kMs = 1000;

// A compile error is recorded with EXPECT, so it marks the calling test as failed but still hands
// the program back and lets the test go on.
std::unique_ptr<CompiledProgram> compiled(const std::vector<std::string>& lines) {
  auto program = std::make_unique<CompiledProgram>();
  compile(*program, lines, CompileOptions{});
  EXPECT_EQ(program->errorCount, 0u);
  return program;
}

// Module 0 sends a message every 10 ms and moves between the sends.
std::vector<std::string> sender() {
  // The closing Jump goes back to LOOP, so the module does not finish by itself: a run over it
  // ends at the time asked for or through its listener.
  return {"CfgDriver(0,16)", "SetVmax(0,100)", "SetAmax(0,400)", "MotorEnable(0)", "Label(0,LOOP)",
          "SetXmove(0,1)",   "SendMsg(0,GO)",  "WaitTime(0,10)", "Jump(0,LOOP)"};
}

// Keeps its own copy of what the run reports, so that a test can hold it against what the run
// itself stores, and asks for a halt once enough messages were sent.
class Recorder final : public RunListener {
 public:
  void onEvent(const Event& event) override {
    ++heard;
    // The kind is tested first, so sent counts messages alone. With haltAfterSends at 3 the third
    // send sets stop; nothing clears it again.
    if (event.kind == EventKind::MessageSent && ++sent == haltAfterSends) stop = true;
  }
  void onSample(Microseconds time, const std::vector<double>& positions,
                const std::vector<double>&) override {
    samples.push_back(time);
    sampledPositions.push_back(positions.front());
  }
  [[nodiscard]] bool halted() const override { return stop; }

  // The count is raised before it is compared and so starts at 1, which means that -1 never
  // matches and the run is not halted.
  int haltAfterSends = -1;
  int sent = 0;
  int heard = 0;
  bool stop = false;
  std::vector<Microseconds> samples;
  std::vector<double> sampledPositions;
};

TEST(RunOfModules, SamplesOnTheGridAndWhereTheRunEnds) {
  const auto program = compiled(sender());
  Recorder recorder;
  runtime::Run run(*program, {}, {0}, {.samplePeriod = 100 * kMs}, &recorder);
  // The argument is a point in time and not a length: the later call with 300 ms moves this run on
  // by another 50.
  EXPECT_EQ(run.advanceTo(250 * kMs), RunOutcome::Reached);
  run.takeClosingSample();
  run.takeClosingSample();  // one sample a time, however often asked
  // The grid gives 0, 100 and 200 ms; 250 lies between two grid points and is there because of the
  // closing sample alone.
  const std::deque<Microseconds> expected{0, 100 * kMs, 200 * kMs, 250 * kMs};
  EXPECT_EQ(run.sampleTimes(), expected);
  EXPECT_EQ(recorder.samples, std::vector<Microseconds>(expected.begin(), expected.end()));
  EXPECT_EQ(std::vector<double>(run.positions(0).begin(), run.positions(0).end()),
            recorder.sampledPositions);
  // A sample on the grid is not taken twice by the closing one.
  EXPECT_EQ(run.advanceTo(300 * kMs), RunOutcome::Reached);
  // The grid already gave a sample at 300 ms, so the count goes from four to five and not to six.
  run.takeClosingSample();
  EXPECT_EQ(run.sampleTimes().size(), 5u);
  EXPECT_EQ(run.sampleTimes().back(), 300 * kMs);
  // The picture holds the same samples, in seconds, and a mark per message sent.
  const RunPlot plot = run.plotData();
  ASSERT_EQ(plot.curves.size(), 1u);
  EXPECT_EQ(plot.curves[0].points.size(), 5u);
  // Point 3 is the closing sample, taken at 250000 microseconds.
  EXPECT_DOUBLE_EQ(plot.curves[0].points[3].first, 0.25);
  EXPECT_EQ(plot.marks.size(), run.messages().size());
  ASSERT_FALSE(plot.marks.empty());
  EXPECT_EQ(plot.marks[0].text, "GO");
}

TEST(RunOfModules, AListenerStopsTheRunAndNothingAfterItIsKept) {
  const auto program = compiled(sender());
  Recorder recorder;
  recorder.haltAfterSends = 3;
  runtime::Run run(*program, {}, {0}, {.samplePeriod = 5 * kMs}, &recorder);
  EXPECT_EQ(run.advanceTo(1000 * kMs), RunOutcome::Halted);
  // The event that stopped it is not the run's; neither is anything after it.
  EXPECT_EQ(run.events().size(), static_cast<std::size_t>(recorder.heard - 1));
  // The third send raised the halt and is dropped with its event, which leaves two messages. The
  // recorder did hear that event, hence the one taken off its count above.
  EXPECT_EQ(run.messages().size(), 2u);
  EXPECT_LT(run.now(), 1000 * kMs);
  const std::size_t samples = run.sampleTimes().size();
  // A halt is final: asking for a later time gives the same outcome and adds no sample, neither to
  // the run nor to the listener.
  EXPECT_EQ(run.advanceTo(2000 * kMs), RunOutcome::Halted);
  EXPECT_EQ(run.sampleTimes().size(), samples);
  EXPECT_EQ(recorder.samples.size(), samples);
}

TEST(RunOfModules, TheStallReportNamesSendersLeftOutOfTheRun) {
  const auto program =
      compiled({"WaitMsg(0,AA)", "End(0)", "SendMsg(1,AA)", "End(1)", "WaitMsg(2,BB)", "End(2)"});
  // Module 1 counts as programmed although the run below takes in modules 0 and 2 alone. That
  // makes it the left-out sender of AA, for which module 0 waits.
  EXPECT_EQ(programmedModules(*program), (std::vector<std::uint8_t>{0, 1, 2}));
  runtime::Run run(*program, {}, {0, 2});
  EXPECT_EQ(run.advanceTo(10 * kMs), RunOutcome::Stalled);
  EXPECT_TRUE(run.stalled());
  const std::vector<StalledModule> report = run.stallReport();
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0].event.module, 0);
  EXPECT_EQ(report[0].leftOutSenders, std::vector<std::uint8_t>{1});
  EXPECT_EQ(report[1].event.module, 2);
  EXPECT_TRUE(report[1].leftOutSenders.empty());  // nobody sends BB
  for (const StalledModule& stalled : report) {
    // The index must be in range before the next two lines use it. It leads from the report back
    // to the Stalled event of the same module.
    ASSERT_LT(stalled.eventIndex, run.events().size());
    EXPECT_EQ(run.events()[stalled.eventIndex].kind, EventKind::Stalled);
    EXPECT_EQ(run.events()[stalled.eventIndex].module, stalled.event.module);
  }
}

TEST(RunOfModules, StimulusFilesReadFromDisk) {
  test::TempFolder folder;
  test::writeBytes(folder.path() / "good.txt", "module 0 start 40\nat 1 module 0 input 1 on\n");
  test::writeBytes(folder.path() / "bad.txt", "module 0 start 40\nat module 0 input 1 on\n");
  std::filesystem::create_directory(folder.path() / "folder");

  const StimulusFileResult good = readStimulusFile(folder.path() / "good.txt");
  // The stimuli are dereferenced below, so a failed parse has to end the test here.
  ASSERT_TRUE(good.stimuli);
  EXPECT_TRUE(good.readError.empty());
  EXPECT_EQ(good.stimuli->axes[0].start, 40.0);
  ASSERT_EQ(good.stimuli->changes.size(), 1u);
  // A time without a unit is in seconds, so "at 1" becomes 1000000 microseconds.
  EXPECT_EQ(good.stimuli->changes[0].time, 1000 * kMs);

  const StimulusFileResult bad = readStimulusFile(folder.path() / "bad.txt");
  EXPECT_FALSE(bad.stimuli);
  // A file that was read but does not parse reports through error; readError is kept for files
  // that could not be read.
  EXPECT_TRUE(bad.readError.empty());
  EXPECT_EQ(bad.error.substr(0, 3), "2: ");  // the line in error leads the text
  EXPECT_GT(bad.error.size(), 3u);

  const struct {
    const char* name;
    int error;
  } unreadable[] = {{"missing.txt", ENOENT}, {"folder", EISDIR}};
  // Both the missing file and the folder must give the system's own text for the error code.
  for (const auto& file : unreadable) {
    const StimulusFileResult read = readStimulusFile(folder.path() / file.name);
    EXPECT_FALSE(read.stimuli) << file.name;
    EXPECT_EQ(read.readError, std::strerror(file.error)) << file.name;
  }
}

}  // namespace
}  // namespace qx::runtime
