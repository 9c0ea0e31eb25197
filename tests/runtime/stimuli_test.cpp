/*
 * Feeds short stimulus texts and time spans to the parser and checks the values, or the error
 * text, that come back. A result is dereferenced after ok() holds; otherwise its error starts with
 * the line number, counted from 1, and a colon. Times come back in whole microseconds, both from a
 * span alone and from one inside an at statement.
 */
#include "runtime/Stimuli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qx::runtime;

TEST(Stimuli, StatementsAreRead) {
  // The text mixes both kinds of line ending, an empty line and a comment behind a statement, none
  // of which may disturb the reading.
  const auto parsed = parseStimuli(
      "# a comment\r\nmodule 3 start 40\nmodule 3 home -2.5\nmodule 3 limits -10 500\n\n"
      "at 10 module 0 input 1 on   # a part arrives\n"
      "at 250ms every 1.5min module 15 input 2 off\r\n");
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  const Stimuli& s = *parsed;
  EXPECT_EQ(s.axes[3].start, 40.0);
  EXPECT_EQ(s.axes[3].home, -2.5);
  EXPECT_EQ(s.axes[3].lowLimit, -10.0);
  EXPECT_EQ(s.axes[3].highLimit, 500.0);
  ASSERT_EQ(s.changes.size(), 2u);
  EXPECT_EQ(s.changes[0].time, 10000000);
  // Without "every" the period is 0, so the change happens once. The second change repeats every
  // 1.5 minutes, which is 90000000 microseconds.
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
      {"module 0 limits -10 500\nmodule 0 start 600", 2},
      {"module 0 start 600\n# then\nmodule 0 limits -10 500", 3},
      {"module 0 limits 10 500", 1},
      {"module 0 start 40\n\177ELF\x02\x01", 2},
  };
  for (const auto& [text, line] : cases) {
    const auto parsed = parseStimuli(text);
    EXPECT_FALSE(parsed.ok()) << text;
    const std::string prefix = std::to_string(line) + ": ";
    EXPECT_EQ(parsed.error.substr(0, prefix.size()), prefix) << text;
    EXPECT_GT(parsed.error.size(), prefix.size()) << text;
  }
}

// An error says which statement is at odds with which, and never repeats bytes that are not
// text or a word of any length.
TEST(Stimuli, ErrorTexts) {
  // The ELF text needs its length of 10 spelled out, because a plain C string would end at the
  // first zero byte. Columns count from 1: the 24 characters before 0xff put it at column 25. The
  // 0xc3 is refused because no continuation byte follows it, and an unknown word is cut after 40
  // characters.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"module 0 limits -10 500\nmodule 0 start 600",
       "2: start 600 lies outside the travel limits -10 500 of line 1"},
      {"module 0 start 600\nmodule 0 limits -10 500",
       "2: the limits -10 500 leave out the start 600 of line 1"},
      {"module 0 limits 10 500", "1: the limits 10 500 leave out the start 0 (the default start)"},
      {std::string("\177ELF\x02\x01\x01\0\0\0", 10),
       "1: the line is not text (byte 0x7f at column 1)"},
      {"at 1 module 0 input 1 on\xff", "1: the line is not text (byte 0xff at column 25)"},
      {"at 1 module 0 input 1 \xc3(", "1: the line is not text (byte 0xc3 at column 23)"},
      {"module 0 start 1\tmodule\x1b[2J", "1: the line is not text (byte 0x1b at column 24)"},
      {std::string(50, 'x'),
       "1: unknown statement '" + std::string(40, 'x') + "...' (module or at)"},
  };
  for (const auto& [text, error] : cases) {
    EXPECT_EQ(parseStimuli(text).error, error) << text;
  }
  // Text beyond ASCII in a comment is text.
  EXPECT_TRUE(parseStimuli("module 0 start 1 # \xc3\xa9tape\n").ok());
  // The limits themselves belong to the travel range, so a start of exactly 500 is accepted.
  EXPECT_TRUE(parseStimuli("module 0 start 500\nmodule 0 limits -10 500\n").ok());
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
  // 3000 hours are about 1.08e13 microseconds, which a 64-bit number holds easily, so the refusal
  // comes from a limit on spans and not from overflow.
  EXPECT_FALSE(parseSpan("3000h"));
  EXPECT_FALSE(parseSpan("inf"));
}

}  // namespace
