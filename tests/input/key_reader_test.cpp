// The key reader: merging the local keyboard and the caller, the sysop key
// seam, and the time and inactivity control run on a fake clock.
#include "input/key_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data/isam/isam.h"
#include "input/input_fixture.h"
#include "platform/console_key_words.h"
#include "platform/memory_file_system.h"
#include "testsupport/recording_reporter.h"
#include "data/data_state.h"
#include "input/input_state.h"
#include "output/output_state.h"

namespace qv {
namespace {

using test::Line;
using test::NowMs;

class KeyReaderTest : public test::InputFixture {};

// The fixture leaves niKybd out of nFlags, so the sysop's keyboard counts as off. Each key is
// still taken from the console, but the hook sees only the two extended ones, by scan code: 65 for
// F7 and 75 for Left. The letter never reaches it.
TEST_F(KeyReaderTest, LocalKeyboardOffDropsLettersButNotSysopKeys) {
  std::vector<std::uint8_t> sysop_scans;
  KeyReaderHooks().IsSysopFunc = [&](std::uint8_t scan) {
    sysop_scans.push_back(scan);
    return scan == 65 ? SysopKey : NotSysopKey;
  };
  console.PushKeys({platform::KeyWordForChar('a'), platform::KeyF(7), platform::kKeyLeft});
  char ch = 0;
  EXPECT_EQ(GetKeyPrim(ch), NoKeyHit);  // the letter is lost
  EXPECT_EQ(GetKeyPrim(ch), NoKeyHit);  // F7 handled by the sysop console
  EXPECT_EQ(GetKeyPrim(ch), NoKeyHit);  // an arrow is not for the caller either
  EXPECT_EQ(sysop_scans, (std::vector<std::uint8_t>{65, 75}));
  EXPECT_EQ(console.KeysLeft(), 0u);
}

TEST_F(KeyReaderTest, ExtendedLocalKeyArrivesAsZeroThenScanCode) {
  Visit().NInfo.nFlags |= niKybd;
  // Keeps the scrollback viewer from taking the arrow key before GetKey can return it.
  gfFlagOn(gfFullScreenEd);
  console.PushKey(platform::kKeyLeft);
  Type("r");
  // Starts at 1 so that the 0 expected below must have been written by GetKey.
  char ch = 1;
  ASSERT_TRUE(GetKey(ch));
  EXPECT_EQ(ch, 0);
  ASSERT_TRUE(GetKey(ch));
  EXPECT_EQ(ch, 75);
  // The local key came first although the caller's was waiting too.
  ASSERT_TRUE(GetKey(ch));
  EXPECT_EQ(ch, 'r');
}

// False from GetKey does not by itself mean the caller is gone: a redraw request returns it too,
// and the caller's waiting character stays queued for the next call.
TEST_F(KeyReaderTest, SysopRedrawEndsTheWaitWithoutAKey) {
  KeyReaderHooks().IsSysopFunc = [](std::uint8_t) { return SysopKeyReDraw; };
  console.PushKey(platform::KeyF(6));
  Type("x");
  char ch = 0;
  EXPECT_FALSE(GetKey(ch));
  EXPECT_TRUE(GetKey(ch));
  EXPECT_EQ(ch, 'x');
}

TEST_F(KeyReaderTest, InactiveCallerIsWarnedAtTheTwentyFifthCheckAndLoggedOffAtTheThirtyFirst) {
  char ch = 0;
  EXPECT_FALSE(GetKey(ch));
  EXPECT_EQ(Visit().LogOff, loNoActivity);
  EXPECT_FALSE(Line().online);
  // Checks come every 10 seconds (182 ticks, a little under 10 s).
  EXPECT_NEAR(SentAfterSecs("Inactivity warning"), 249.9, 0.2);
  // A check interval is 182 ticks at about 18.2 a second, or 9.996 s. 25 of them make 249.9 s and
  // 31 make 309.9 s.
  EXPECT_NEAR(SentAfterSecs("Inactive, bye"), 309.9, 0.2);
  // First and last occurrence coincide, so the warning went out once although six more checks
  // followed it.
  EXPECT_EQ(Sent().find("Inactivity warning"), Sent().rfind("Inactivity warning"));
  EXPECT_NE(Sent().find("Thanks for calling"), std::string::npos);
  // The whole five minutes were waited in a handful of blocking waits.
  EXPECT_LE(clock.waited_ms(), 311 * 1000);
}

TEST_F(KeyReaderTest, AKeyStartsTheInactivityCountAgain) {
  // 200 s is still short of the warning at 249.9 s. The second GetKey finds the line empty and
  // runs until log-off, and its limits are one check interval below the nominal 250 and 310 s.
  Type("k", 200 * 1000);
  char ch = 0;
  ASSERT_TRUE(GetKey(ch));
  EXPECT_EQ(ch, 'k');
  EXPECT_EQ(Sent().find("Inactivity warning"), std::string::npos);
  const double key_secs = (NowMs() - start_ms) / 1000.0;
  EXPECT_FALSE(GetKey(ch));
  EXPECT_GT(SentAfterSecs("Inactivity warning"), key_secs + 240);
  EXPECT_GT(SentAfterSecs("Inactive, bye"), key_secs + 300);
}

// The key comes at 900 s, far beyond the 310 s that would log off a remote caller. TimeOff is noon
// tomorrow, so the time limit cannot interfere.
TEST_F(KeyReaderTest, LocalCallerHasNoInactivityLimit) {
  Visit().NInfo.nFlags |= niOnLocally;
  Type("k", 900 * 1000);
  char ch = 0;
  ASSERT_TRUE(GetKey(ch));
  EXPECT_EQ(Sent(), "");
}

TEST_F(KeyReaderTest, TwoMinuteWarningComesOnceThenTimeRunsOut) {
  Visit().NInfo.TimeOff = {clock.Today(), 12 * 3600 + 3 * 60};
  char ch = 0;
  EXPECT_FALSE(GetKey(ch));
  EXPECT_EQ(Visit().LogOff, loNoTime);
  EXPECT_TRUE(gfFlagSet(gfTimeWarning));
  // Below two minutes from 12:02:00 on; past the log-off time after 12:03:00.
  EXPECT_NEAR(SentAfterSecs("Two minutes left"), 129.9, 0.2);
  // Checks fall on multiples of 9.996 s, so each limit is noticed at the check after it. The 12th
  // comes at 12:01:59, with more than two minutes left, so the 13th warns at 129.9 s. The 18th
  // comes at 12:02:59, so the 19th logs off at 189.9 s.
  EXPECT_NEAR(SentAfterSecs("Time expired"), 189.9, 0.2);
  EXPECT_EQ(Sent().find("Two minutes left"), Sent().rfind("Two minutes left"));
}

TEST_F(KeyReaderTest, FullScreenEditorGetsABeepInsteadOfTheWarningLine) {
  gfFlagOn(gfFullScreenEd);
  // With one minute left the first check, at about 10 s, already has to warn; the key at 15 s then
  // ends the wait before the next one.
  Visit().NInfo.TimeOff = {clock.Today(), 12 * 3600 + 60};
  Type("k", 15 * 1000);
  char ch = 0;
  ASSERT_TRUE(GetKey(ch));
  EXPECT_EQ(Sent(), "\r\n\a");
}

TEST_F(KeyReaderTest, TimeCheckOffKeepsTheCallerOnPastTheLogOffTime) {
  gfFlagOn(gfTimeCheckOff);
  Visit().NInfo.TimeOff = {clock.Today(), 12 * 3600 - 60};
  Type("k", 60 * 1000);
  char ch = 0;
  ASSERT_TRUE(GetKey(ch));
  EXPECT_EQ(Sent().find("Time expired"), std::string::npos);
}

TEST_F(KeyReaderTest, TimeOutEndsAfterItsTicksAndKeepsTheChecks) {
  char ch = 0;
  const std::int64_t before = NowMs();
  EXPECT_FALSE(GetKeyTimeOut(ch, 4));
  // Four ticks of about 55 ms make 220 ms; the tolerance is roughly one tick.
  EXPECT_NEAR(NowMs() - before, 220, 60);
  Type("q", 100);
  EXPECT_TRUE(GetKeyTimeOut(ch, 4));
  EXPECT_EQ(ch, 'q');
  // Zero ticks with nothing waiting returns false instead of waiting without limit.
  EXPECT_FALSE(GetKeyTimeOut(ch, 0));
}

TEST_F(KeyReaderTest, ALineThatWakesWithoutCharactersDoesNotSpin) {
  // Ready every time it is asked, never a character: without a guard the
  // wait would return at once forever and the fake time would never move.
  int asked = 0;
  KeyReaderHooks().CallerWaitSource = [&] {
    return platform::WaitSource{-1, [&] {
                                  ++asked;
                                  return asked <
                                         1000000;  // a bound, so a broken guard fails instead of hanging
                                }};
  };
  char ch = 0;
  EXPECT_FALSE(GetKeyTimeOut(ch, 18));
  // 18 ticks are 989 ms, and nearly all of it must be spent in real waits on the clock, not in
  // repeated polling.
  EXPECT_NEAR(clock.waited_ms(), 989, 60);
  EXPECT_LT(asked, 100);
}

TEST_F(KeyReaderTest, GoneCallerEndsTheWaitAtOnce) {
  Line().online = false;
  char ch = 0;
  EXPECT_FALSE(GetKey(ch));
  EXPECT_EQ(clock.waited_ms(), 0);
}

// This node's record in NODEINFO.DAT, rewritten by "another node" while the
// door waits.
class NodeRecordTest : public test::InputFixture {
 protected:
  static constexpr std::uint8_t kNode = 3;
  static constexpr const char* kFile = "C:\\BBS\\NODEINFO.DAT";

  // The base class goes first because it fills the NInfo that WriteRecord copies. The directory
  // and the record must exist before OpenNodeInfoFile runs.
  void SetUp() override {
    test::InputFixture::SetUp();
    IsamResetEngine();
    ASSERT_GT(BTInitIsam(MsNet, 0x40000000, 0), 0);
    ASSERT_EQ(mem.MakeDirs("C:\\BBS"), 0);
    Visit().MqConfig.NodeInfoPath = "C:\\BBS\\";
    Visit().MqConfig.NodeId = kNode;
    WriteRecord(Visit().NInfo);
    OpenNodeInfoFile();
  }
  void TearDown() override {
    // Reset while the engine is still up; the base class resets it again only after the engine has
    // been reset.
    Data().NodeInfo.Reset();
    IsamResetEngine();
    test::InputFixture::TearDown();
  }
  void WriteRecord(const TNodeInfo& rec) {
    std::vector<std::uint8_t> bytes;
    // The first call finds no file and starts from a zeroed one; later calls keep the other
    // records as they are.
    if (!mem.ReadAll(kFile, bytes)) bytes.assign(kNodeInfoRecords * kNodeInfoRecSize, 0);
    // Node n sits at index n + 1, so node 3 starts at 4 * kNodeInfoRecSize.
    std::memcpy(bytes.data() + (kNode + 1) * kNodeInfoRecSize, &rec, sizeof rec);
    ASSERT_EQ(mem.WriteAll(kFile, bytes), 0);
  }
  // At `at_secs` of the test another node changes this node's record.
  void ChangeRecordAt(int at_secs, std::function<void(TNodeInfo&)> change) {
    // The copy is taken and changed now; only the write is delayed. Later changes to Visit().NInfo
    // are therefore not in the record that gets written.
    TNodeInfo rec = Visit().NInfo;
    change(rec);
    Line().events.push_back({start_ms + at_secs * 1000, [this, rec] { WriteRecord(rec); }});
  }

  platform::MemoryFileSystem mem;
  // Declared after mem because it refers to it, and so is destroyed before it.
  platform::ScopedFs scoped_fs{mem};
  test::RecordingReporter reporter;
};

TEST_F(NodeRecordTest, LogOffTimeMovedIntoThePastEndsTheVisitWithinTenSeconds) {
  // At 30 s the new limit, 12:00:10, is already 20 s past, so the next check ends the visit.
  ChangeRecordAt(30, [&](TNodeInfo& r) { r.TimeOff = {clock.Today(), 12 * 3600 + 10}; });
  char ch = 0;
  EXPECT_FALSE(GetKey(ch));
  EXPECT_EQ(Visit().LogOff, loNoTime);
  const double expired = SentAfterSecs("Time expired");
  EXPECT_GE(expired, 30);
  EXPECT_LE(expired, 40);
  EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(NodeRecordTest, ProfileNamedInTheRecordIsSwitchedToAndLogged) {
  std::vector<std::string> asked;
  KeyReaderHooks().SwitchSecProfile = [&](std::string_view name) -> std::optional<std::string> {
    asked.emplace_back(name);
    Visit().User.SecLevel = name;
    return std::string(name);
  };
  Visit().HomePath = "C:\\BBS\\";
  ChangeRecordAt(5, [](TNodeInfo& r) { r.Security = "GOLD"; });
  Type("k", 25 * 1000);
  char ch = 0;
  ASSERT_TRUE(GetKey(ch));
  // Checks at about 10 and 20 s both precede the key at 25 s, yet the switch is asked for once.
  EXPECT_EQ(asked, (std::vector<std::string>{"GOLD"}));
  EXPECT_NE(mem.ReadText("C:\\BBS\\ACTIVITY.3").find("Security profile changed to GOLD via nodeinfo"),
            std::string::npos);
}

TEST_F(NodeRecordTest, LocalScreenFollowsTheRecordsScreenSwitch) {
  ChangeRecordAt(5, [](TNodeInfo& r) { r.nFlags &= ~niScreenWrite; });
  // The change at 5 s is picked up by the check at about 10 s, before this key ends the wait.
  Type("k", 15 * 1000);
  char ch = 0;
  ASSERT_TRUE(GetKey(ch));
  EXPECT_FALSE(Out().Mirror.ScreenWritesEnabled);
  EXPECT_FALSE(Out().Display.DisplayOn);
}

TEST_F(NodeRecordTest, KillCallerActsOnlyDuringAScriptEvent) {
  ChangeRecordAt(5, [](TNodeInfo& r) { r.nFlags |= niKillCaller; });
  Type("k", 15 * 1000);
  char ch = 0;
  // The check at about 10 s has met niKillCaller by now, but without gfScriptEvent the key still
  // arrives.
  ASSERT_TRUE(GetKey(ch));
  gfFlagOn(gfScriptEvent);
  EXPECT_FALSE(GetKey(ch));
  EXPECT_EQ(Visit().LogOff, loSysopForce);
}

}  // namespace
}  // namespace qv
