// The progress line: silent off a terminal and for quick work, drawn after
// the delay at most ten times a second (the end always), erased at the end.
#include "progress_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qv::tool {
namespace {

struct Clock {
  std::int64_t ms = 5000;
};

TEST(ProgressLine, ShownOnlyOnATerminalAfterTheDelay) {
  struct Case {
    bool terminal;
    std::int64_t elapsed_ms;
    bool shown;
  };
  for (const Case& c : {Case{true, 999, false}, Case{true, 1000, true}, Case{false, 60000, false}}) {
    SCOPED_TRACE(std::to_string(c.terminal) + " " + std::to_string(c.elapsed_ms));
    Clock clock;
    std::ostringstream out;
    {
      ProgressLine line(out, c.terminal, [&] { return clock.ms; });
      clock.ms += c.elapsed_ms;
      line.Update("writing", 5, 10);
      EXPECT_EQ(line.Shown(), c.shown);
    }
    EXPECT_EQ(out.str(), c.shown ? "\r\x1b[Kwriting 50% (5 of 10)\r\x1b[K" : "");
  }
}

TEST(ProgressLine, RedrawnAtMostTenTimesASecondButAlwaysAtTheEnd) {
  Clock clock;
  std::ostringstream out;
  ProgressLine line(out, true, [&] { return clock.ms; });
  clock.ms += 1500;
  line.Update("x", 1, 100);
  clock.ms += 50;
  line.Update("x", 2, 100);  // too soon: not drawn
  clock.ms += 50;
  line.Update("x", 3, 100);
  line.Update("x", 100, 100);  // the end, however soon
  EXPECT_EQ(out.str(), "\r\x1b[Kx 1% (1 of 100)\r\x1b[Kx 3% (3 of 100)\r\x1b[Kx 100% (100 of 100)");
  line.Finish();
  line.Finish();  // erased once
  EXPECT_EQ(out.str(), "\r\x1b[Kx 1% (1 of 100)\r\x1b[Kx 3% (3 of 100)\r\x1b[Kx 100% (100 of 100)\r\x1b[K");
}

}  // namespace
}  // namespace qv::tool
