// The activity log, ERROR.LOG, the printer echo and the free-space rule.
#include "logs/qvlog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "output/colour_codes.h"
#include "logs/log_fixture.h"
#include "testsupport/temp_dir.h"

namespace qv {
namespace {

// Checks where a log line ends up (the node's activity log, ERROR.LOG, the printer, the system
// log) and what happens when one of them cannot take it. The tests call the logging functions
// directly and compare the resulting files byte for byte. The fixture gives each test a new disk,
// node 3 and a clock at 14:05, so file names and stamps are fixed. The printer takes part only
// once its flag and its environment variable are set.
class QvLogTest : public test::LogFixture {};

TEST_F(QvLogTest, ActivityLogIsCreatedThenAppended) {
  WriteAct("first");
  EXPECT_EQ(FileText("C:\\BBS\\ACTIVITY.3"), "first\r\n");
  // A line about the caller's visit is indented by six spaces and a star, and goes after what is
  // there.
  WriteActOnline("second");
  EXPECT_EQ(FileText("C:\\BBS\\ACTIVITY.3"), "first\r\n      * second\r\n");

  // The name is worked out from the current node number at each call, without padding: 3 gives
  // ACTIVITY.3 and 12 gives ACTIVITY.12.
  Visit().MqConfig.NodeId = 12;
  EXPECT_EQ(ActivityLogName(), "C:\\BBS\\ACTIVITY.12");
}

TEST_F(QvLogTest, AppendGoesBeforeAClosingEofMark) {
  // 0x1A is the DOS end-of-file mark. The new line takes its place and the mark is not written
  // again; text after it would be hidden from programs that stop reading there.
  mem.WriteAll("C:\\BBS\\ACTIVITY.3", std::string_view("old\r\n\x1A"));
  WriteAct("new");
  EXPECT_EQ(FileText("C:\\BBS\\ACTIVITY.3"), "old\r\nnew\r\n");
}

TEST_F(QvLogTest, LogGetsTranslatedTextPrinterGetsItUnchanged) {
  // Stands in for the display's variable lookup: only USER has a value, and other variables give
  // an empty text.
  Out().Hooks.GetAtCodeProc = [](std::uint16_t n, bool DoStuff) {
    EXPECT_FALSE(DoStuff) << "a log line must not run an @-variable's action";
    return n == FindAtVar("USER") ? std::string("JOHN DOE") : std::string();
  };
  AttachPrinter();
  // For the file the colour code disappears and @USER@ becomes the name, while the printer gets
  // the raw line.
  WriteAct("@0E@Hello @USER@");
  EXPECT_EQ(FileText("C:\\BBS\\ACTIVITY.3"), "Hello JOHN DOE\r\n");
  EXPECT_EQ(FileText("C:\\PRN.TXT"), "@0E@Hello @USER@\r\n");
  NoteOnPrinter("disk");
  EXPECT_EQ(FileText("C:\\PRN.TXT"), "@0E@Hello @USER@\r\nBBS ERROR: disk\r\n");
}

TEST_F(QvLogTest, PrinterIsWrittenOnlyWhenSwitchedOnAndReady) {
  struct Case {
    const char* what;
    bool switch_on;
    bool check_ready;
    bool device_exists;
    bool printed;
  };
  const Case cases[] = {
      {"switch off", false, false, true, false},
      {"switch on", true, false, true, true},
      {"switch on, ready checked", true, true, true, true},
      {"not ready, checked", true, true, false, false},
      {"not ready, not checked: attempted, fails silently", true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without the device file, so output from the case before cannot count as its
    // own.
    mem.Delete("C:\\PRN.TXT");
    if (c.device_exists) mem.WriteAll("C:\\PRN.TXT", std::string_view());
    env.Set("QVPRINTER", "C:\\PRN.TXT");
    Visit().NInfo.nFlags = c.switch_on ? niLptr : 0;
    Visit().MqConfig.MqFlags = c.check_ready ? mqPrinterOnline : 0;
    // Readiness depends on the device alone: in the first case it is true although the switch is
    // off.
    EXPECT_EQ(PrinterIsReady(), c.device_exists);
    WriteAct("line");
    // A missing file also reads as empty text, so the next check is needed to tell "nothing
    // printed" from "no device".
    EXPECT_EQ(FileText("C:\\PRN.TXT"), c.printed ? "line\r\n" : "");
    EXPECT_EQ(mem.Exists("C:\\PRN.TXT"), c.device_exists) << "a missing printer is never created";
  }
  env.Unset("QVPRINTER");
  EXPECT_FALSE(PrinterIsReady()) << "no printer named: none";
}

// NoteInFile opens a report and marks the activity log; AddToFile only adds lines to ERROR.LOG, so
// the mark appears once.
TEST_F(QvLogTest, NoteInFileMarksTheActivityLogAndDetailsErrorLog) {
  NoteInFile("detail");
  AddToFile("more");
  EXPECT_EQ(FileText("C:\\BBS\\ACTIVITY.3"), "14:05 BBS ERROR - See ERROR.LOG\r\n");
  EXPECT_EQ(FileText("C:\\BBS\\ERROR.LOG"), "detail\r\nmore\r\n");
}

TEST_F(QvLogTest, TooLittleDiskSpaceWritesOnlyTheMessage) {
  // 1000 free bytes are too few and 1024, set further down, are enough, so the limit lies between
  // them. The small line would fit in either case: the rule is a reserve, not the size of the
  // text.
  mem.SetCapacity(mem.UsedBytes() + 1000);
  NoteInFile("detail");
  EXPECT_FALSE(mem.Exists("C:\\BBS\\ACTIVITY.3"));
  EXPECT_FALSE(mem.Exists("C:\\BBS\\ERROR.LOG"));
  // Before the display is set up the standard output is the local console.
  EXPECT_EQ(ScreenText(), OutOfDiskSpaceText);

  // UsedBytes is read again so that the free space is exactly 1024 at this moment.
  mem.SetCapacity(mem.UsedBytes() + 1024);
  AddToFile("fits");
  EXPECT_EQ(FileText("C:\\BBS\\ERROR.LOG"), "fits\r\n");
}

TEST_F(QvLogTest, EveryLineIsCopiedToTheSystemLogWhenOneIsBound) {
  using platform::SystemLogLevel;
  using Line = platform::MemorySystemLog::Line;
  platform::MemorySystemLog journal;
  // The hook holds the local journal by reference, so it must be unbound before the journal goes.
  LogHooks().SystemLog = [&](SystemLogLevel level, std::string_view line) { journal.Write(level, line); };
  // Declared after the journal and so destroyed before it, even if the test is left by an
  // exception; later tests then find no system log bound.
  struct Unbind {
    ~Unbind() { LogHooks() = {}; }
  } unbind;

  WriteAct("@0E@Hello");
  NoteInFile("SYSTEM CRASH - Node: 3");
  AddToFile(" - DESC    : File not found");
  // Activity lines arrive as information and ERROR.LOG lines as errors. Each carries the node
  // number, and the colour code is already removed.
  EXPECT_EQ(journal.lines, (std::vector<Line>{
                               {SystemLogLevel::kInfo, "node 3: Hello"},
                               {SystemLogLevel::kInfo, "node 3: 14:05 BBS ERROR - See ERROR.LOG"},
                               {SystemLogLevel::kError, "node 3: SYSTEM CRASH - Node: 3"},
                               {SystemLogLevel::kError, "node 3:  - DESC    : File not found"},
                           }));
  // The files got the same lines as without a journal.
  EXPECT_EQ(FileText("C:\\BBS\\ACTIVITY.3"), "Hello\r\n14:05 BBS ERROR - See ERROR.LOG\r\n");
  EXPECT_EQ(FileText("C:\\BBS\\ERROR.LOG"), "SYSTEM CRASH - Node: 3\r\n - DESC    : File not found\r\n");

  // A disk too full for ERROR.LOG: the journal still has the report.
  journal.lines.clear();
  mem.SetCapacity(mem.UsedBytes() + 100);
  NoteInFile("HALTED on Node 3");
  AddToFile(" - Error   : disk full");
  // The activity mark is missing here: on the full disk only the ERROR.LOG lines still reach the
  // journal.
  EXPECT_EQ(journal.lines, (std::vector<Line>{{SystemLogLevel::kError, "node 3: HALTED on Node 3"},
                                              {SystemLogLevel::kError, "node 3:  - Error   : disk full"}}));
}

TEST_F(QvLogTest, UnwritableLogsAreSkippedSilently) {
  mem.MakeDirs("C:\\BBS\\ACTIVITY.3");  // a directory where the log should be
  mem.WriteAll("C:\\BBS\\ERROR.LOG", std::string_view("kept\r\n"));
  // The two logs fail in different ways, one as a directory and one as read-only, and neither
  // failure may reach the screen or change the kept text.
  mem.SetReadOnly("C:\\BBS\\ERROR.LOG", true);
  WriteAct("lost");
  AddToFile("lost");
  EXPECT_EQ(FileText("C:\\BBS\\ERROR.LOG"), "kept\r\n");
  EXPECT_EQ(ScreenText(), "");
}

TEST_F(QvLogTest, PrinterNamedByANativePathIsThatFileWhateverTheDriveMap) {
  // The home is on a mapped drive; the printer is named as Linux knows it.
  env.Set("QVDRIVES", "C=/srv/bbs");
  Visit().NInfo.nFlags = niLptr;
  // A real directory is used because a native path leads to the host's disk, not to the in-memory
  // one.
  test::TempDir dir;
  const std::filesystem::path printer = dir / "printer.out";
  env.Set("QVPRINTER", printer.string());
  EXPECT_FALSE(PrinterIsReady());
  WriteAct("lost");
  EXPECT_FALSE(std::filesystem::exists(printer)) << "a missing printer is never created";

  // An empty file is enough to count as a ready printer.
  test::WriteBytes(printer, {});
  EXPECT_TRUE(PrinterIsReady());
  WriteAct("@0E@line");
  NoteOnPrinter("disk");
  const std::vector<unsigned char> printed = test::ReadBytes(printer);
  EXPECT_EQ(std::string(printed.begin(), printed.end()), "@0E@line\r\nBBS ERROR: disk\r\n");
  // The first line was lost to the printer only; the activity log has both, without the colour
  // code.
  EXPECT_EQ(FileText("C:\\BBS\\ACTIVITY.3"), "lost\r\nline\r\n");
}

}  // namespace
}  // namespace qv
