// What the activity log says of the caller's terminal, for each thing the
// line can know of it.
#include "visit/caller_terminal_log.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The defaults stand for a client that reported neither a type nor a size, so each case names only
// what it needs.
platform::CallerTerminal Term(bool utf8, bool probed, bool answered, std::string type = {}, int cols = 0,
                              int rows = 0) {
  platform::CallerTerminal t;
  t.utf8 = utf8;
  t.charset_probed = probed;
  t.probe_answered = answered;
  t.type = std::move(type);
  t.columns = cols;
  t.rows = rows;
  return t;
}

TEST(CallerTerminalLogTest, TellsHowTheCharsetWasChosenAndWhatTheClientReported) {
  // Without a probe, UTF-8 is put down to QVCHARSET; with one, the answered flag picks the wording
  // for either charset. Type and size are independent: "ANSI" with 0x0 leaves out the size, and an
  // empty type with 80x24 leaves out the name and the comma.
  const struct {
    platform::CallerTerminal t;
    std::string charset, terminal;
  } cases[] = {
      {Term(false, false, false), "", ""},  // plain code page 437: nothing to tell
      {Term(true, false, false), "Caller's charset: UTF-8 (QVCHARSET)", ""},
      {Term(true, true, true, "xterm-256color", 132, 43),
       "Caller's charset: UTF-8 (the terminal's answer to the probe)",
       "Caller's terminal: xterm-256color, 132x43"},
      {Term(false, true, true, "ANSI"), "Caller's charset: CP437 (the terminal's answer to the probe)",
       "Caller's terminal: ANSI"},
      {Term(false, true, false, "", 80, 24), "Caller's charset: CP437 (no answer to the probe)",
       "Caller's terminal: 80x24"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset + " / " + c.terminal);
    EXPECT_EQ(CallerCharsetLogText(c.t), c.charset);
    EXPECT_EQ(CallerTerminalLogText(c.t), c.terminal);
  }
}

}  // namespace
}  // namespace qv
