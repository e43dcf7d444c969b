// The UTF-8 probe of the caller's terminal: the reports picked out of what
// the caller sends, the verdict from the cursor's advance, what the probe
// draws and wipes, the caller's typing kept, and the line it leaves.
#include "platform/caller_charset_probe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/caller_forwarding.h"
#include "platform/caller_memory.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace qv::platform {
namespace {

using namespace std::string_literals;

// Asks for the cursor position, sends the two bytes C3 A9 and asks again. A UTF-8 terminal draws
// them as one e-acute, so the reported column grows by 1; a terminal with one character per byte
// draws two, so it grows by 2.
constexpr std::string_view kProbe = "\x1b[6n\xc3\xa9\x1b[6n";
// The wipe expected when no report told where the cursor stood: back 8, blank 8, back 8. Eight is
// the probe's ten bytes less its two ESCs, what a terminal would show if it printed the requests
// as text.
const std::string kWipeByBackspace = std::string(8, '\b') + std::string(8, ' ') + std::string(8, '\b');

// Views the characters without copying them, so they must outlive the span.
std::span<const unsigned char> Span(std::string_view s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// Stops at the first read that gives 0 bytes, so it needs a device that returns 0 when nothing is
// waiting instead of blocking.
std::string ReadAll(CallerDevice& d) {
  std::string out;
  unsigned char buf[64];
  while (const std::size_t n = d.Read(buf)) out.append(reinterpret_cast<const char*>(buf), n);
  return out;
}

TEST(CursorReportScannerTest, PicksReportsOutOfTheCallersBytesWhereverTheyAreSplit) {
  const struct {
    std::string bytes;
    std::vector<CursorPosition> reports;
    // Every byte that belongs to no complete report, in its original order.
    std::string typed;
  } cases[] = {
      {"\x1b[12;40R", {{12, 40}}, ""},
      {"a\x1b[1;1Rb\x1b[25;80Rc", {{1, 1}, {25, 80}}, "abc"},
      {"\x1b[A\x1b[2~\x1b[5R", {}, "\x1b[A\x1b[2~\x1b[5R"},  // keys, and a report without a column
      {"\x1b\x1b[3;4R", {{3, 4}}, "\x1b"},                   // a lone ESC, then a report
      {"\x1b[1;R\x1b[;2R", {}, "\x1b[1;R\x1b[;2R"},          // a number missing
      {"\x1b[12345;1R\x1b[9999;9999R",
       {{9999, 9999}},
       "\x1b[1234"
       "5;1R"},                      // five digits are no row
      {"\x1b[7;8", {}, "\x1b[7;8"},  // cut off by the end of the input
  };
  for (const auto& c : cases) {
    // A report must be recognised the same way whether it comes in one piece or is spread over
    // several Feed calls.
    for (const bool byte_by_byte : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(c.bytes) + (byte_by_byte ? " byte by byte" : " whole"));
      CursorReportScanner scanner;
      if (byte_by_byte) {
        // The view points at the loop's own copy of the byte, so it is valid only during this
        // call.
        for (const char b : c.bytes) scanner.Feed(Span(std::string_view(&b, 1)));
      } else {
        scanner.Feed(Span(c.bytes));
      }
      // Ends the input: a sequence still unfinished, such as ESC [7;8, can no longer become a
      // report and must turn up in Typed.
      scanner.Finish();
      EXPECT_EQ(scanner.Reports(), c.reports);
      EXPECT_EQ(scanner.Typed(), c.typed);
    }
  }
}

// A line that hands over one byte per read, so every report comes in pieces.
class TrickleLine final : public ForwardingCallerDevice {
 public:
  using ForwardingCallerDevice::ForwardingCallerDevice;
  // Needs a buffer of at least one byte, since first(1) of an empty span is undefined.
  std::size_t Read(std::span<unsigned char> buf) override { return line().Read(buf.first(1)); }
};

class CharsetProbeTest : public testing::Test {
 protected:
  FakeClock clock;
  // Declared after the clock it refers to, so it is destroyed before it.
  ScopedClock scoped{clock};
  // Shared with the device under test, so a test can still look at the written bytes and the
  // unread input.
  std::shared_ptr<MemoryLine> line = std::make_shared<MemoryLine>();
};

TEST_F(CharsetProbeTest, TheCursorsAdvanceDecidesAndWhatTheProbeDrewIsWiped) {
  const struct {
    const char* name;
    std::string answer;
    // Counted from the start of the case, not from zero, because the fake clock runs on from one
    // case to the next.
    std::int64_t at_ms;
    bool trickle;
    CharsetProbeAnswer verdict;
    // With a first report the wipe goes back to that position and erases to the end of the line;
    // one report is enough for this, though not for a verdict.
    std::string typed, wipe;
  } cases[] = {
      {"UTF-8: one column", "\x1b[3;10R\x1b[3;11R", 40, false, CharsetProbeAnswer::kUtf8, "",
       "\x1b[3;10H\x1b[K"},
      {"code page 437: two columns", "\x1b[3;10R\x1b[3;12R", 40, false, CharsetProbeAnswer::kNotUtf8, "",
       "\x1b[3;10H\x1b[K"},
      {"three columns", "\x1b[1;1R\x1b[1;4R", 40, false, CharsetProbeAnswer::kNotUtf8, "", "\x1b[1;1H\x1b[K"},
      {"no advance at the margin", "\x1b[9;80R\x1b[9;80R", 40, false, CharsetProbeAnswer::kNotUtf8, "",
       "\x1b[9;80H\x1b[K"},
      {"no answer", "", 0, false, CharsetProbeAnswer::kNoAnswer, "", kWipeByBackspace},
      {"only one report", "\x1b[2;5R", 40, false, CharsetProbeAnswer::kNoAnswer, "", "\x1b[2;5H\x1b[K"},
      {"answers after the deadline", "\x1b[3;10R\x1b[3;11R", 2000, false, CharsetProbeAnswer::kNoAnswer, "",
       kWipeByBackspace},
      {"typing around the reports", "n\x1b[3;10Ro\x1b[B\x1b[3;11Rde", 40, false, CharsetProbeAnswer::kUtf8,
       "no\x1b[Bde", "\x1b[3;10H\x1b[K"},
      {"reports split byte by byte", "x\x1b[14;1R\x1b[14;2R", 40, true, CharsetProbeAnswer::kUtf8, "x",
       "\x1b[14;1H\x1b[K"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line = std::make_shared<MemoryLine>();
    line->Arrive(c.answer, clock.MonotonicMs() + c.at_ms);
    std::unique_ptr<CallerDevice> device = std::make_unique<MemoryCallerDevice>(line);
    if (c.trickle) device = std::make_unique<TrickleLine>(std::move(device));
    const std::int64_t started_ms = clock.MonotonicMs();
    const CharsetProbeResult result = ProbeCallerCharset(*device, 1500);
    EXPECT_EQ(result.answer, c.verdict);
    EXPECT_EQ(result.typed, c.typed);
    EXPECT_EQ(line->written, std::string(kProbe) + c.wipe);
    EXPECT_LE(clock.MonotonicMs() - started_ms, 1500) << "never past the deadline";
    // Only the case at 2000 ms gets here: its reports come after the 1500 ms limit, so all 14
    // bytes must still be unread.
    if (c.at_ms > 1500) {
      EXPECT_EQ(line->InputLeft(), c.answer.size()) << "what came late stays on the line";
    }
  }
}

// The request is still written, but without a carrier the probe must not wait for its reports.
TEST_F(CharsetProbeTest, ALostCarrierEndsTheProbeAtOnce) {
  line->carrier = false;
  MemoryCallerDevice device(line);
  const CharsetProbeResult result = ProbeCallerCharset(device, 1500);
  EXPECT_EQ(result.answer, CharsetProbeAnswer::kNoAnswer);
  EXPECT_EQ(clock.waited_ms(), 0);
  EXPECT_EQ(line->written, kProbe) << "nothing to wipe for nobody";
}

// The line the probe leaves: the keys typed during it come first, through
// the translation the answer chose.
TEST_F(CharsetProbeTest, TheLineItLeavesReadsTheTypingFirstInTheCharsetFound) {
  const struct {
    const char* name;
    // In the UTF-8 case a report falls between C3 and A9. The typed halves must be joined again
    // before translation, or the door would not read the single byte 82h.
    std::string answer;
    bool utf8;
    std::string door_reads;  // the typing, then what followed the probe
    std::string door_byte_out;
  } cases[] = {
      // e-acute typed as UTF-8 arrives as code page 437 82h.
      {"UTF-8", "\xc3\x1b[3;10R\xa9\x1b[3;11R", true, "\x82!", "\xe2\x95\x90"},
      {"code page 437", "\x82\x1b[3;10R\x1b[3;12R", false, "\x82!", "\xcd"},
      {"no answer", "\x82", false, "\x82!", "\xcd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line = std::make_shared<MemoryLine>();
    line->Arrive(c.answer);
    auto caller = AutoCharsetCaller(std::make_unique<MemoryCallerDevice>(line), 1500);
    ASSERT_NE(caller, nullptr);
    // Arrives after the probe has finished, so it must be read behind the typing the probe kept.
    line->Arrive("!");
    const WaitSource source = caller->ReadWaitSource();
    ASSERT_TRUE(source.ready && source.ready()) << "the typing waits to be read";
    EXPECT_EQ(ReadAll(*caller), c.door_reads);
    const CallerTerminal t = caller->Terminal();
    EXPECT_EQ(t.utf8, c.utf8);
    EXPECT_TRUE(t.charset_probed);
    // The unanswered case holds the single typed byte 82h; the other answers are longer because
    // they contain reports.
    EXPECT_EQ(t.probe_answered, c.answer.size() > 1);
    // Drops the probe and its wipe, leaving only the door's byte to compare.
    line->written.clear();
    // The result counts the door's bytes, not those sent: CDh goes out as three bytes in UTF-8 and
    // still counts as 1.
    EXPECT_EQ(caller->Write(Span("\xcd")), 1u);  // a double horizontal line
    EXPECT_EQ(line->written, c.door_byte_out);
  }
  EXPECT_EQ(AutoCharsetCaller(nullptr), nullptr);
}

// With QVCHARSET unset a telnet socket is probed and standard input and
// output are not; the terminal's answers are there before the line opens.
TEST(CallerCharsetDefaultTest, ATelnetSocketIsProbedAndStandardIoIsNot) {
  // Columns 1 and 2, an advance of one, so a probed line must come out as UTF-8.
  const std::string answers = "\x1b[1;1R\x1b[1;2R";
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_EQ(write(sv[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  FakeEnvironment env{{"QVSOCKET", std::to_string(sv[0])}};
  ScopedEnvironment scope(env);
  int status = -1;
  auto socket_line = OpenCallerDevice(1, 19200, status);
  ASSERT_NE(socket_line, nullptr);
  EXPECT_TRUE(socket_line->Terminal().utf8);
  EXPECT_TRUE(socket_line->Terminal().probe_answered);
  socket_line.reset();
  std::string sent(256, '\0');
  const ssize_t n = read(sv[1], sent.data(), sent.size());
  close(sv[1]);
  ASSERT_GT(n, 0);
  sent.resize(static_cast<std::size_t>(n));
  // Searched for rather than compared whole, because the wipe is sent on the same socket.
  EXPECT_NE(sent.find(kProbe), std::string::npos) << testing::PrintToString(sent);

  // Standard input and output, pointed at pipes while the line is open.
  env.Set("QVSOCKET", "");
  env.Set("QVSTDIO", "1");
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(write(in[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  // Keeps the real standard input and output. Until they are put back, results go into variables
  // and are checked later: a failure message would land in the pipe, and an early return would
  // leave the test program redirected.
  const int saved_in = dup(0), saved_out = dup(1);
  dup2(in[0], 0);
  dup2(out[1], 1);
  auto stdio_line = OpenCallerDevice(1, 19200, status);
  const bool probed = stdio_line && stdio_line->Terminal().charset_probed;
  // The pipe's writing end is still open, so this ends because nothing is waiting, not at an end
  // of file.
  const std::string typed = stdio_line ? ReadAll(*stdio_line) : "";
  stdio_line.reset();
  dup2(saved_in, 0);
  dup2(saved_out, 1);
  close(saved_in);
  close(saved_out);
  // Closes the last writing end of the output pipe; otherwise the read below would block on an
  // empty pipe instead of returning 0.
  for (const int fd : {in[0], in[1], out[1]}) close(fd);
  std::string stdout_got(256, '\0');
  const ssize_t m = read(out[0], stdout_got.data(), stdout_got.size());
  close(out[0]);
  EXPECT_FALSE(probed);
  EXPECT_EQ(typed, answers) << "not taken for reports: the caller's bytes";
  EXPECT_EQ(m, 0) << "nothing written to the caller";
}

}  // namespace
}  // namespace qv::platform
