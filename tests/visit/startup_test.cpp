// Start-up and shutdown run against a whole installation in memory: where
// the node number and home directory come from, the configuration and its
// environment overrides, the display mode, every start-up failure with its
// exit code, and what shutdown hands back.
#include "visit/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/caller_ops.h"
#include "comm/caller_ops_local.h"
#include "records/flags.h"
#include "data/security_profiles.h"
#include "input/key_reader.h"
#include "output/display_services_state.h"
#include "output/output_state.h"
#include "testsupport/visit_install.h"
#include "visit/display_mode.h"
#include "visit/node_paths.h"
#include "records/visit_state.h"
#include "data/config_file.h"
#include "data/data_state.h"
#include "input/input_state.h"

namespace qv {
namespace {

using test::DosLines;

// Start turns the outcome of the whole start-up into one number: -1 when InitQuorvelDoor returned
// normally, otherwise the code the program asked to end with. clp stays empty unless a test
// assigns it before calling Start, as OptionsGoToTheCallbackInOrder does.
class DoorStubTest : public test::VisitTest {
 protected:
  int Start() {
    return ExitCodeOf([this] { InitQuorvelDoor(clp, ""); });
  }
  CommandLineProc clp;
};

TEST_F(DoorStubTest, LocalVisitStartsAndIsHandedBack) {
  bool port_closed = false;
  StartupHooks().AsyncClose = [&] { port_closed = true; };
  // Both timers begin at 1 so that the 300 and 240 checked below can only have been written by
  // start-up.
  Input().Keys.NoActTimer1 = Input().Keys.NoActTimer2 = 1;
  ASSERT_EQ(Start(), -1) << LastReport();

  const VisitState& v = Visit();
  EXPECT_EQ(v.HomePath, kHome);
  EXPECT_EQ(v.MqConfig.NodeId, 3);
  EXPECT_EQ(v.NodeDir, kNodeDir);
  EXPECT_EQ(v.User.UserName.str(), "JOHN SMITH");
  EXPECT_EQ(v.ConnectRate, 38400);
  ASSERT_NE(Data().SecDb.UserSec, nullptr);
  EXPECT_EQ(Data().SecDb.UserSec->ProfileName.str(), "NEWUSER");
  // The configured port is 0: local, whatever SYSINFO.DAT says.
  EXPECT_TRUE(gfFlagSet(gfOnLocally));
  EXPECT_EQ(v.MqConfig.ModemProfile.CommPort, 0);
  EXPECT_EQ(v.LogOff, loDropCarrier);
  EXPECT_EQ(Bytes("C:\\BBS\\FILELOCK.DAT"), std::vector<std::uint8_t>(26, 0));
  EXPECT_TRUE(fs.Exists(std::string(kNodeDir) + "PROFILE.DAT"));
  // A new node record shows the two-line status window at the bottom.
  EXPECT_EQ(console.RowText(24, 2, 5), "Name");
  EXPECT_EQ(Input().Keys.NoActTimer1, 300);
  EXPECT_EQ(Input().Keys.NoActTimer2, 240);
  EXPECT_EQ(Input().Keys.ModemKeyProc, nullptr);

  // Plays the part of a change made during the visit. Shutdown has to carry it from memory into
  // USERREC.BIN, which the byte comparison below checks.
  Visit().User.NetMailBalance = 250;
  ASSERT_EQ(ExitCodeOf([] { DoneQuorvelDoor(); }), -1) << LastReport();
  std::vector<std::string> expected = sysinfo;
  // Index 9 is the tenth line. The whole text is compared, so the test also fails if shutdown
  // alters another line.
  expected[9] = "N";
  EXPECT_EQ(fs.ReadText(std::string(kNodeDir) + "SYSINFO.DAT"), DosLines(expected));
  TUserRec handed_back = user;
  handed_back.NetMailBalance = 250;
  EXPECT_EQ(Bytes(std::string(kNodeDir) + "USERREC.BIN"), test::BytesOf(handed_back));
  EXPECT_FALSE(DoorStub().DBOpen);
  EXPECT_EQ(Data().SecDb.UserSec, nullptr);
  // A local visit never touches the port.
  EXPECT_FALSE(port_closed);
  EXPECT_EQ(console.RowTextTrimmed(24), "");
}

TEST_F(DoorStubTest, RemoteVisitReleasesThePortWithoutHangingUp) {
  ASSERT_EQ(Start(), -1) << LastReport();
  int closed = 0;
  StartupHooks().AsyncClose = [&] {
    ++closed;
    EXPECT_EQ(Input().Keys.ModemKeyProc, nullptr);  // no remote keys once the port goes
  };
  // A line that records hang-ups.
  static int drops = 0;
  // The counter is static because the captureless lambda below could not use an ordinary local,
  // and it is zeroed here because a static keeps its count when the test is repeated in one
  // process.
  drops = 0;
  CommOperations ops = LocalOperations();
  ops.DropDtr = [](bool) { ++drops; };
  ASSERT_TRUE(InstallCommOperations(ops));
  Input().Keys.ModemKeyProc = Comm().Ops.CharIn;
  // Start made the visit local because the configured port is 0. Clearing the flag afterwards
  // sends shutdown down the remote path, where the port must be closed exactly once and DropDtr
  // never called.
  gfClearFlag(gfOnLocally);
  ASSERT_EQ(ExitCodeOf([] { DoneQuorvelDoor(); }), -1) << LastReport();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(drops, 0);
}

TEST_F(DoorStubTest, NodeNumberAndHomeDirectory) {
  struct Case {
    const char* name;
    const char* started_in;
    const char* qvnodeid;  // nullptr: not set
    int node;              // -1: the configured one
  };
  // QVNODEID wins over the number in the directory name, so 12 beats NODE7. Only four characters
  // count: "012345" becomes "0123", which is node 123. "$0C" is read as hexadecimal, 12. 251 lies
  // just above the highest node, 250, and like a word it falls back to the configured number.
  const Case cases[] = {
      {"QVNODEID in the home directory", "C:\\BBS", "12", 12},
      {"QVNODEID inside a node directory", "C:\\BBS\\QVWORK\\NODE7", "12", 12},
      {"the node directory's number", "C:\\BBS\\QVWORK\\NODE7", nullptr, 7},
      {"out of range", "C:\\BBS", "251", -1},
      {"a word", "C:\\BBS", "XYZ", -1},
      {"trailing blanks", "C:\\BBS", "12  ", 12},
      {"cut to four characters", "C:\\BBS", "012345", 123},
      {"hexadecimal", "C:\\BBS", "$0C", 12},
  };
  ASSERT_EQ(fs.MakeDirs("C:\\BBS\\QVWORK\\NODE7"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ResetDoorState();
    ASSERT_EQ(fs.ChangeDir(c.started_in), 0);
    // The environment outlives a case, so the variable is removed first; otherwise a nullptr case
    // would see an earlier value.
    env.Unset("QVNODEID");
    if (c.qvnodeid) env.Set("QVNODEID", c.qvnodeid);
    std::uint8_t node = 0;
    InitNodePaths(node);
    EXPECT_EQ(Visit().HomePath, kHome);
    EXPECT_EQ(Visit().UseZavevadiNode, c.node < 0);
    // With -1 the number is still to come from the configuration, so the value left in node is not
    // checked.
    if (c.node >= 0) {
      EXPECT_EQ(node, c.node);
    }
  }
}

TEST_F(DoorStubTest, StartedInsideTheNodeDirectory) {
  ASSERT_EQ(fs.ChangeDir(kNodeDir), 0);
  env.Unset("QVNODEID");
  ASSERT_EQ(Start(), -1) << LastReport();
  EXPECT_EQ(Visit().MqConfig.NodeId, 3);
  // Start-up has to leave the node directory and make the home directory current, here two levels
  // up.
  std::string cwd;
  fs.GetCurrentDir(cwd);
  EXPECT_EQ(cwd, "C:\\BBS");
}

TEST_F(DoorStubTest, AutomaticNodeIsTakenAndGivenBack) {
  // The byte at index n-1 belongs to node n. Node 1 holds 3 and is passed over, node 2 holds 1 and
  // is chosen; its byte turns to 3 for the visit and back to 1 at shutdown, while the other two
  // bytes stay as they were.
  ASSERT_EQ(fs.WriteAll("C:\\BBS\\AUTONODE.DAT", std::vector<std::uint8_t>{3, 1, 1}), 0);
  ASSERT_EQ(fs.MakeDirs("C:\\BBS\\QVWORK\\NODE2"), 0);
  // The fixture's hand-off files are in NODE3, so node 2 needs its own copies for start-up to
  // read.
  ASSERT_EQ(fs.WriteAll("C:\\BBS\\QVWORK\\NODE2\\SYSINFO.DAT", DosLines(sysinfo)), 0);
  ASSERT_EQ(fs.WriteAll("C:\\BBS\\QVWORK\\NODE2\\USERREC.BIN", test::BytesOf(user)), 0);
  env.Set("QVNODEID", "a");
  ASSERT_EQ(Start(), -1) << LastReport();
  EXPECT_EQ(Visit().MqConfig.NodeId, 2);
  EXPECT_EQ(Bytes("C:\\BBS\\AUTONODE.DAT"), (std::vector<std::uint8_t>{3, 3, 1}));
  ASSERT_EQ(ExitCodeOf([] { DoneQuorvelDoor(); }), -1) << LastReport();
  EXPECT_EQ(Bytes("C:\\BBS\\AUTONODE.DAT"), (std::vector<std::uint8_t>{3, 1, 1}));
}

TEST_F(DoorStubTest, ConfigurationOverrides) {
  struct Case {
    const char* name;
    const char* var;
    const char* value;
    std::function<void()> check;
  };
  // Both base forms are hexadecimal: 3F8 is 3*256 + 15*16 + 8 = 1016. The blank after the 7 is
  // tolerated. A modem file that does not exist is no error and leaves the port at 0, while
  // FAST.TXT loads FAST.MDM, so the extension given is replaced.
  const Case cases[] = {
      {"base in H form", "QVBASEID", "3F8H",
       [] { EXPECT_EQ(+Visit().MqConfig.ModemProfile.CommBase, 1016); }},
      {"base in $ form", "QVBASEID", "$3F8",
       [] { EXPECT_EQ(+Visit().MqConfig.ModemProfile.CommBase, 1016); }},
      {"port", "QVPORTID", "2", [] { EXPECT_EQ(Visit().MqConfig.ModemProfile.CommPort, 2); }},
      {"irq", "QVIRQID", "7 ", [] { EXPECT_EQ(Visit().MqConfig.ModemProfile.CommIrq, 7); }},
      {"missing modem file", "QVMDM", "NOSUCH", [] { EXPECT_EQ(Visit().MqConfig.ModemProfile.CommPort, 0); }},
      {"modem file", "QVMDM", "FAST.TXT", [] { EXPECT_EQ(Visit().MqConfig.ModemProfile.CommPort, 4); }},
  };
  TModemProfile fast;
  fast.CommPort = 4;
  ASSERT_EQ(fs.WriteAll("C:\\BBS\\MDM\\FAST.MDM", test::BytesOf(fast)), 0);
  // ReadZavevadi is called by itself here, without the step that finds the home directory, so the
  // path is set by hand.
  Visit().HomePath = kHome;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env.Set(c.var, c.value);
    ASSERT_EQ(ExitCodeOf([] { ReadZavevadi(); }), -1) << LastReport();
    c.check();
    // A variable left set would go on overriding the configuration in the cases after it.
    env.Unset(c.var);
  }
}

TEST_F(DoorStubTest, ConfigurationFailures) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string message;
  };
  const Case cases[] = {
      {"bad port", [&] { env.Set("QVPORTID", "251"); }, "Error in QVPORTID environment variable"},
      {"bad base", [&] { env.Set("QVBASEID", "3G8"); }, "Error in QVBASEID environment variable"},
      {"bad irq", [&] { env.Set("QVIRQID", "x"); }, "Error in QVIRQID environment variable"},
      {"short modem file",
       [&] {
         // The name is found as MDM\SHORT.MDM. Unlike a missing file, one too short for the record
         // is fatal.
         env.Set("QVMDM", "SHORT");
         fs.WriteAll("C:\\BBS\\MDM\\SHORT.MDM", std::vector<std::uint8_t>(1445, 0));
       },
       "Reading C:\\BBS\\MDM\\SHORT.MDM"},
      {"short configuration",
       [&] { fs.WriteAll("C:\\BBS\\ZAVEVADI.DAT", std::vector<std::uint8_t>(4560, 0)); },
       "Reading ZAVEVADI.DAT file"},
      {"no configuration", [&] { fs.Delete("C:\\BBS\\ZAVEVADI.DAT"); }, "Opening ZAVEVADI.DAT file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case breaks one thing. An error left from an earlier case could be reported first and
    // hide the one under test.
    for (const char* var : {"QVPORTID", "QVBASEID", "QVIRQID", "QVMDM"}) env.Unset(var);
    // Puts back a complete configuration before arrange, which may then cut it short or delete it.
    WriteConfig();
    c.arrange();
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(LastReport(), c.message);
  }
}

TEST_F(DoorStubTest, StartUpFailures) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int exit_code;
    std::string report;  // the fatal text, or what the screen shows
  };
  // Only the node number out of range ends with code 0 and a message on the screen; the other
  // cases are fatal errors with code 1, and their text is looked up in the last report.
  const Case cases[] = {
      {"node out of range",
       [&] {
         // Without the variable the number comes from the configuration, where 251 is one too
         // high.
         env.Unset("QVNODEID");
         config.NodeId = 251;
         WriteConfig();
       },
       0, "Invalid node number. Node number out of range."},
      {"no security profiles", [&] { fs.Delete("C:\\BBS\\SECLEVEL.DAT"); }, 1, "Error opening SECLEVEL.DAT"},
      {"unknown profile",
       [&] {
         user.SecLevel = "GHOST";
         WriteUser();
       },
       1, "Could not find security level GHOST"},
      {"user record cut short",
       [&] { fs.WriteAll(std::string(kNodeDir) + "USERREC.BIN", std::string(732, 'x')); }, 1,
       "Reading C:\\BBS\\QVWORK\\NODE3\\USERREC.BIN"},
      {"no prompt file", [&] { fs.Delete("C:\\BBS\\LANG\\QUORVEL.PRM"); }, 1,
       "DOS error #2 opening C:\\BBS\\LANG\\QUORVEL.PRM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // State, reports and screen are emptied before arrange, so that the text found afterwards
    // belongs to this case.
    test::ResetDoorState();
    reporter.reports.clear();
    console.ClrScr();
    c.arrange();
    EXPECT_EQ(Start(), c.exit_code);
    if (c.exit_code == 0) {
      EXPECT_EQ(console.RowTextTrimmed(1), c.report);
      // Recorded as a refusal, and as nothing worse.
      ASSERT_EQ(reporter.reports.size(), 1u);
      EXPECT_EQ(reporter.reports[0].kind, "refusal");
      EXPECT_EQ(reporter.reports[0].text, c.report);
    } else {
      EXPECT_EQ(LastReport(), c.report);
    }
    // A refused start-up never hands anything back.
    EXPECT_EQ(fs.ReadText(std::string(kNodeDir) + "SYSINFO.DAT"), DosLines(sysinfo));
    // Rebuilds the installation, since cases delete files and change the configuration or the
    // user; the GHOST level, for one, would otherwise stop the cases after it too early.
    SetUp();
  }
}

TEST_F(DoorStubTest, UnknownProfileClosesTheSharedFilesFirst) {
  user.SecLevel = "GHOST";
  WriteUser();
  EXPECT_EQ(Start(), 1);
  EXPECT_FALSE(DoorStub().DBOpen);
  EXPECT_EQ(Data().SecDb.UserSec, nullptr);
}

TEST_F(DoorStubTest, LanguageFromTheHandOffFile) {
  struct Case {
    const char* line18;
    const char* language;
  };
  // The list's names are compared upper-cased with the line as written.
  const Case cases[] = {{"FRENCH", "FRENCH"}, {"french", ""}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line18);
    test::ResetDoorState();
    sysinfo[17] = c.line18;
    WriteSysInfo();
    ASSERT_EQ(Start(), -1) << LastReport();
    EXPECT_EQ(Visit().LangInfo.Language.str(), c.language);
    EXPECT_EQ(Visit().LangInfo.Description.str(), std::string(c.language).empty() ? "English" : "Francais");
  }
}

TEST_F(DoorStubTest, OptionsGoToTheCallbackInOrder) {
  std::vector<std::string> seen;
  clp = [&](const std::string& s, bool& ask) {
    seen.push_back(s);
    EXPECT_FALSE(ask);
  };
  // The arguments must be in place before Start. They reach the callback unchanged, with their
  // prefix or without one.
  SetProgramArguments({"/X", "-y", "?"});
  ASSERT_EQ(Start(), -1) << LastReport();
  EXPECT_EQ(seen, (std::vector<std::string>{"/X", "-y", "?"}));
}

TEST_F(DoorStubTest, DisplayModeFromScreenChoiceAndTerminal) {
  struct Case {
    TScrnDisplay display;
    bool ansi, rip, local;
    TRipMode mode;
    bool want_ansi, want_rip;
    TAtColorAction want_action;
  };
  // sdAuto follows what was detected, sdColor turns ANSI on regardless, and sdRip turns on both.
  // RIP also needs a remote caller and a mode other than trNone: the fifth and sixth rows differ
  // only in local, and only the fifth gets RIP. sdNoColor keeps a detected ANSI but strips the
  // colour codes.
  const Case cases[] = {
      {sdAuto, true, true, false, trRip, true, true, acDisplay},
      {sdAuto, true, true, false, trNone, true, false, acDisplay},
      {sdAuto, false, false, false, trRip, false, false, acStrip},
      {sdColor, false, false, false, trRip, true, false, acDisplay},
      {sdRip, false, false, false, trRip, true, true, acDisplay},
      {sdRip, false, false, true, trRip, true, false, acDisplay},
      {sdNoColor, true, false, false, trRip, true, false, acStrip},
      {sdNoColor, false, false, false, trRip, false, false, acStrip},
  };
  Visit().MqConfig = config;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.display) + (c.ansi ? " ansi" : "") + (c.rip ? " rip" : ""));
    Visit().User.ScreenDisplay = c.display;
    Visit().MqConfig.RipMode = c.mode;
    Comm().AnsiDetected = c.ansi;
    Comm().RipDetected = c.rip;
    // The whole word is assigned, so no flag survives from the previous case.
    Visit().GlobalFlags = c.local ? gfOnLocally : 0;
    CheckAnsiColorRip();
    EXPECT_EQ(Out().Display.AnsiEnable, c.want_ansi);
    EXPECT_EQ(Out().Display.RipEnable, c.want_rip);
    EXPECT_EQ(Out().Stream.AtColorAction, c.want_action);
  }
}

}  // namespace
}  // namespace qv
