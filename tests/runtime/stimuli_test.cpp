#include "runtime/Stimuli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qx::runtime;

TEST(Stimuli, StatementsAreRead) {
  const auto parsed = parseStimuli(
      "# a comment\r\nmodule 3 start 40\nmodule 3 home -2.5\nmodule 3 limits -10 500\n\n"
      "at 10 module 0 input 1 on   # a part arrives\n"
      "at 250ms every 1.5min module 15 input 2 off\r\n");
  ASSERT_TRUE(parsed.stimuli) << parsed.error;
  const Stimuli& s = *parsed.stimuli;
  EXPECT_EQ(s.axes[3].start, 40.0);
  EXPECT_EQ(s.axes[3].home, -2.5);
  EXPECT_EQ(s.axes[3].lowLimit, -10.0);
  EXPECT_EQ(s.axes[3].highLimit, 500.0);
  ASSERT_EQ(s.changes.size(), 2u);
  EXPECT_EQ(s.changes[0].time, 10000000);
  EXPECT_EQ(s.changes[0].period, 0);
  EXPECT_EQ(s.changes[0].state, 1);
  EXPECT_EQ(s.changes[1].time, 250000);
  EXPECT_EQ(s.changes[1].period, 90000000);
  EXPECT_EQ(s.changes[1].module, 15);
  EXPECT_EQ(s.changes[1].input, 2);
  EXPECT_EQ(s.changes[1].state, 2);
}

TEST(Stimuli, ErrorsNameTheirLine) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"at 1 module 16 input 1 on", 1},
      {"\nat -1 module 0 input 1 on", 2},
      {"at 1 module 0 input 3 on", 1},
      {"at 1 module 0 input 1 ON", 1},
      {"at 1 module 0 input 1", 1},
      {"at 1 every 0 module 0 input 1 on", 1},
      {"at 1e9 module 0 input 1 on", 1},
      {"module 0 limits 5 5", 1},
      {"module 0 start nan", 1},
      {"# fine\n\nmodule 0 speed 3", 3},
      {"wait 3", 1},
  };
  for (const auto& [text, line] : cases) {
    const auto parsed = parseStimuli(text);
    EXPECT_FALSE(parsed.stimuli) << text;
    EXPECT_EQ(parsed.line, line) << text;
    EXPECT_FALSE(parsed.error.empty()) << text;
  }
}

TEST(Stimuli, Spans) {
  EXPECT_EQ(parseSpan("1.5"), 1500000);
  EXPECT_EQ(parseSpan("1.5s"), 1500000);
  EXPECT_EQ(parseSpan("250ms"), 250000);
  EXPECT_EQ(parseSpan("2min"), 120000000);
  EXPECT_EQ(parseSpan("1h"), 3600000000);
  EXPECT_EQ(parseSpan("100h"), 360000000000);
  EXPECT_FALSE(parseSpan("-1"));
  EXPECT_FALSE(parseSpan("s"));
  EXPECT_FALSE(parseSpan("1 s"));
  EXPECT_FALSE(parseSpan("3000h"));
  EXPECT_FALSE(parseSpan("inf"));
}

}  // namespace
