// The modem variants over an in-memory caller's line: opening through the
// table switch, bytes in and out, the output limit and timeout, 7-bit lines,
// carrier loss, hang-up, modem commands and terminal detection.
#include "modem/modem_driver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "comm/caller_ops.h"
#include "records/flags.h"
#include "input/key_reader.h"
#include "output/output_state.h"
#include "output/prompt_file.h"
#include "output/paging.h"
#include "platform/caller_forwarding.h"
#include "platform/caller_memory.h"
#include "platform/hang_up_signals.h"
#include "logs/log_fixture.h"
#include "support/program_exit.h"
#include "testsupport/recording_reporter.h"
#include "visit/startup_state.h"
#include "records/visit_state.h"
#include "input/input_state.h"

namespace qv {
namespace {

using platform::MemoryLine;

// Builds every test on one in-memory line that the driver opens through a replaced OpenDevice. The
// driver, key reader and door stub keep their state in globals, so both constructor and destructor
// reset them; a test that left a port open or a signal noted would otherwise change the next one.
// Tests act on `line` from the caller's side and on the driver's functions from the program's
// side, then compare bytes, events and elapsed time.
class ModemTest : public test::LogFixture {
 protected:
  ModemTest() {
    Comm().Reset();
    Modem().Reset();
    Input().Keys.Reset();
    DoorStub().Reset();
    TModemProfile& p = Visit().MqConfig.ModemProfile;
    p.CommPort = 1;
    // InitializeComm opens at this speed, so tests that go through it expect 38400 on the line.
    p.InitBaud = 38400;
    // Part of the hang-up time that HangUpThatWorksAtOncePulsesDtrOnce adds up, and the figure
    // quoted in the log when the modem does not hang up.
    p.DropDtrDelay = 100;
    line = std::make_shared<MemoryLine>();
    // The lambda captures `this` and reads `line` and `open_status` at the moment of opening. A
    // test may therefore put a new MemoryLine in `line` before Open(), or set `open_status` after
    // a first open to make the next one fail.
    Modem().OpenDevice = [this](int, std::int32_t speed_bps,
                                int& status) -> std::unique_ptr<platform::CallerDevice> {
      if (open_status != 0) {
        status = open_status;
        return nullptr;
      }
      // Keeps the speed the driver asked for, so a test can tell whether a reopen passed it on
      // again.
      line->speed_bps = speed_bps;
      return std::make_unique<platform::MemoryCallerDevice>(line);
    };
  }
  ~ModemTest() override {
    // The noted signal is process-wide and counts as a lost carrier, so it has to go before
    // another test opens a line.
    platform::ForgetHangUpSignal();
    Modem().Reset();
    Comm().Reset();
    Input().Keys.Reset();
    DoorStub().Reset();
  }

  // Opening alone is not enough: the operations table must also be switched to the modem's for
  // CharOut, Online and the rest to reach the line. A failed ASSERT here returns from this helper
  // but not from the test, so a test that must stop wraps the call in ASSERT_NO_FATAL_FAILURE.
  void Open() {
    ASSERT_TRUE(AsyncOpen(38400));
    ASSERT_TRUE(InstallCommOperations(ModemOperations()));
  }
  // Several tests compare two readings for equality, which demands that not one millisecond of
  // waiting took place between them.
  std::int64_t Now() { return clock.MonotonicMs(); }
  // The exit code a call ended the program with; -1 when it returned.
  template <class F>
  int ExitCodeOf(F&& f) {
    // An ended program shows up here as a thrown ExitRequest. The -1 keeps a normal return apart
    // from an exit with code 0, which a failed open uses. Other exceptions pass through and fail
    // the test.
    try {
      f();
    } catch (const ExitRequest& e) {
      return e.code;
    }
    return -1;
  }
  int EventCount(const std::string& e) const {
    int n = 0;
    // Compares whole event strings, so "DTR 1" does not count "DTR 0".
    for (const std::string& x : line->events) n += x == e;
    return n;
  }

  // Shared with the device handed to the driver, so what was written and which events occurred can
  // still be read after the driver has closed its device.
  std::shared_ptr<MemoryLine> line;
  // Nonzero makes the opener return no device and report this number as the status.
  int open_status = 0;
};

TEST_F(ModemTest, InitializeCommOpensTheLineAndSwitchesTheTable) {
  Visit().MqConfig.NodeId = 3;
  // The driver is installed before InitializeComm runs, and no test code opens the line here: the
  // speed seen below comes from the profile's InitBaud.
  InstallModemDriver();
  InitializeComm();
  EXPECT_EQ(line->speed_bps, 38400);
  EXPECT_TRUE(Modem().CommPortOpen);
  AsyncWrite("hello");
  EXPECT_EQ(line->written, "hello");
  EXPECT_TRUE(Online());
  ASSERT_TRUE(KeyReaderHooks().CallerWaitSource);
  ASSERT_TRUE(StartupHooks().AsyncClose);
}

TEST_F(ModemTest, LineThatCannotBeOpenedEndsTheRunWithItsStatus) {
  Visit().MqConfig.NodeId = 3;
  struct Case {
    bool real_opener;  // the platform's rule, with QVCOMDEV naming nothing
    int status;
    std::string message;
  };
  // The case with the real opener has to stay last, because it clears OpenDevice and nothing in
  // the loop puts the in-memory opener back.
  for (const Case& c : {Case{false, 13, "Unable to open communication port. Status = 13"},
                        Case{true, 0, "Unable to open communication port. Status = 2"}}) {
    SCOPED_TRACE(c.message);
    Comm().Reset();
    // The message is looked for on row 1, so the text and cursor of the previous case must be
    // gone.
    con.ClrScr();
    InstallModemDriver();
    open_status = c.status;
    if (c.real_opener) {
      Modem().OpenDevice = nullptr;
      env.Set("QVCOMDEV", "/nonexistent/ttyQV");
    }
    // The run ends with code 0 even though the port could not be opened; the status appears in the
    // message alone.
    EXPECT_EQ(ExitCodeOf([] { InitializeComm(); }), 0);
    EXPECT_EQ(con.RowTextTrimmed(1), c.message);
    EXPECT_FALSE(Modem().CommPortOpen);
  }
}

TEST_F(ModemTest, OpeningFollowsTheInterfaceType) {
  struct Case {
    TInterface type;
    std::uint8_t flags;
    bool flow;
    std::size_t limit;
  };
  // Hardware flow control follows the mpCtsRtsFlow flag for iSerial and iFossil, while iDigiboard
  // gets it with no flag set. iDigiboard also starts with the larger output limit of 2078 instead
  // of 256.
  for (const Case c : {Case{iSerial, 0, false, 256}, Case{iSerial, mpCtsRtsFlow, true, 256},
                       Case{iFossil, mpCtsRtsFlow, true, 256}, Case{iDigiboard, 0, true, 2078},
                       Case{iNone, 0, false, 256}}) {
    SCOPED_TRACE(int{c.type});
    line->events.clear();
    // The line claims a 16550A for all types, so the last check shows that the driver believes
    // this for iSerial and iNone and ignores it for the other two.
    line->uart16550a = true;
    Modem().Reset();
    // Set again after Reset, which puts the driver's state back to its start.
    Modem().OpenDevice = [this](int, std::int32_t, int&) {
      return std::make_unique<platform::MemoryCallerDevice>(line);
    };
    Visit().MqConfig.ModemProfile.InterfaceType = c.type;
    Visit().MqConfig.ModemProfile.pFlags = c.flags;
    ASSERT_TRUE(AsyncOpen(9600));
    EXPECT_EQ(EventCount("Flow 1"), c.flow ? 1 : 0);
    EXPECT_EQ(Modem().OutLimit, c.limit);
    EXPECT_EQ(Modem().Uart16550A, c.type == iSerial || c.type == iNone);
  }
}

TEST_F(ModemTest, BytesInArePeekedTakenAndStrippedOnASevenBitLine) {
  Open();
  // The length is given because the NUL in the middle would otherwise end the string after "A".
  line->Arrive(std::string("A\0\xC2", 3));
  char ch = 0;
  EXPECT_TRUE(CharWaiting(ch));
  EXPECT_EQ(ch, 'A');
  EXPECT_TRUE(CommPressed());
  EXPECT_EQ(CharIn(), 'A');
  EXPECT_TRUE(CommPressed()) << "a NUL is a character too";
  EXPECT_EQ(CharIn(), '\0');
  EXPECT_EQ(CharIn(), '\xC2');
  EXPECT_FALSE(CommPressed());
  // An empty line also reads as NUL, the same value as the real NUL taken above. CommPressed is
  // what tells the two apart, so it must be asked first.
  EXPECT_EQ(CharIn(), '\0');

  EXPECT_TRUE(Is8Bits());
  ChangeTo7Bits();
  EXPECT_FALSE(Is8Bits());
  line->Arrive("\xC2");
  // On a 7-bit line the top bit is cleared on input: 0xC2 becomes 0x42, which is "B".
  EXPECT_EQ(CharIn(), 'B');
  // Output is stripped the same way: 0xE9 goes out as 0x69, "i", and 0xFF as 0x7F. Back on 8 bits,
  // the same 0xE9 passes unchanged.
  AsyncWrite("\xE9\xFF");
  EXPECT_EQ(line->written, "i\x7F");
  ChangeTo8Bits();
  EXPECT_TRUE(Is8Bits());
  AsyncWrite("\xE9");
  EXPECT_EQ(line->written, "i\x7F\xE9");
  EXPECT_EQ(line->events, (std::vector<std::string>{"Format 7E1", "Format 8N1"}));
}

TEST_F(ModemTest, OutputNeverQueuesMoreThanTheLimit) {
  Open();                         // a UART: 256 bytes
  line->drain_bytes_per_s = 240;  // 2400 bit/s
  const std::int64_t start = Now();
  AsyncWrite(std::string(1000, 'x'));
  EXPECT_EQ(line->written.size(), 1000u);
  // AsyncWrite returns once the last byte is queued, not once it is sent, so up to a full limit
  // may still be pending.
  EXPECT_LE(line->Pending(), 256u);
  // (1000 - 256) bytes had to leave first, at 240 a second.
  EXPECT_GE(Now() - start, (1000 - 256) * 1000 / 240);
  // The wait works out at 744 * 1000 / 240 = 3100 ms; the upper bound leaves 500 ms for the steps
  // in which the driver polls.
  EXPECT_LT(Now() - start, (1000 - 256) * 1000 / 240 + 500);
  // Room keeps appearing long before the one-minute timeout, so a slow line loses nothing.
  EXPECT_EQ(EventCount("FlushOutput"), 0);
}

TEST_F(ModemTest, CharacterWithoutRoomForAMinuteDiscardsTheOutput) {
  Open();
  // Three bytes fit, far below the driver's own limit of 256, so here it is the line that refuses
  // "d".
  line->capacity = 3;
  line->drain_bytes_per_s = 0;  // flow control holds everything
  const std::int64_t start = Now();
  AsyncWrite("abcd");
  // "d" waited a minute, then everything queued went.
  EXPECT_EQ(line->written, "abc");
  EXPECT_EQ(EventCount("FlushOutput"), 1);
  EXPECT_NEAR(static_cast<double>(Now() - start), 60000, 200);
  // The line has room again after the discard.
  AsyncWrite("e");
  // `written` records what the line accepted, so "abc" stays in it although the queue was
  // discarded, and "d" is missing because it was given up.
  EXPECT_EQ(line->written, "abce");
}

TEST_F(ModemTest, QueueThatCannotBeDiscardedCostsOneMinuteNotOnePerCharacter) {
  Open();
  line->drain_bytes_per_s = 0;
  line->flush_discards = false;  // a socket's queue
  const std::int64_t start = Now();
  // The 255 "a" and the first "b" fill the limit of 256. The second "b" waits out the minute, the
  // discard frees nothing, and the other 253 are dropped without a wait of their own.
  AsyncWrite(std::string(255, 'a'));
  AsyncWrite(std::string(255, 'b'));
  EXPECT_EQ(line->written, std::string(255, 'a') + "b");
  EXPECT_NEAR(static_cast<double>(Now() - start), 60000, 200);
  // This flag is what spares later characters the wait. It is cleared as soon as a character gets
  // through, as the end of the test shows.
  EXPECT_TRUE(Modem().OutputStalled);
  // Once the line takes bytes again, output waits for room as before.
  line->drain_bytes_per_s = -1;
  AsyncWrite("c");
  EXPECT_EQ(line->written.back(), 'c');
  EXPECT_FALSE(Modem().OutputStalled);
}

TEST_F(ModemTest, LostCarrierEndsWaits) {
  Open();
  // Output that waits for room stops waiting when the caller is gone.
  line->capacity = 0;
  line->carrier = false;
  std::int64_t start = Now();
  CharOut('x');
  EXPECT_EQ(Now(), start);
  EXPECT_FALSE(Online());
  EXPECT_FALSE(Connected());

  // A key wait ends when the carrier goes, and takes a key that came first.
  gfFlagOn(gfTimeCheckOff | gfTimeWarning);  // no time-limit texts
  // The first half left the line dead and full, so carrier and room are given back before keys are
  // tried.
  line->carrier = true;
  line->capacity = std::numeric_limits<std::size_t>::max();
  InstallModemDriver();
  line->Arrive("k", Now() + 2000);
  char ch = 0;
  EXPECT_TRUE(GetKey(ch));
  EXPECT_EQ(ch, 'k');
  start = Now();
  line->carrier_lost_at_ms = start + 3000;
  EXPECT_FALSE(GetKey(ch));
  EXPECT_GE(Now() - start, 3000);
  // The wait may notice the loss late, by up to ten seconds, but must end without a key.
  EXPECT_LT(Now() - start, 3000 + 10000);
}

// A line that only its reader empties (a pipe, a socket) and that takes
// nothing: the caller is gone after the stall limit in all, not after a
// minute for each character, and the output after it goes at once.
TEST_F(ModemTest, ReaderPacedLineThatTakesNothingIsGoneAfterTheStallLimit) {
  struct Case {
    const char* qvstall;
    std::int64_t limit_ms;
  };
  // QVSTALL gives the limit in whole seconds. Empty, zero and "5s" are not usable values and leave
  // the default of 60 seconds.
  for (const Case c : {Case{"", 60000}, Case{"5", 5000}, Case{"0", 60000}, Case{"5s", 60000}}) {
    SCOPED_TRACE(std::string("QVSTALL=") + c.qvstall);
    env.Set("QVSTALL", c.qvstall);
    // The opener reads `line` when called, so each case gets an untouched line by replacing it
    // before Open().
    line = std::make_shared<MemoryLine>();
    line->reader_paced = true;
    line->capacity = 0;
    Open();
    EXPECT_TRUE(Online());
    std::int64_t start = Now();
    AsyncWrite(std::string(300, 'x'));
    // All 300 characters together cost one limit: the first uses it up and the rest are dropped at
    // once.
    EXPECT_NEAR(static_cast<double>(Now() - start), static_cast<double>(c.limit_ms), 100);
    EXPECT_FALSE(Online());
    EXPECT_FALSE(Connected());
    const std::string noted = "Node 3: Caller's line took nothing for " + std::to_string(c.limit_ms / 1000) +
                              " s: the caller is gone\r\n";
    // Comparing the whole file also shows that the event was noted once, not per character. The
    // file is deleted afterwards so that the next case can make the same comparison.
    EXPECT_EQ(FileText("C:\\BBS\\ERROR.LOG"), noted);
    mem.Delete("C:\\BBS\\ERROR.LOG");
    start = Now();
    AsyncWrite("more");
    CharOut('y');
    QvDrainOutBuffer(270);
    EXPECT_EQ(Now(), start);
    EXPECT_EQ(line->written, "");
    EXPECT_EQ(EventCount("FlushOutput"), 0) << "nothing queued there is ours to discard";
    // A reader that reads again is back.
    line->capacity = std::numeric_limits<std::size_t>::max();
    CharOut('z');
    EXPECT_EQ(line->written, "z");
    EXPECT_TRUE(Online());
  }
}

// The stall is counted from the first refusal, across calls: a line that
// took nothing for 40 seconds has 20 left, whatever is written next.
TEST_F(ModemTest, StallIsCountedAcrossWrites) {
  line->reader_paced = true;
  line->flush_discards = false;  // a socket's queue
  Open();
  line->capacity = 3;
  line->drain_bytes_per_s = 0;
  const std::int64_t start = Now();
  // These three bytes fill the line, so the "d" below is the first refusal and starts the count.
  AsyncWrite("abc");
  line->carrier_lost_at_ms = start + 40000;  // ends the first wait at 40 s
  AsyncWrite("d");
  EXPECT_NEAR(static_cast<double>(Now() - start), 40000, 100);
  line->carrier = true;
  // Cancels the scheduled loss along with restoring the carrier, so the second wait can end by the
  // stall limit alone.
  line->carrier_lost_at_ms = -1;
  AsyncWrite("e");
  // "e" waits just the remaining 20 seconds. A count restarted with each write would end at 100
  // seconds instead.
  EXPECT_NEAR(static_cast<double>(Now() - start), 60000, 100);
  EXPECT_FALSE(Online());
  EXPECT_EQ(line->written, "abc");
}

// A hang-up signal is a lost carrier: waits for room, for output to drain
// and for keys end at once.
TEST_F(ModemTest, HangUpSignalIsALostCarrier) {
  Open();
  gfFlagOn(gfTimeCheckOff | gfTimeWarning);  // no time-limit texts
  InstallModemDriver();
  // This key lies 30 seconds ahead; GetKey must give up at once rather than wait for it.
  line->Arrive("k", Now() + 30000);
  platform::NoteHangUpSignal(SIGTERM);
  EXPECT_FALSE(Online());
  EXPECT_FALSE(Connected());
  line->capacity = 0;
  const std::int64_t start = Now();
  CharOut('x');
  QvDrainOutBuffer(270);
  char ch = 0;
  EXPECT_FALSE(GetKey(ch));
  EXPECT_EQ(Now(), start);
  platform::ForgetHangUpSignal();
  // The line's own carrier was up the whole time, so forgetting the signal is enough to be online
  // again.
  EXPECT_TRUE(Online());
}

TEST_F(ModemTest, GetStringCollectsPrintablesUntilTheLineIsQuiet) {
  Open();
  // 5 ticks apart (275 ms) keeps the string going; 12 ticks ends it.
  const std::int64_t t0 = Now();
  // Control characters and bytes above 127 are dropped from the result but still count as
  // activity. "K" arrives at 550 ms and the space at 1375; that gap of 825 ms is longer than the
  // 660 that ends a string, so the two dropped bytes between them must restart the quiet time.
  const std::string chars = std::string("O\x01K\xB0\r ") + "RING";
  for (std::size_t i = 0; i < chars.size(); ++i) line->Arrive(chars.substr(i, 1), t0 + 275 * i);
  line->Arrive("late", t0 + 275 * (chars.size() - 1) + 660);
  EXPECT_EQ(GetString(), "OK RING");
  // The string ended by silence, before "late" arrived, so its four bytes are still waiting on the
  // line.
  EXPECT_EQ(line->InputLeft(), 4u);
  EXPECT_EQ(GetString(), "late");
  EXPECT_EQ(GetString(), "");
}

TEST_F(ModemTest, ClearBufferFlushesWhatItNames) {
  Open();
  const struct {
    char which;
    std::vector<std::string> events;
  } cases[] = {{'I', {"FlushInput"}},
               {'O', {"FlushOutput"}},
               {'B', {"FlushInput", "FlushOutput"}},
               {'i', {}},
               {'X', {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.which);
    line->events.clear();
    line->Arrive("z");
    // Moves the byte from the line into the driver's own buffer, so clearing input has to empty
    // both places and not merely the line.
    CommPressed();  // into the input buffer
    ClearBuffer(c.which);
    EXPECT_EQ(line->events, c.events);
    EXPECT_EQ(CommPressed(), c.events.empty() || c.events[0] != "FlushInput");
    // The cases that leave input alone still hold their "z", which would spoil the next case.
    ClearBuffer('I');
  }
}

TEST_F(ModemTest, HangUpThatWorksAtOncePulsesDtrOnce) {
  Open();
  const std::int64_t start = Now();
  DropDtr(false);
  EXPECT_EQ(line->events, (std::vector<std::string>{"DTR 0", "DTR 1", "FlushInput", "FlushOutput"}));
  EXPECT_EQ(line->written, "") << "no modem commands before the 8th attempt";
  EXPECT_FALSE(Online());
  // 200 ms + DropDtrDelay low, then 500 ms to settle (in whole ticks).
  EXPECT_NEAR(static_cast<double>(Now() - start), 800, 120);
}

TEST_F(ModemTest, ModemThatWillNotHangUpEndsTheProgram) {
  Open();
  // Zero means that no DTR drop ends the carrier, so all ten attempts are used up.
  line->carrier_drops_at_dtr_drop = 0;
  // Changed after opening because the count of RTS events below needs a port that is not a UART.
  // Ten attempts with DTR down and up again make 20 changes.
  Visit().MqConfig.ModemProfile.InterfaceType = iFossil;
  EXPECT_EQ(ExitCodeOf([] { DropDtr(false); }), 1);
  EXPECT_EQ(line->dtr_drops, 10);
  const std::string spoken = "+++\rAT&C1&D2\r+++\rATH0\r";
  EXPECT_EQ(line->written, spoken + spoken + spoken) << "attempts 8, 9 and 10";
  EXPECT_EQ(EventCount("RTS 1"), 20) << "a non-UART port takes RTS with each DTR change";
  EXPECT_EQ(FileText("C:\\BBS\\ERROR.LOG"), "Node 3: Modem did not hangup. Delay set to: 100\r\n");
  EXPECT_FALSE(con.CursorHidden());
}

TEST_F(ModemTest, HangUpWithWaitShowsThePauseAndDrainsFirst) {
  Open();
  Visit().NInfo.nFlags |= niScreenWrite;
  line->drain_bytes_per_s = 100;
  // 200 bytes stay under the limit of 256, so this returns without waiting and the clock below
  // starts with the queue full.
  AsyncWrite(std::string(200, 'x'));
  const std::int64_t start = Now();
  DropDtr(true);
  EXPECT_EQ(line->Pending(), 0u);
  EXPECT_GE(Now() - start, 2000 - 60) << "200 bytes at 100 a second left before DTR dropped";
  const std::string text = ">  Pausing to empty the modem buffer before disconnect. Stand-by.  <";
  // The text has 68 characters, so (80 - 68) / 2 = 6 blanks centre it on the row.
  EXPECT_EQ(con.RowTextTrimmed(1), std::string((80 - text.size()) / 2, ' ') + text);
  EXPECT_EQ(con.CellAt(1, 41).attr, 0x78);
}

TEST_F(ModemTest, LetBufferDrainPausesForTheModemsBuffer) {
  Open();
  const struct {
    std::int32_t rate;
    std::uint8_t flags;
    bool extra;
    // The pause needs the mpFixedRate flag, the `extra` argument and a slow enough rate together;
    // take one away and it is zero. An unknown rate of 0 still gets one second.
    std::int64_t pause_ms;
  } cases[] = {
      {2400, mpFixedRate, true, 6000}, {28800, mpFixedRate, true, 0},
      {0, mpFixedRate, true, 1000},    {2400, 0, true, 0},
      {2400, mpFixedRate, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " flags " << int{c.flags} << " extra " << c.extra);
    Visit().ConnectRate = c.rate;
    Visit().MqConfig.ModemProfile.pFlags = c.flags;
    const std::int64_t start = Now();
    LetBufferDrain(c.extra);
    EXPECT_NEAR(static_cast<double>(Now() - start), c.pause_ms, 60);
  }
  // The carrier going ends the pause.
  Visit().ConnectRate = 2400;
  Visit().MqConfig.ModemProfile.pFlags = mpFixedRate;
  const std::int64_t start = Now();
  line->carrier_lost_at_ms = start + 1000;
  LetBufferDrain(true);
  // The same settings would pause for 6000 ms if the carrier stayed.
  EXPECT_NEAR(static_cast<double>(Now() - start), 1000, 60);
}

TEST_F(ModemTest, SendModemTrimsAndEndsWithCarriageReturn) {
  Open();
  // A command that is blank after trimming sends nothing, not even the carriage return.
  SendModem("   ");
  EXPECT_EQ(line->written, "");
  line->Arrive("OK\r");
  SendModem("  ATH0  ");
  EXPECT_EQ(line->written, "ATH0\r");
  EXPECT_FALSE(CommPressed()) << "the echo and result were flushed";
}

TEST_F(ModemTest, SentToModemWaitsForOkAndLetsTheSysopAbort) {
  Open();
  con.PushKey('x');
  line->Arrive("ATZ\r\nOK\r\n", Now() + 50);
  EXPECT_TRUE(SentToModem(" ATZ ", 100, false));
  EXPECT_EQ(line->written, "ATZ\r");
  EXPECT_TRUE(con.KeyPressed()) << "a key other than Esc or space stays";
  // Takes the "x" out of the keyboard so the next send starts without a waiting key.
  con.ReadKeyWord();

  line->written.clear();
  // The result tells whether the sysop aborted, not whether the modem answered: five unanswered
  // attempts are logged and still give true.
  EXPECT_TRUE(SentToModem("ATZ", 0, false)) << "no OK is not an abort";
  EXPECT_EQ(line->written, "ATZ\rATZ\rATZ\rATZ\rATZ\r");
  EXPECT_EQ(FileText("C:\\BBS\\ERROR.LOG"), "Node 3: Didn't receive OK from modem after 5 attempts\r\n");

  line->written.clear();
  con.PushKey(27);
  EXPECT_FALSE(SentToModem("ATZ", 0, false));
  EXPECT_EQ(line->written, "");
  EXPECT_FALSE(con.KeyPressed()) << "the Esc was taken";
  // Searched for rather than compared, because the note of the failed attempts above is still in
  // the log.
  EXPECT_NE(FileText("C:\\BBS\\ERROR.LOG").find("Node 3: Aborted send of ATZ command\r\n"),
            std::string::npos);
}

TEST_F(ModemTest, PhoneIsRingingByAnswerMethod) {
  Open();
  TModemProfile& p = Visit().MqConfig.ModemProfile;
  p.RingStr = "RING";
  p.AnswerPhone = aResult;
  line->Arrive("\r\nNO CARRIER\r\n");
  EXPECT_FALSE(PhoneIsRinging());
  line->Arrive("\r\nRING\r\n");
  EXPECT_TRUE(PhoneIsRinging());
  // The ring flag stays set once a ring is seen and would make the next method answer true on its
  // own.
  gfClearFlag(gfPhoneRang);

  p.AnswerPhone = aRing;
  EXPECT_FALSE(PhoneIsRinging());
  line->ring_changed = true;
  EXPECT_TRUE(PhoneIsRinging());
  EXPECT_TRUE(PhoneIsRinging()) << "the flag stays set";
  gfClearFlag(gfPhoneRang);

  p.AnswerPhone = aAutoAnswer;
  // No ring is arranged for this method; it answers true without one.
  EXPECT_TRUE(PhoneIsRinging());
}

TEST_F(ModemTest, OutputLimitFollowsTheConnectRateOnAUartOnly) {
  Open();
  const struct {
    TInterface type;
    std::int32_t rate;
    std::size_t small, prot;
  } cases[] = {{iSerial, 2400, 256, 2078}, {iSerial, 4800, 2078, 2078}, {iNone, 2400, 256, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.type} << " at " << c.rate);
    Visit().MqConfig.ModemProfile.InterfaceType = c.type;
    Visit().ConnectRate = c.rate;
    Modem().OutLimit = 256;
    UseSmallBuffer();
    EXPECT_EQ(Modem().OutLimit, c.small);
    UseProtBuffer();
    EXPECT_EQ(Modem().OutLimit, c.prot);
  }
}

TEST_F(ModemTest, TerminalDetection) {
  // A prompt file with an ANSI and a RIP half.
  mem.WriteAll("C:\\QUORVEL.PRM", std::string(4 * 161, '\0'));
  struct Case {
    std::string answer;
    std::int32_t rate;
    TRipMode rip_mode;
    bool ansi, rip;
    std::string sent_after_probe;
  };
  const std::string rip_probe = "\x1b[!\b\b\b    \r";
  // An answer counts as ANSI when a capital R is among its first 40 characters, after bit 7 is
  // cleared: 0xD2 becomes 0x52, "R". The RIP probe goes out just when ANSI was found and RipMode
  // allows it.
  const Case cases[] = {
      {"\x1b[12;40R", 2400, trRip, true, false, rip_probe},
      {"\x1b[12;40R"
       "RIPSCRIP015400",
       2400, trRip, true, true, rip_probe},
      {"\x1b[12;40\xD2", 2400, trRip, true, false, rip_probe},  // bit 7 cleared before the test
      {"\x1b[12;40R", 2400, trNone, true, false, ""},
      {"garbage without the letter", 2400, trRip, false, false, ""},
      {std::string(40, 'x') + "R", 2400, trRip, false, false, ""},  // only 40 are looked at
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Modem().InBuf.clear();
    line->written.clear();
    Visit().ConnectRate = c.rate;
    Visit().MqConfig.RipMode = c.rip_mode;
    // Set back for each case so that the one row added on finding RIP shows as 4.
    Out().Rip.RipY = 3;
    StartAnsiTest();
    EXPECT_EQ(line->written, "\x1b[6n\b\b\b\b    \r");
    line->Arrive(c.answer, Now() + 100);
    TestForAnsi();
    EXPECT_EQ(Comm().AnsiDetected, c.ansi);
    EXPECT_EQ(Comm().RipDetected, c.rip);
    // The ANSI probe is 13 bytes: four of escape sequence, four backspaces, four blanks and a
    // carriage return. What follows it must be the RIP probe or nothing.
    EXPECT_EQ(line->written.substr(13), c.sent_after_probe);
    EXPECT_EQ(Out().Rip.RipY, c.rip ? 4 : 3);
    EXPECT_EQ(Out().Prompts.PromptMode, c.rip ? pfRip : pfAnsi);
    while (CommPressed()) CharIn();
  }
}

TEST_F(ModemTest, TerminalThatDoesNotAnswerGetsMoreTimeAt300) {
  mem.WriteAll("C:\\QUORVEL.PRM", std::string(2 * 161, '\0'));
  Open();
  // 80 ticks at 18.2 a second are about 4396 ms, 60 ticks about 3297. A rate of 0 waits as long as
  // 2400 does.
  for (const auto& [rate, ticks] : {std::pair{300, 80}, std::pair{2400, 60}, std::pair{0, 60}}) {
    SCOPED_TRACE(rate);
    Visit().ConnectRate = rate;
    const std::int64_t start = Now();
    TestForAnsi();
    EXPECT_FALSE(Comm().AnsiDetected);
    EXPECT_NEAR(static_cast<double>(Now() - start), ticks * 1000 / 18.2, 60);
  }
  // Without a carrier nothing is sent and nothing waited for.
  line->carrier = false;
  line->written.clear();
  const std::int64_t start = Now();
  StartAnsiTest();
  TestForAnsi();
  EXPECT_EQ(line->written, "");
  EXPECT_EQ(Now(), start);
  EXPECT_EQ(Out().Prompts.PromptMode, pfAnsi);
}

// A line whose telnet client reported a window of `rows` rows.
class ReportingLine final : public platform::ForwardingCallerDevice {
 public:
  // Wraps another device and forwards everything but Terminal(). `rows` is held by reference so
  // the test can resize the window after the driver owns the device; the int must outlive it.
  ReportingLine(std::unique_ptr<platform::CallerDevice> line, const int& rows)
      : ForwardingCallerDevice(std::move(line)), rows_(rows) {}
  platform::CallerTerminal Terminal() override {
    platform::CallerTerminal t;
    t.rows = rows_;
    return t;
  }

 private:
  const int& rows_;
};

TEST_F(ModemTest, TheWindowTheClientReportsIsThePageLengthWhileTheLineIsOpen) {
  int rows = 30;
  Modem().OpenDevice = [this, &rows](int, std::int32_t, int&) -> std::unique_ptr<platform::CallerDevice> {
    return std::make_unique<ReportingLine>(std::make_unique<platform::MemoryCallerDevice>(line), rows);
  };
  InstallModemDriver();
  Visit().User.LinesPerPage = 10;
  Visit().TerminalPageLength = true;
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(CallerTerminalFacts().rows, 30);
  ResetPage();
  EXPECT_EQ(Out().Display.LinesRemaining, 29);
  rows = 40;  // the caller resized the window
  // The window is asked for again at each page reset, so a resize counts from the next page. One
  // row is held back: 40 rows give 39 lines.
  ResetPage();
  EXPECT_EQ(Out().Display.LinesRemaining, 39);
  Visit().TerminalPageLength = false;
  ResetPage();
  // With TerminalPageLength off, the user record's 10 lines give 9, whatever the client reports.
  EXPECT_EQ(Out().Display.LinesRemaining, 9) << "QVPAGELENGTH=record";
  Visit().TerminalPageLength = true;
  AsyncClose();
  EXPECT_EQ(CallerTerminalFacts().rows, 0) << "no line, nothing known";
  ResetPage();
  EXPECT_EQ(Out().Display.LinesRemaining, 9);
}

TEST_F(ModemTest, CloseDrainsAndLeavesDtrAlone) {
  Visit().MqConfig.ModemProfile.pFlags = mpCtsRtsFlow;
  Open();
  line->drain_bytes_per_s = 1000;
  AsyncWrite(std::string(100, 'x'));
  // Drops the events of opening, so the list below holds what closing does: RTS goes down because
  // flow control was on, and no DTR event appears.
  line->events.clear();
  AsyncClose();
  EXPECT_EQ(line->Pending(), 0u);
  EXPECT_EQ(line->events, (std::vector<std::string>{"RTS 0", "Closed"}));
  EXPECT_EQ(Modem().OutLimit, 2078u);
  // Every operation is safe without a line.
  AsyncWrite("after");
  EXPECT_EQ(CharIn(), '\0');
  EXPECT_FALSE(Online());
  // Without a line there is nothing to drain or hang up, so this returns instead of going through
  // the attempts.
  DropDtr(true);
  AsyncClose();
  EXPECT_EQ(line->written, std::string(100, 'x'));
}

TEST_F(ModemTest, ShellLetsGoOfASerialPortAndTakesItBackWithDtrUp) {
  line->serial_port = true;
  Open();
  // A format other than the 8N1 default, so the restore has to set it again on the new device.
  ChangeTo7Bits();
  line->Arrive("xy");
  char ch = 0;
  ASSERT_TRUE(CharWaiting(ch));  // the driver has taken it from the line
  line->events.clear();
  QvSavePort();
  EXPECT_EQ(line->events, std::vector<std::string>{"Closed"}) << "closed with DTR as it was";
  EXPECT_EQ(Modem().PortId, nullptr);
  // Wiped so that the 38400 below can come from nowhere but the reopening.
  line->speed_bps = 0;
  QvRestorePort();
  ASSERT_NE(Modem().PortId, nullptr);
  EXPECT_EQ(line->speed_bps, 38400);
  EXPECT_EQ(line->events, (std::vector<std::string>{"Closed", "Format 7E1", "DTR 1", "RTS 1"}));
  EXPECT_EQ(EventCount("DTR 0"), 0);
  EXPECT_TRUE(Online());
  EXPECT_EQ(CharIn(), 'x') << "what the driver had taken is kept";
  EXPECT_EQ(CharIn(), 'y') << "what the port had is kept";

  QvRestorePort();  // nothing was let go of
  EXPECT_EQ(EventCount("Closed"), 1);
}

TEST_F(ModemTest, ShellKeepsASocketOrPipeLineOpen) {
  Open();
  line->events.clear();
  // The line is not marked as a serial port, so save and restore leave it alone: no close, no
  // reopening, no events.
  QvSavePort();
  QvRestorePort();
  EXPECT_TRUE(line->events.empty());
  EXPECT_NE(Modem().PortId, nullptr);
}

TEST_F(ModemTest, APortThatCannotBeTakenBackIsNoted) {
  test::RecordingReporter reporter;
  line->serial_port = true;
  Open();
  QvSavePort();
  // Set after the first open succeeded, so the failure hits the restore. Unlike a failure in
  // InitializeComm, it is reported and leaves the program running offline.
  open_status = 16;  // busy: another program kept it
  QvRestorePort();
  EXPECT_FALSE(Online());
  ASSERT_FALSE(reporter.reports.empty());
  EXPECT_EQ(reporter.reports.back().text, "Unable to open communication port. Status = 16");
}

TEST_F(ModemTest, NoteInFileNeedsRoomAndAppendsAfterAnEofMark) {
  mem.WriteAll("C:\\BBS\\ERROR.LOG", std::string_view("old line\r\n\x1a"));
  AsyncNoteInFile("first");
  // The new note takes the place of the 0x1A mark; text after the mark would be past the end for
  // programs that stop reading there.
  EXPECT_EQ(FileText("C:\\BBS\\ERROR.LOG"), "old line\r\nNode 3: first\r\n");
  // Leaves 1024 bytes free, which is too little for a note: the file must stay exactly as it was.
  mem.SetCapacity(mem.UsedBytes() + 1024);
  AsyncNoteInFile("second");
  EXPECT_EQ(FileText("C:\\BBS\\ERROR.LOG"), "old line\r\nNode 3: first\r\n");
}

}  // namespace
}  // namespace qv
