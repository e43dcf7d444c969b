// The full error reporter: error texts, the log blocks byte for byte, the
// hang-up before logging, the halt boxes and exit code 1.
#include "logs/error_reporter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data/isam/isam_errors.h"
#include "logs/log_fixture.h"
#include "support/program_exit.h"
#include "output/output_state.h"

namespace qv {
namespace {

// Checks how an error code becomes text and how fatal and non-fatal reports reach ERROR.LOG, the
// activity log, the printer, the screen and the caller's line. A table covers the texts; the other
// tests share a fixture that gives the reporter's hooks fixed answers and installs it as the
// current reporter, so that free functions such as LogFatalError and NoteError go through it.
// Fatal paths end by throwing ExitRequest, which the fixture turns into an exit code, and the test
// then reads back the in-memory files and console. Hooks and printer must be set up before the
// error is raised.
TEST(ErrorMessageTest, Table) {
  // Codes 9500 and 10070 get the index text with the code repeated at the end. 0, 7 and 10461 give
  // the unknown text, so neither a gap among the low codes nor a larger number borrows another
  // code's message.
  const struct {
    int code;
    std::string text;
  } cases[] = {
      {1, "Invalid DOS function code"},
      {7, "Unknown value: 7"},
      {8, "Not enough memory"},
      {17, "Cannot rename across drives"},
      {103, "File not open"},
      {162, "Hardware failure"},
      {210, "Object not initialized"},
      {1005, "Not enough memory for page stack"},
      {9002, "Database file damaged, run VIZidize"},
      {9006, "Security Profile Error"},
      {9500, "BTREE ERROR -> " + IsamErrorMessage(9500) + ". 9500"},
      {10070, "BTREE ERROR -> " + IsamErrorMessage(10070) + ". 10070"},
      {10461, "Unknown value: 10461"},
      {0, "Unknown value: 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorMessage(c.code), c.text) << c.code;
  // The 10070 row builds its expected text from IsamErrorMessage itself, so an empty message would
  // match on both sides; this makes sure there is one.
  EXPECT_FALSE(IsamErrorMessage(10070).empty());
}

// Installs its own reporter for the length of one test. The base fixture is built first and
// destroyed last, so the disk, clock and console outlive the reporter that writes to them.
class ErrReportTest : public test::LogFixture {
 protected:
  ErrReportTest() {
    // A fixed path and memory figure let the log blocks be compared byte for byte.
    reporter.hooks().ProgramPath = [] { return std::string("C:\\BBS\\FENNICK.EXE"); };
    reporter.hooks().FreeMemory = [] { return std::int64_t{123456}; };
    previous = SetErrorReporter(&reporter);
  }
  // The previous reporter goes back before the member reporter is destroyed, so the program-wide
  // pointer does not outlive its object.
  ~ErrReportTest() override { SetErrorReporter(previous); }

  // Runs a fatal path; the exit code it ended with (-1: it returned).
  template <class F>
  int ExitCodeOf(F&& f) {
    // Only ExitRequest is caught; another exception passes through and fails the test. The -1 for
    // a plain return cannot be mistaken for the expected code 1.
    try {
      f();
    } catch (const ExitRequest& e) {
      return e.code;
    }
    return -1;
  }
  // Binds the line hooks to recorders, so that a hang-up can be compared as an ordered list. Call
  // it before raising the error; a test may replace a single hook afterwards.
  void ConnectCaller() {
    reporter.hooks().Connected = [this] {
      events.push_back("Connected");
      return true;
    };
    // The disk is looked at while the line is being dropped: if ERROR.LOG already exists, the
    // entry gains a suffix and the list comparison fails. That is what holds the hang-up before
    // the logging.
    reporter.hooks().DropDtr = [this](bool wait) {
      events.push_back(std::string("DropDtr ") + (wait ? "true" : "false") +
                       (mem.Exists("C:\\BBS\\ERROR.LOG") ? " after logging" : ""));
    };
    reporter.hooks().AsyncClose = [this] { events.push_back("AsyncClose"); };
  }

  QvErrorReporter reporter;
  ErrorReporter* previous = nullptr;
  std::vector<std::string> events;
};

// The fixture's clock stands at 14:05:09 on 7 March 1995: the seconds are dropped and the month
// comes before the day.
TEST_F(ErrReportTest, TimeDateStamp) {
  EXPECT_EQ(ErrorTimeDateStamp(), "Error occurred at 14:05 on 03/07/95");
}

TEST_F(ErrReportTest, LogFatalErrorHangsUpLogsAndHalts) {
  ConnectCaller();
  AttachPrinter();
  EXPECT_EQ(ExitCodeOf([] { LogFatalError("initializing scrollback", 8); }), 1);
  // "DropDtr false" without the suffix shows that no ERROR.LOG existed yet when the line was
  // dropped.
  EXPECT_EQ(events, (std::vector<std::string>{"Connected", "DropDtr false", "AsyncClose"}));
  EXPECT_EQ(FileText("C:\\BBS\\ERROR.LOG"),
            "SYSTEM CRASH - Node: 3\r\n"
            " - Program : C:\\BBS\\FENNICK.EXE\r\n"
            " - Memory  : 123456\r\n"
            " - During  : initializing scrollback\r\n"
            " - DESC    : Not enough memory\r\n"
            " - When    : Error occurred at 14:05 on 03/07/95\r\n");
  EXPECT_EQ(FileText("C:\\BBS\\ACTIVITY.3"), "14:05 BBS ERROR - See ERROR.LOG\r\n");
  // The printer's order follows the order of the calls: the first line of the block, then the
  // activity line, then the rest of the block. The "BBS ERROR: " prefix is on the printer only,
  // not in ERROR.LOG.
  EXPECT_EQ(FileText("C:\\PRN.TXT"),
            "BBS ERROR: SYSTEM CRASH - Node: 3\r\n"
            "14:05 BBS ERROR - See ERROR.LOG\r\n"  // the activity line's own printer echo
            "BBS ERROR:  - Program : C:\\BBS\\FENNICK.EXE\r\n"
            "BBS ERROR:  - Memory  : 123456\r\n"
            "BBS ERROR:  - During  : initializing scrollback\r\n"
            "BBS ERROR:  - DESC    : Not enough memory\r\n"
            "BBS ERROR:  - When    : Error occurred at 14:05 on 03/07/95\r\n");

  // The halt box: frame rows 10 to 17, columns 10 to 70.
  EXPECT_EQ(con.CellAt(10, 10).ch, 218);
  // CellAt takes the row first, so this is the corner opposite (10, 10); the blank one row lower
  // shows that the frame ends at row 17.
  EXPECT_EQ(con.CellAt(17, 70).ch, 217);
  EXPECT_EQ(con.CellAt(18, 10).ch, ' ');
  EXPECT_NE(con.RowText(10).find(" PROGRAM HALTED "), std::string::npos);
  // Columns 11 to 69 leave out the frame, and Trim removes the padding that centres the text.
  EXPECT_EQ(platform::Trim(con.RowText(12, 11, 69)), "initializing scrollback.  #: 8");
  EXPECT_EQ(platform::Trim(con.RowText(13, 11, 69)), "Not enough memory");
  EXPECT_EQ(platform::Trim(con.RowText(15, 11, 69)), "Please correct & restart");
  // Centred on the 80-column screen.
  const std::string row12 = con.RowText(12);
  // The text is 30 characters long, so it starts at index (80 - 30) / 2 = 25 of the row.
  EXPECT_EQ(row12.find("initializing"), (80 - std::strlen("initializing scrollback.  #: 8")) / 2);
  for (const std::uint8_t a : con.RowAttrs(12)) EXPECT_EQ(a, 7);
  EXPECT_FALSE(con.CursorHidden());
}

// With no carrier there is nothing to hang up, so DropDtr is skipped, but the port must still be
// closed.
TEST_F(ErrReportTest, LogFatalErrorWithoutCarrierOnlyClosesThePort) {
  ConnectCaller();
  // Replaces the answer bound by ConnectCaller and keeps the recording, so the list still shows
  // that the carrier was asked about first.
  reporter.hooks().Connected = [this] {
    events.push_back("Connected");
    return false;
  };
  EXPECT_EQ(ExitCodeOf([] { LogFatalError("opening USERREC.BIN", 2); }), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"Connected", "AsyncClose"}));
  EXPECT_EQ(platform::Trim(con.RowText(12, 11, 69)), "opening USERREC.BIN.  #: 2");
}

TEST_F(ErrReportTest, FatalErrorShowsTextLocallyLogsAndEnds) {
  // Rows left on the screen would show up in ScreenText, joined by "|", so the exact match below
  // also proves that the screen was cleared.
  con.WriteLn("old screen contents");
  EXPECT_EQ(ExitCodeOf([] { FatalError("Error reading SYSINFO.DAT"); }), 1);
  EXPECT_EQ(ScreenText(), "Error reading SYSINFO.DAT");
  EXPECT_EQ(FileText("C:\\BBS\\ERROR.LOG"),
            "FATAL ERROR on Node 3: Error occurred at 14:05 on 03/07/95\r\n"
            " - Program : C:\\BBS\\FENNICK.EXE\r\n"
            " - Error: Error reading SYSINFO.DAT\r\n");
  EXPECT_EQ(FileText("C:\\BBS\\ACTIVITY.3"), "14:05 BBS ERROR - See ERROR.LOG\r\n");
  EXPECT_TRUE(events.empty()) << "no hang-up on this path";

  // About a file: the Linux side goes beside the text, in the log and on the
  // standard error; the screen keeps the BBS's text alone.
  mem.Delete("C:\\BBS\\ERROR.LOG");
  std::string told;
  reporter.hooks().StandardError = [&](std::string_view line) { told += line; };
  EXPECT_EQ(ExitCodeOf([] { FatalFileError("Opening ZAVEVADI.DAT file", 2, "C:\\BBS\\ZAVEVADI.DAT"); }), 1);
  // The expected path is built with ToNative, so the test does not depend on how the memory disk
  // maps drive C.
  const std::string detail = mem.ToNative("C:\\BBS\\ZAVEVADI.DAT") + ": No such file or directory";
  EXPECT_EQ(ScreenText(), "Opening ZAVEVADI.DAT file");
  // The log of the first report was deleted above, so only the second block is expected.
  EXPECT_EQ(FileText("C:\\BBS\\ERROR.LOG"),
            "FATAL ERROR on Node 3: Error occurred at 14:05 on 03/07/95\r\n"
            " - Program : C:\\BBS\\FENNICK.EXE\r\n"
            " - Error: Opening ZAVEVADI.DAT file\r\n"
            " - System  : " + detail + "\r\n");
  EXPECT_NE(told.find("Opening ZAVEVADI.DAT file (" + detail + ")"), std::string::npos) << told;
}

// With no caller on line the screen stays empty, and NoteError returns instead of throwing
// ExitRequest.
TEST_F(ErrReportTest, NoteErrorWithNobodyOnLogsEverythingShowsNothing) {
  AttachPrinter();
  NoteError("Unable to open nodelist database.");
  EXPECT_EQ(ScreenText(), "");
  EXPECT_EQ(FileText("C:\\BBS\\ERROR.LOG"),
            "NON-FATAL error on node 3: Error occurred at 14:05 on 03/07/95\r\n"
            " - Program : C:\\BBS\\FENNICK.EXE\r\n"
            " - Memory  : 123456\r\n"
            " - Error   : Unable to open nodelist database.\r\n");
  EXPECT_EQ(FileText("C:\\BBS\\ACTIVITY.3"), "14:05 BBS ERROR - See ERROR.LOG\r\n");
  // The printer gets the heading and the error on one line, without the stamp, program and memory
  // lines. "Node" has a capital here but not in ERROR.LOG, and the comparison holds both
  // spellings.
  EXPECT_EQ(FileText("C:\\PRN.TXT"),
            "BBS ERROR: NON-FATAL error on Node 3: Unable to open nodelist database.\r\n"
            "14:05 BBS ERROR - See ERROR.LOG\r\n");
}

TEST_F(ErrReportTest, NoteErrorTellsACallerOnLine) {
  // A prompt file with texts for 23 and 1226.
  std::vector<std::uint8_t> bytes(1226 * PromptRecSize, 0);
  // Writes one prompt record: a length byte, then the characters. Numbers count from 1, so text 23
  // starts at 22 * PromptRecSize. The text must fit in its record, as nothing here cuts it.
  auto put = [&](int n, std::string_view s) {
    bytes[(n - 1) * PromptRecSize] = static_cast<std::uint8_t>(s.size());
    std::memcpy(&bytes[(n - 1) * PromptRecSize + 1], s.data(), s.size());
  };
  put(tfSysopNotified, "The sysop has been told.");
  put(tfSystemError, "System error: @SUB1@");
  mem.WriteAll("C:\\QUORVEL.PRM", bytes);
  // The prompt file must be on the disk before it is opened.
  OpenTextPrompts(false);
  reporter.hooks().CallerOnLine = [] { return true; };
  NoteError(std::string(100, 'x'));
  EXPECT_EQ(Out().Display.SubText[1].view(), std::string(80, 'x')) << "the text is cut to 80 characters";
  // The placeholder stays unexpanded on this screen, which is why the error text itself is checked
  // through SubText.
  EXPECT_EQ(ScreenText(), "System error: @SUB1@|The sysop has been told.");
  // Only the text for the caller is cut; the log keeps all 100 characters.
  EXPECT_NE(FileText("C:\\BBS\\ERROR.LOG").find(" - Error   : " + std::string(100, 'x') + "\r\n"),
            std::string::npos);
}

// This box ends at row 15 instead of 17, with no error number and no restart advice. In the log
// the two texts are joined by a space.
TEST_F(ErrReportTest, HaltNodeDrawsTheShortBox) {
  EXPECT_EQ(ExitCodeOf([] { HaltNode("JOHN DOE is already on line", "at node 2"); }), 1);
  EXPECT_EQ(con.CellAt(15, 10).ch, 192);
  EXPECT_EQ(con.CellAt(17, 10).ch, ' ');
  EXPECT_EQ(platform::Trim(con.RowText(12, 11, 69)), "JOHN DOE is already on line");
  EXPECT_EQ(platform::Trim(con.RowText(13, 11, 69)), "at node 2");
  EXPECT_EQ(con.RowText(15).find("Please correct"), std::string::npos);
  // No refusal goes unrecorded: the sysop finds it in ERROR.LOG.
  EXPECT_NE(FileText("C:\\BBS\\ERROR.LOG").find(" - Error   : JOHN DOE is already on line at node 2\r\n"),
            std::string::npos);
}

TEST_F(ErrReportTest, AFileErrorAddsTheLinuxPathAndReasonBesideTheBbsText) {
  std::string told;
  reporter.hooks().StandardError = [&](std::string_view line) { told += line; };
  EXPECT_EQ(ExitCodeOf([] {
              LogFatalFileError("Error opening file C:\\BBS\\NODEINFO.DAT", 2, "C:\\BBS\\NODEINFO.DAT");
            }),
            1);
  const std::string native = mem.ToNative("C:\\BBS\\NODEINFO.DAT");
  // The System line goes between DESC and When, so the rest of the block keeps the layout it has
  // without a file.
  EXPECT_EQ(FileText("C:\\BBS\\ERROR.LOG"),
            "SYSTEM CRASH - Node: 3\r\n"
            " - Program : C:\\BBS\\FENNICK.EXE\r\n"
            " - Memory  : 123456\r\n"
            " - During  : Error opening file C:\\BBS\\NODEINFO.DAT\r\n"
            " - DESC    : File not found\r\n"
            " - System  : " +
                native +
                ": No such file or directory\r\n"
                " - When    : Error occurred at 14:05 on 03/07/95\r\n");
  // Standard error gets the text, its description and the Linux detail in one line; a search is
  // used so that other words around it do not matter.
  EXPECT_NE(told.find("Error opening file C:\\BBS\\NODEINFO.DAT: File not found (" + native +
                      ": No such file or directory)"),
            std::string::npos)
      << told;
  // The box shows the BBS's texts alone.
  EXPECT_EQ(platform::Trim(con.RowText(12, 11, 69)), "Error opening file C:\\BBS\\NODEINFO.DAT.  #: 2");
  EXPECT_EQ(platform::Trim(con.RowText(13, 11, 69)), "File not found");
}

// A log that cannot be written must not stop the halt: the box is still drawn and the exit code is
// still 1.
TEST_F(ErrReportTest, LowDiskSpaceStillEndsTheProgram) {
  // Leaves 100 bytes free, counted from what the fixture has already stored.
  mem.SetCapacity(mem.UsedBytes() + 100);
  EXPECT_EQ(ExitCodeOf([] { LogFatalError("opening NODEINFO.DAT", 5); }), 1);
  EXPECT_FALSE(mem.Exists("C:\\BBS\\ERROR.LOG"));
  EXPECT_EQ(platform::Trim(con.RowText(13, 11, 69)), "File access denied");
}

}  // namespace
}  // namespace qv
