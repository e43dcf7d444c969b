// The hand-off files SYSINFO.DAT and USERREC.BIN: what start-up takes from
// each line, what shutdown writes back (byte for byte), and that a failure
// at any file operation leaves the old files or the complete new ones.
#include "visit/handoff.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "comm/caller_ops.h"
#include "records/flags.h"
#include "data/isam/isam.h"
#include "input/command_stack.h"
#include "platform/process.h"
#include "platform/date_pictures.h"
#include "platform/dates.h"
#include "platform/fault_file_system.h"
#include "platform/strings.h"
#include "testsupport/visit_install.h"
#include "data/nodeinfo.h"
#include "records/visit_state.h"
#include "input/input_state.h"
#include "visit/startup_state.h"

namespace qv {
namespace {

using test::DosLines;

// Unqualified WriteSysInfo() is the fixture's and puts the lines in `sysinfo` on disk; the door's
// own reader and writer are called with qv:: in front. Dropping the prefix would test the fixture
// against itself.
class HandOffTest : public test::VisitTest {
 protected:
  void SetUp() override {
    VisitTest::SetUp();
    Visit().NodeDir = kNodeDir;
    Visit().HomePath = kHome;
    Visit().MqConfig.NodeInfoPath = kHome;
    Visit().MqConfig.NodeId = 3;
    // The engine and the node info path have to be in place before OpenNodeInfoFile, since
    // MoveTimeOff reads and writes this node's record through it.
    ASSERT_GT(BTInitIsam(NoNet, 0x40000000, 0), 0);
    OpenNodeInfoFile();
  }

  // Writes this node's record with TimeOff moved `seconds` from OrigTimeOff.
  void MoveTimeOff(std::int32_t seconds) {
    // 13:00 is far enough from midnight that the moves used here stay within one day: 600 gives
    // 13:10 and -1200 gives 12:40. The record is read first so that its other fields are written
    // back unchanged.
    Visit().OrigTimeOff = {45000, 13 * 3600};
    ReadNInfo(true);
    platform::IncDateTime(Visit().OrigTimeOff, Visit().NInfo.TimeOff, 0, seconds);
    WriteNInfo();
  }

  void Read(const std::vector<std::string>& lines) {
    sysinfo = lines;
    WriteSysInfo();
    qv::ReadSysInfo();
  }

  std::string SysInfoText() { return fs.ReadText(std::string(kNodeDir) + "SYSINFO.DAT"); }
};

std::vector<std::string> Lines19() {
  return {"COM1", "38400",         "8", "Y", "", "60", "5", "", "", "Y", "", "", "", "", "", "A B", "",
          "",     "14:30 06/15/95"};
}

TEST_F(HandOffTest, StartUpTakesEachLine) {
  struct Case {
    int line;
    std::string text;
    std::function<void()> check;
  };
  // The edges of each line's parsing: "LOCAL" counts only in capitals, so "local" is read as a
  // rate and gives 0; RIP needs exactly "R", while "RY" still leaves ANSI on; text that is no
  // number gives 0; two blanks between commands make no empty command; the language is cut to 8
  // characters; year 99 means 1999.
  const std::vector<Case> cases = {
      {2, "LOCAL", [] { EXPECT_TRUE(gfFlagSet(gfOnLocally)); }},
      {2, "local",
       [] {
         EXPECT_FALSE(gfFlagSet(gfOnLocally));
         EXPECT_EQ(Visit().ConnectRate, 0);
       }},
      {2, "14400", [] { EXPECT_EQ(Visit().ConnectRate, 14400); }},
      {3, "7", [] { EXPECT_TRUE(Visit().SevenBits); }},
      {3, "8", [] { EXPECT_FALSE(Visit().SevenBits); }},
      {4, "R",
       [] {
         EXPECT_TRUE(Comm().RipDetected);
         EXPECT_TRUE(Comm().AnsiDetected);
       }},
      {4, "RY",
       [] {
         EXPECT_FALSE(Comm().RipDetected);
         EXPECT_TRUE(Comm().AnsiDetected);
       }},
      {4, "", [] { EXPECT_FALSE(Comm().AnsiDetected); }},
      {4, "N", [] { EXPECT_FALSE(Comm().AnsiDetected); }},
      {7, "12", [] { EXPECT_EQ(Visit().BankedTime, 12); }},
      {7, "abc", [] { EXPECT_EQ(Visit().BankedTime, 0); }},
      {16, "R  F",
       [] {
         EXPECT_EQ(PopCommandStack(), "R");
         EXPECT_EQ(PopCommandStack(), "F");
       }},
      {18, "SPANISHXX", [] { EXPECT_EQ(Visit().Language, "SPANISHX"); }},
      {19, "09:05 12/31/99",
       [] {
         // Seconds since midnight: 9 * 3600 + 5 * 60 = 32700. The unary plus hands EXPECT_EQ a
         // value instead of a reference to the record's field.
         EXPECT_EQ(+Visit().TempLastNewFiles.T, 9 * 3600 + 5 * 60);
         EXPECT_EQ(+Visit().TempLastNewFiles.D, platform::DMYtoDate(31, 12, 1999));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + " \"" + c.text + "\"");
    // Every case starts from a fresh state, so a flag set by one, such as gfOnLocally, cannot
    // decide the next. NodeDir has to be set again after the reset.
    test::ResetDoorState();
    Visit().NodeDir = kNodeDir;
    // Starting from true, the empty and "N" cases show that reading clears the flag, and the "R"
    // cases that it stays on.
    Comm().AnsiDetected = true;  // as start-up sets it before reading
    std::vector<std::string> lines = Lines19();
    lines[static_cast<std::size_t>(c.line - 1)] = c.text;
    Read(lines);
    c.check();
  }
}

TEST_F(HandOffTest, ShortFileReadsMissingLinesAsEmpty) {
  // Reading also copies the node record's TimeOff to OrigTimeOff, the base from which shutdown
  // works out how far the caller's time was moved.
  Visit().NInfo.TimeOff = {45001, 100};
  std::vector<std::string> lines = Lines19();
  // Twelve lines leave out 16, 18 and 19, so the commands, the language and the new-files stamp
  // must come out empty, the stamp's time as BadTime.
  lines.resize(12);
  Read(lines);
  EXPECT_EQ(Visit().Language, "");
  EXPECT_EQ(+Visit().TempLastNewFiles.T, platform::BadTime);
  EXPECT_TRUE(StackEmpty());
  EXPECT_EQ(+Visit().OrigTimeOff.D, 45001);
  EXPECT_EQ(+Visit().OrigTimeOff.T, 100);
}

TEST_F(HandOffTest, MissingSysInfoShowsTheHelpHintAndEndsWithOne) {
  ASSERT_EQ(fs.Delete(std::string(kNodeDir) + "SYSINFO.DAT"), 0);
  EXPECT_EQ(ExitCodeOf([] { qv::ReadSysInfo(); }), 1);
  const std::string name = platform::ProgramName();
  // An empty name would drop out of both sides of the comparison below and go unnoticed.
  ASSERT_FALSE(name.empty());
  // The hint is longer than a screen row here and wraps onto the next one.
  EXPECT_EQ(console.RowText(1) + console.RowTextTrimmed(2),
            platform::Pad("For help with " + name + ", type " + name + " /? on the command line.", 80));
}

TEST_F(HandOffTest, ShutdownRewritesLinesSixTenSixteenNineteen) {
  struct Case {
    const char* name;
    std::int32_t moved_s;
    std::string line6;
    std::string expected6;
  };
  const std::vector<Case> cases = {
      {"ten minutes added", 600, "60", "70"},
      {"five minutes taken", -300, "60", "55"},
      {"under a minute added", 59, "60", "60"},
      {"under a minute taken", -59, "60", "60"},
      {"empty line", 600, "", ""},
      {"not a number", 600, "abc", "abc"},
      {"more taken than left", -1200, "5", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before left its unused "B" on the stack.
    Input().Commands.Reset();
    std::vector<std::string> lines = Lines19();
    lines[5] = c.line6;
    sysinfo = lines;
    WriteSysInfo();
    ParseCommandStack("A B");
    PopCommandStack();  // the door used the first typed-ahead word
    Visit().TempLastNewFiles = {platform::DMYtoDate(1, 2, 1996), 8 * 3600 + 7 * 60};
    MoveTimeOff(c.moved_s);
    qv::WriteSysInfo();

    std::vector<std::string> expected = lines;
    expected[5] = c.expected6;
    expected[9] = "N";
    expected[15] = "B ";
    expected[18] = "08:07 02/01/96";
    EXPECT_EQ(SysInfoText(), DosLines(expected));
    EXPECT_FALSE(fs.Exists(std::string(kNodeDir) + "SYSINFO.$$$"));
  }
}

TEST_F(HandOffTest, ShutdownKeepsTheLineCountAndEndsTheLastLine) {
  MoveTimeOff(0);
  std::vector<std::string> long_file = Lines19();
  for (int i = 20; i <= 25; ++i) long_file.push_back("extra " + std::to_string(i));
  long_file[15] = "";
  long_file[11] = "twelve";

  // 25 lines: 20 to 25 come back untouched.
  sysinfo = long_file;
  WriteSysInfo();
  Visit().TempLastNewFiles = {platform::DMYtoDate(15, 6, 1995), 14 * 3600 + 30 * 60};
  qv::WriteSysInfo();
  std::vector<std::string> expected = long_file;
  expected[9] = "N";
  EXPECT_EQ(SysInfoText(), DosLines(expected));

  // 12 lines, the last without a line end: 12 lines come back, all ended.
  std::vector<std::string> short_file(long_file.begin(), long_file.begin() + 12);
  std::string text = DosLines(short_file);
  // Cuts the two bytes of the last line end.
  text.resize(text.size() - 2);
  ASSERT_EQ(fs.WriteAll(std::string(kNodeDir) + "SYSINFO.DAT", text), 0);
  qv::WriteSysInfo();
  expected.assign(long_file.begin(), long_file.begin() + 12);
  expected[9] = "N";
  EXPECT_EQ(SysInfoText(), DosLines(expected));
}

TEST_F(HandOffTest, ShutdownWithoutSysInfoWritesNothing) {
  ASSERT_EQ(fs.Delete(std::string(kNodeDir) + "SYSINFO.DAT"), 0);
  qv::WriteSysInfo();
  // Not even a temporary file may appear when there is no SYSINFO.DAT to rewrite.
  EXPECT_EQ(fs.List(kNodeDir), std::vector<std::string>{"USERREC.BIN"});
}

TEST_F(HandOffTest, UserRecordRoundTripsByteForByte) {
  // Bytes past each string's length and unused fields are carried through.
  std::vector<std::uint8_t> raw(sizeof(TUserRec));
  // Multiples of 7 repeat only every 256 bytes (byte 36 is 252, byte 37 wraps round to 3), so a
  // field that is shifted, cleared or cut shows up in the comparison.
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(fs.WriteAll(std::string(kNodeDir) + "USERREC.BIN", raw), 0);
  ReadUserInfo();
  qv::WriteUserInfo();
  EXPECT_EQ(Bytes(std::string(kNodeDir) + "USERREC.BIN"), raw);
  EXPECT_FALSE(fs.Exists(std::string(kNodeDir) + "USERREC.$$$"));
}

TEST_F(HandOffTest, UserRecordFailures) {
  const std::string name = std::string(kNodeDir) + "USERREC.BIN";
  // Fewer bytes than a TUserRec takes. A short file must end the run as a read error, apart from
  // the open error that a missing file gives below.
  ASSERT_EQ(fs.WriteAll(name, std::vector<std::uint8_t>(732, 1)), 0);
  EXPECT_EQ(ExitCodeOf([] { ReadUserInfo(); }), 1);
  EXPECT_EQ(LastReport(), "Reading " + name);
  EXPECT_EQ(reporter.reports.back().os_detail, fs.ToNative(name) + ": the file ends before the data asked for");

  ASSERT_EQ(fs.Delete(name), 0);
  EXPECT_EQ(ExitCodeOf([] { ReadUserInfo(); }), 1);
  EXPECT_EQ(LastReport(), "Opening " + name);
  EXPECT_EQ(reporter.reports.back().os_detail, fs.ToNative(name) + ": No such file or directory");
}

// Temporary files an earlier run left behind (it died, or the sysop copied
// them read-only): a stale one is removed, one that cannot be removed is
// stepped over, and the hand-back goes on.
TEST_F(HandOffTest, LeftoverTemporaryFilesNeverStopTheHandBack) {
  const std::string dir = kNodeDir;
  MoveTimeOff(0);
  sysinfo = Lines19();
  WriteSysInfo();
  // Read-only leftovers cannot be removed, so the writer has to go on to another temporary name;
  // for USERREC two names in a row are blocked. USERREC.$02 can be removed and must be gone from
  // the listing at the end.
  const struct {
    const char* name;
    bool read_only;
  } leftovers[] = {
      {"SYSINFO.$$$", true}, {"USERREC.$$$", true}, {"USERREC.$01", true}, {"USERREC.$02", false}};
  for (const auto& l : leftovers) {
    ASSERT_EQ(fs.WriteAll(dir + l.name, "old"), 0);
    if (l.read_only) {
      ASSERT_EQ(fs.SetReadOnly(dir + l.name, true), 0);
    }
  }
  // Makes the new record differ from the one on disk, so that a write that never happened would be
  // noticed.
  Visit().User.NetMailBalance = 123;
  Visit().TempLastNewFiles = {platform::DMYtoDate(15, 6, 1995), 14 * 3600 + 30 * 60};
  // ExitCodeOf gives -1 when the code returns without ending the program.
  ASSERT_EQ(ExitCodeOf([] {
              qv::WriteSysInfo();
              qv::WriteUserInfo();
            }),
            -1)
      << LastReport();
  std::vector<std::string> expected = Lines19();
  expected[9] = "N";
  // Nothing was put on the command stack here, so the "A B" in the file gives way to an empty
  // line.
  expected[15] = "";
  EXPECT_EQ(SysInfoText(), DosLines(expected));
  EXPECT_EQ(Bytes(dir + "USERREC.BIN"), test::BytesOf(Visit().User));
  // The read-only ones stay as they were; nothing else is left.
  EXPECT_EQ(fs.List(dir), (std::vector<std::string>{"SYSINFO.$$$", "SYSINFO.DAT", "USERREC.$$$",
                                                    "USERREC.$01", "USERREC.BIN"}));
  EXPECT_EQ(fs.ReadText(dir + "USERREC.$$$"), "old");
}

// A hand-off file that cannot be written back: the main flow's cancellation
// runs before the error ends the run, the error names the file that failed,
// and the old hand-off files stay.
TEST_F(HandOffTest, AFailedHandBackCancelsTheMessageFirstAndNamesItsFile) {
  const std::string dir = kNodeDir;
  // The door's code runs through `faults`, while the test's own calls on `fs` go straight to the
  // files beneath and can neither trip a fault nor be counted.
  platform::FaultFileSystem faults(fs);
  platform::ScopedFs scope(faults);
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::function<void()> write;
    std::string report;
    const char* reason;  // the system's, after the Linux path in the report
  };
  // Returns the step for later, when the case is run. The inner lambda copies `name`, because the
  // parameter is gone by then.
  const auto read_only = [&](const char* name) {
    return [this, name] { ASSERT_EQ(fs.SetReadOnly(std::string(kNodeDir) + name, true), 0); };
  };
  // Every create fails; SYSINFO.DAT itself is opened first.
  const auto no_creates = [&](std::uint64_t first) {
    // The last argument keeps the fault going from the given open onward, so trying further
    // temporary names fails too. USERREC starts at open 1; SYSINFO starts at 2, to let the reading
    // of SYSINFO.DAT through.
    return
        [&faults, first] { faults.FailNth(platform::FsOp::kOpen, first, platform::kDosAccessDenied, true); };
  };
  const auto failed_write = [&] { faults.FailNth(platform::FsOp::kWrite, 1, platform::kDosDiskFull); };
  // The reports are compared as exact text: those for USERREC carry the full DOS path, those for
  // SYSINFO the bare file name. When no temporary file can be created, the error names the first
  // one tried, the .$$$ file.
  const Case cases[] = {
      {"USERREC.BIN read-only", read_only("USERREC.BIN"), [] { qv::WriteUserInfo(); },
       "Writing " + dir + "USERREC.BIN", "Permission denied"},
      {"no temporary USERREC file", no_creates(1), [] { qv::WriteUserInfo(); },
       "Creating " + dir + "USERREC.$$$", "Permission denied"},
      {"USERREC.$$$ not written", failed_write, [] { qv::WriteUserInfo(); },
       "Writing " + dir + "USERREC.$$$", "No space left on device"},
      {"SYSINFO.DAT read-only", read_only("SYSINFO.DAT"), [] { qv::WriteSysInfo(); }, "erasing SYSINFO.DAT",
       "Permission denied"},
      {"no temporary SYSINFO file", no_creates(2), [] { qv::WriteSysInfo(); }, "Creating SYSINFO.$$$",
       "Permission denied"},
      {"SYSINFO.$$$ not written", failed_write, [] { qv::WriteSysInfo(); }, "writing SYSINFO.$$$",
       "No space left on device"},
  };
  const std::vector<std::uint8_t> old_rec = test::BytesOf(user);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    faults.Disarm();
    // An earlier case may have left a file read-only, which has to be undone before both are
    // written afresh.
    for (const char* name : {"SYSINFO.DAT", "USERREC.BIN"}) fs.SetReadOnly(dir + name, false);
    sysinfo = Lines19();
    WriteSysInfo();
    WriteUser();
    reporter.reports.clear();
    // Stays 99 if the hook never runs, so the check for 0 below covers both that it ran and that
    // it ran before the report.
    std::size_t reports_at_cancel = 99;
    StartupHooks().CancelMessage = [&] { reports_at_cancel = reporter.reports.size(); };
    Visit().User.NetMailBalance = 123;
    Visit().TempLastNewFiles = {platform::DMYtoDate(15, 6, 1995), 14 * 3600 + 30 * 60};
    c.arrange();
    EXPECT_EQ(ExitCodeOf(c.write), 1);
    faults.Disarm();
    EXPECT_EQ(LastReport(), c.report);
    ASSERT_FALSE(reporter.reports.empty());
    EXPECT_TRUE(reporter.reports.back().os_detail.ends_with(std::string(": ") + c.reason))
        << reporter.reports.back().os_detail;
    EXPECT_EQ(reports_at_cancel, 0u);  // cancelled before the error was reported
    EXPECT_EQ(SysInfoText(), DosLines(Lines19()));
    EXPECT_EQ(Bytes(dir + "USERREC.BIN"), old_rec);
    EXPECT_EQ(fs.List(dir), (std::vector<std::string>{"SYSINFO.DAT", "USERREC.BIN"}));
  }
}

// Fail each file operation of the whole hand-back in turn: every run ends
// either normally or with a fatal error, and each file is then the old one
// or the complete new one, never a part.
TEST_F(HandOffTest, EveryFailureLeavesOldOrCompleteFiles) {
  const std::string sys = std::string(kNodeDir) + "SYSINFO.DAT";
  const std::string rec = std::string(kNodeDir) + "USERREC.BIN";
  MoveTimeOff(600);
  const std::string old_sys = DosLines(Lines19());
  std::vector<std::string> new_lines = Lines19();
  new_lines[5] = "70";
  new_lines[9] = "N";
  new_lines[15] = "";
  const std::string new_sys = DosLines(new_lines);
  const std::vector<std::uint8_t> old_rec = test::BytesOf(user);
  TUserRec changed = user;
  changed.NetMailBalance = 123;
  const std::vector<std::uint8_t> new_rec = test::BytesOf(changed);

  platform::FaultFileSystem faults(fs);
  platform::ScopedFs scope(faults);
  // Puts back the same starting point each time: old files, no .$$$ files left by the last
  // failure, the changed record and an empty stack. The counts are reset last, so that operation 1
  // is the first one of the hand-back itself.
  auto run = [&]() -> int {
    EXPECT_EQ(fs.WriteAll(sys, old_sys), 0);
    EXPECT_EQ(fs.WriteAll(rec, old_rec), 0);
    fs.Delete(std::string(kNodeDir) + "SYSINFO.$$$");
    fs.Delete(std::string(kNodeDir) + "USERREC.$$$");
    Visit().User = changed;
    Visit().TempLastNewFiles = {platform::DMYtoDate(15, 6, 1995), 14 * 3600 + 30 * 60};
    Input().Commands.Reset();
    faults.ResetCounts();
    return ExitCodeOf([] {
      qv::WriteSysInfo();
      qv::WriteUserInfo();
    });
  };
  // A run without faults first shows that the hand-back works and how many operations it takes.
  // The lower bound keeps the loop below from passing with next to nothing to fail.
  ASSERT_EQ(run(), -1);
  const std::uint64_t ops = faults.Count(platform::FsOp::kAny);
  ASSERT_GT(ops, 5u);
  for (std::uint64_t n = 1; n <= ops; ++n) {
    SCOPED_TRACE("failing operation " + std::to_string(n));
    faults.Disarm();
    // Armed before run(), which then starts the count anew, so n means the same operation as in
    // the run without faults.
    faults.FailNth(platform::FsOp::kAny, n, platform::kDosWriteFault);
    const int code = run();
    faults.Disarm();
    EXPECT_TRUE(code == -1 || code == 1);
    const std::string sys_now = fs.ReadText(sys);
    // The two files are judged separately: a new SYSINFO.DAT beside an old USERREC.BIN is allowed,
    // as the second write may be the one that failed.
    EXPECT_TRUE(sys_now == old_sys || sys_now == new_sys) << sys_now;
    const std::vector<std::uint8_t> rec_now = Bytes(rec);
    EXPECT_TRUE(rec_now == old_rec || rec_now == new_rec);
  }
}

TEST(DiffTest, SignedSecondsBetweenStamps) {
  struct Case {
    DateTimeRec t, u;
    std::int32_t expected;
  };
  // The result is the first stamp less the second, across midnight too: day 101 at 60 s less day
  // 100 at 86340 s is 60 + 60 = 120.
  const Case cases[] = {
      {{100, 3600}, {100, 3000}, 600}, {{100, 3000}, {100, 3600}, -600}, {{101, 60}, {100, 86340}, 120},
      {{100, 86340}, {101, 60}, -120}, {{102, 0}, {100, 0}, 2 * 86400},  {{100, 5}, {100, 5}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Diff(c.t, c.u), c.expected) << c.t.D << " " << c.t.T;
}

}  // namespace
}  // namespace qv
