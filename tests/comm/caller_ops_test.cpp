// The table of communication operations: the local variants, switching the
// table as a whole, and choosing the driver for a visit.
#include "comm/caller_ops.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "comm/caller_ops_local.h"
#include "records/flags.h"
#include "platform/console.h"
#include "platform/console_memory.h"
#include "platform/hang_up_signals.h"
#include "support/program_exit.h"
#include "records/visit_state.h"

namespace qv {
namespace {

// A test double for the whole table: each entry records its name (and any
// text) so a test sees which table answered.
struct DoubleLog {
  // Entries are kept in call order, so tests can check sequence as well as number.
  std::vector<std::string> calls;
  std::vector<std::int32_t> opened_bps;
  // What the driver double answers when asked to open the port; status is the code it then
  // reports.
  bool open_succeeds = true;
  int status = 0;
};
// One shared log, because the table's entries capture nothing and need a fixed place to write to.
DoubleLog& Log() {
  static DoubleLog log;
  return log;
}
void Note(const std::string& s) { Log().calls.push_back(s); }

// Where an entry returns a value, it mostly differs from the local variant's: 2400 against 38400
// for DteSpeed, false against true for Is8Bits and SentToModem. A mixed-up table therefore shows
// in the answers too.
CommOperations DoubleOperations() {
  CommOperations o;
  o.CharIn = [] {
    Note("CharIn");
    return 'x';
  };
  o.CharWaiting = [](char& ch) {
    Note("CharWaiting");
    ch = 'w';
    return true;
  };
  o.CommPressed = [] {
    Note("CommPressed");
    return true;
  };
  o.Connected = [] {
    Note("Connected");
    return true;
  };
  o.DteSpeed = [] {
    Note("DteSpeed");
    return std::int32_t{2400};
  };
  o.GetString = [] {
    Note("GetString");
    return std::string("RING");
  };
  o.Is8Bits = [] {
    Note("Is8Bits");
    return false;
  };
  o.Online = [] {
    Note("Online");
    return true;
  };
  o.PhoneIsRinging = [] {
    Note("PhoneIsRinging");
    return true;
  };
  o.AsyncWrite = [](std::string_view t) { Note("AsyncWrite:" + std::string(t)); };
  o.ChangeTo7Bits = [] { Note("ChangeTo7Bits"); };
  o.ChangeTo8Bits = [] { Note("ChangeTo8Bits"); };
  o.CharOut = [](char c) { Note(std::string("CharOut:") + c); };
  o.ClearBuffer = [](char w) { Note(std::string("ClearBuffer:") + w); };
  o.ClearPort = [] { Note("ClearPort"); };
  o.DropDtr = [](bool) { Note("DropDtr"); };
  o.LetBufferDrain = [](bool) { Note("LetBufferDrain"); };
  o.SendModem = [](std::string_view s) { Note("SendModem:" + std::string(s)); };
  o.SentToModem = [](std::string_view, std::uint16_t, bool) {
    Note("SentToModem");
    return false;
  };
  o.SetCommSpeed = [](std::int32_t) { Note("SetCommSpeed"); };
  o.StartAnsiTest = [] { Note("StartAnsiTest"); };
  o.TestForAnsi = [] { Note("TestForAnsi"); };
  o.ToggleDtr = [](bool) { Note("ToggleDtr"); };
  o.UseProtBuffer = [] { Note("UseProtBuffer"); };
  o.UseSmallBuffer = [] { Note("UseSmallBuffer"); };
  return o;
}

// Calls every entry once through the table; returns how many answers came
// from the test double (every entry of the double notes itself).
std::size_t CallAll() {
  // Cleared first, so the count covers this round alone and a test can call it repeatedly.
  Log().calls.clear();
  char ch = 0;
  CharIn();
  CharWaiting(ch);
  CommPressed();
  Connected();
  DteSpeed();
  GetString();
  Is8Bits();
  Online();
  PhoneIsRinging();
  // One character stays in one piece; a text over 255 would be noted more than once and spoil the
  // count of 25.
  AsyncWrite("a");
  ChangeTo7Bits();
  ChangeTo8Bits();
  CharOut('c');
  ClearBuffer('B');
  ClearPort();
  DropDtr(false);
  LetBufferDrain(false);
  SendModem("AT");
  SentToModem("ATZ", 100, false);
  SetCommSpeed(9600);
  StartAnsiTest();
  TestForAnsi();
  ToggleDtr(true);
  UseProtBuffer();
  UseSmallBuffer();
  return Log().calls.size();
}

// Starts each test with zeroed visit state, a reset communication table and an empty log, and
// sends screen output to a console in memory.
class CommTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVisitState();
    Comm().Reset();
    Log() = DoubleLog{};
    previous_console_ = platform::SetConsole(&console_);
  }
  void TearDown() override {
    // Put back before console_ is destroyed with the fixture, so the global pointer never outlives
    // it.
    platform::SetConsole(previous_console_);
    Comm().Reset();
    ResetVisitState();
  }

  platform::MemoryConsole console_;
  platform::Console* previous_console_ = nullptr;
};

TEST_F(CommTest, LocalVariantsAnswerAsALineWithoutModem) {
  MakeLocalActive();
  gfFlagOn(gfOnLocally);
  // A known value, so the check below shows that CharWaiting leaves ch alone when nothing is
  // waiting.
  char ch = 'k';
  EXPECT_EQ(CharIn(), 0);
  EXPECT_FALSE(CharWaiting(ch));
  EXPECT_EQ(ch, 'k');
  EXPECT_FALSE(CommPressed());
  EXPECT_FALSE(Connected());
  EXPECT_FALSE(PhoneIsRinging());
  EXPECT_EQ(DteSpeed(), 38400);
  EXPECT_EQ(GetString(), "");
  EXPECT_TRUE(Is8Bits());
  EXPECT_TRUE(SentToModem("ATZ", 500, false));
  ChangeTo7Bits();
  EXPECT_TRUE(Is8Bits());  // a local line is always 8-bit
  TestForAnsi();
  EXPECT_TRUE(Comm().AnsiDetected);
  EXPECT_FALSE(Comm().RipDetected);
  EXPECT_TRUE(Online());
}

TEST_F(CommTest, LocalHangUpEndsTheVisitAndNothingElse) {
  MakeLocalActive();
  // The second flag is a witness: hanging up must end the local visit without wiping the other
  // bits.
  gfFlagOn(gfOnLocally | gfInFileDisp);
  DropDtr(true);
  EXPECT_FALSE(Online());
  EXPECT_TRUE(gfFlagSet(gfInFileDisp));
  // Without the flag the local line was never online.
  Visit().GlobalFlags = 0;
  EXPECT_FALSE(Online());
}

TEST_F(CommTest, HangUpSignalEndsALocalVisit) {
  MakeLocalActive();
  gfFlagOn(gfOnLocally);
  platform::NoteHangUpSignal(SIGHUP);  // the sysop's terminal, the caller's too, closed
  EXPECT_FALSE(Online());
  EXPECT_TRUE(gfFlagSet(gfOnLocally)) << "still a local visit for shutdown";
  // The noted signal is not part of the state the fixture resets, so it is forgotten here or later
  // tests would be offline. Online then recovers without the flag being set again.
  platform::ForgetHangUpSignal();
  EXPECT_TRUE(Online());
}

TEST_F(CommTest, TableIsSwitchedAsAWhole) {
  // Without the double in place first, the count of zero further down would prove nothing.
  ASSERT_TRUE(InstallCommOperations(DoubleOperations()));
  EXPECT_EQ(CallAll(), 25u);
  EXPECT_EQ(Log().calls.front(), "CharIn");

  // Back to local: not one entry still reaches the double.
  MakeLocalActive();
  EXPECT_EQ(CallAll(), 0u);
}

TEST_F(CommTest, IncompleteTableIsRefusedAndChangesNothing) {
  CommOperations partial = DoubleOperations();
  // The last of the 25 entries is missing, so a check that stopped early would let the table
  // through.
  partial.UseSmallBuffer = nullptr;
  EXPECT_FALSE(InstallCommOperations(partial));
  EXPECT_EQ(CallAll(), 0u);  // still the local table

  // Both driver functions are present, so only the incomplete table can cause the refusal. With no
  // driver registered, MakeCommActive then has nothing to switch to and must fail.
  ModemDriver driver{partial, [](std::int32_t) { return true; }, [] { return 0; }};
  EXPECT_FALSE(RegisterModemDriver(driver));
  EXPECT_FALSE(MakeCommActive());
  EXPECT_EQ(CallAll(), 0u);
}

TEST_F(CommTest, LongWriteLeavesInPiecesOf255InOrder) {
  ASSERT_TRUE(InstallCommOperations(DoubleOperations()));
  // 300 characters split into 255 and 45. Index 254 is the last of the first piece and 255 the
  // first of the second, so b and c mark the cut: 254 a's and b, then c and 44 a's. A cut one
  // place off, or swapped pieces, would fail.
  std::string text(300, 'a');
  text[254] = 'b';
  text[255] = 'c';
  AsyncWrite(text);
  ASSERT_EQ(Log().calls.size(), 2u);
  EXPECT_EQ(Log().calls[0], "AsyncWrite:" + std::string(254, 'a') + "b");
  EXPECT_EQ(Log().calls[1], "AsyncWrite:c" + std::string(44, 'a'));
}

// The functions look at the log when called, not when the driver is made, so a test may set the
// outcome after registering. The speed is noted before the answer, so a failed attempt is recorded
// too.
ModemDriver DoubleDriver() {
  return ModemDriver{DoubleOperations(),
                     [](std::int32_t bps) {
                       Log().opened_bps.push_back(bps);
                       return Log().open_succeeds;
                     },
                     [] { return Log().status; }};
}

// Runs InitializeComm; the exit code when it ended the program, else -1.
int RunInitializeComm() {
  try {
    InitializeComm();
  } catch (const ExitRequest& e) {
    return e.code;
  }
  return -1;
}

TEST_F(CommTest, NoPortOrNoNodeChoosesTheLocalDriver) {
  // A working driver is registered, so the local choice below can only come from the zero port or
  // node.
  ASSERT_TRUE(RegisterModemDriver(DoubleDriver()));
  struct Case {
    std::uint8_t port, node;
  };
  for (const Case c : {Case{0, 3}, Case{2, 0}}) {
    // The casts make the numbers print as digits; a std::uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << "port " << int{c.port} << " node " << int{c.node});
    Visit().MqConfig.ModemProfile.CommPort = c.port;
    Visit().MqConfig.NodeId = c.node;
    // The double is in force beforehand, so a count of zero proves that InitializeComm switched
    // the table back and did not merely leave it.
    InstallCommOperations(DoubleOperations());
    EXPECT_EQ(RunInitializeComm(), -1);
    EXPECT_EQ(CallAll(), 0u);
    EXPECT_TRUE(Log().opened_bps.empty());
    // The flag is start-up's business: a port with node 0 is offline.
    EXPECT_FALSE(Online());
  }
}

TEST_F(CommTest, ModemVisitOpensThePortAtInitBaud) {
  ASSERT_TRUE(RegisterModemDriver(DoubleDriver()));
  Visit().MqConfig.ModemProfile.CommPort = 1;
  Visit().MqConfig.ModemProfile.InitBaud = 57600;
  Visit().MqConfig.NodeId = 3;
  EXPECT_EQ(RunInitializeComm(), -1);
  // Comparing the whole list also proves that the port was opened once, not retried at another
  // speed.
  EXPECT_EQ(Log().opened_bps, std::vector<std::int32_t>{57600});
  EXPECT_EQ(CallAll(), 25u);
}

TEST_F(CommTest, PortThatCannotBeOpenedEndsTheProgramWithItsStatus) {
  Visit().MqConfig.ModemProfile.CommPort = 1;
  Visit().MqConfig.NodeId = 3;
  struct Case {
    bool registered;
    int status;
    const char* message;
  };
  // Without a driver the reported status is 255 and the case's own 0 goes unused; with one, the 3
  // comes from the driver's status function.
  for (const Case c : {Case{false, 0, "Unable to open communication port. Status = 255"},
                       Case{true, 3, "Unable to open communication port. Status = 3"}}) {
    SCOPED_TRACE(c.message);
    // Drops the driver and table of the previous round, so each case starts unregistered.
    Comm().Reset();
    platform::MemoryConsole console;
    platform::SetConsole(&console);
    // Hidden on purpose: the check after the run shows that ending the program brings the cursor
    // back.
    console.HiddenCursor();
    if (c.registered) {
      ASSERT_TRUE(RegisterModemDriver(DoubleDriver()));
      Log().open_succeeds = false;
      Log().status = c.status;
    }
    EXPECT_EQ(RunInitializeComm(), 0);
    EXPECT_EQ(console.RowTextTrimmed(1), c.message);
    EXPECT_FALSE(console.CursorHidden());
    // This round's console dies at the end of the loop body, so the fixture's takes over first.
    platform::SetConsole(&console_);
  }
}

}  // namespace
}  // namespace qv
