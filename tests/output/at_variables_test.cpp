// The @-variables: every name's expansion for one fixture visit, the
// actions and when they may run, and @NODEn@ over a node information file.
#include "output/at_variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "records/flags.h"
#include "data/isam/isam.h"
#include "data/user_database.h"
#include "output/colour_codes.h"
#include "output/display_fixture.h"
#include "output/caller_formats.h"
#include "output/prompt_numbers.h"
#include "platform/memory_file_system.h"
#include "data/nodeinfo.h"
#include "data/data_state.h"
#include "output/output_state.h"

namespace qv {
namespace {

// Fills a visit, its configuration, the display hooks and a small user database with known values,
// then checks what each @-variable expands to. Expand looks a name up and passes its table
// position to ProcessAtCodes, whose second argument decides whether actions such as BELL or LOGOFF
// may run. Other tests send text through Say, where expansion, actions and screen output work
// together. The numbered node codes have their own fixture with a node information file and
// language prompts.
#define ESC "\x1b"

class AtVariablesTest : public test::DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    TUserRec& u = Visit().User;
    u.UserName = "MARY ANN JONES";
    // Balances are in cents: 123456 is shown as $1,234.56, and the 5 below as five cents.
    u.SubScriptionBalance = 123456;
    u.NetMailBalance = 5;
    u.Address1 = "1 Main St";
    u.Address2 = "Apt 2";
    u.Alias = "MJ";
    u.BirthDate = 25000;
    u.TimesOn = 42;
    u.City = "Oslo";
    u.Company = "Acme";
    u.ComputerType = "PC";
    u.DataNumber = "555-0101";
    // KBLEFT is the limit of 1000 from UserSec less this value, hence 700.
    u.DailyDK = 300;
    u.TotalDK = 5000;
    u.Downloads = 7;
    // Dates are day numbers. The fixture's today is 45000, 17 March 2023, so this is 30 days ahead
    // and EXPDAYS gives 30.
    u.ExpireDate = 45030;
    u.From = "Oslo, Norway";
    u.LastNewFiles = {44000, 100};
    // The second value is seconds since midnight, here 08:30. LASTON shows this field, whereas
    // LASTCALL shows PrevLogOff from the node's information.
    u.LastCall = {44999, 8 * 3600 + 30 * 60};
    u.MemoDate = 30000;
    // The array starts at 0 but the names at 1, so MEMO1 shows Comment[0].
    for (int i = 0; i < 5; ++i) u.Comment[i] = "memo " + std::to_string(i + 1);
    u.MsgsWritten = 9;
    u.PhoneNumber = "555-0100";
    u.FaxNumber = "555-0199";
    u.TransferMethod = pZmodem;
    u.SecLevel = "NORMAL";
    u.UserSince = 40000;
    u.State = "OS";
    u.TotalUK = 77;
    u.Uploads = 3;
    u.Zip = "0150";
    u.UserID = 1234;

    TZaveVadiRec& cfg = Visit().MqConfig;
    cfg.BBSName = "Test BBS";
    cfg.NodeId = 3;
    cfg.PacketId = "PKTID";
    cfg.SysopName = "SID SYSOP";
    cfg.ModemProfile.ModemName = "Fast Modem";
    Visit().NInfo.PrevLogOff = {44999, 9 * 3600 + 5 * 60};
    // The fixture's clock stands at 12:00 on day 45000; TIMEON and LEFT are the distances from it
    // to this time and to TimeOff.
    Visit().NInfo.TimeCalled = {45000, 11 * 3600 + 45 * 60};  // 15 minutes on
    Visit().NInfo.TimeOff = {45000, 12 * 3600 + 45 * 60};     // 45 minutes left
    Visit().NInfo.PrevCaller = "Bob";
    TMasterInfo& mi = Visit().MInfo;
    mi.TotalCalls = 1000;
    mi.TotalFiles = 200;
    mi.TotalMessages = 300;
    mi.TotalUsers = 50;
    mi.ChatCount = 2;

    // Indexes start at 1 here, matching the numbers in SUB1 to SUB10.
    for (int n = 1; n <= 10; ++n) Out().Display.SubText[n] = "s" + std::to_string(n);
    DisplaySources& src = DisplaySourceHooks();
    Visit().ConnectRate = 28800;
    src.ConnectString = [] { return std::string("CONNECT 28800"); };
    src.CallerIdString = [] { return std::string("555-1234"); };
    src.YNDefString = [] { return std::string("Y/n"); };
    // The three limits come out as MAXDK, MAXDL and MAXRATIO, and the first one also as DLKLIMIT.
    src.UserSec = [] { return TSecLimits{1000, 20, 5}; };
    prompts[tfZmodem] = "Zmodem";

    // The user database, which knows the sysop under another spelling.
    Data().UserDb.Reset();
    // The engine is started afresh before the database is opened, and the directory and path must
    // be in place by then.
    IsamResetEngine();
    ASSERT_GT(BTInitIsam(NoNet, 0x40000000, 0), 0);
    ASSERT_EQ(fs.MakeDirs("C:\\USERS"), 0);
    cfg.UserDataBasePath = "C:\\USERS\\";
    cfg.MaxConfAreas = 1000;
    ASSERT_TRUE(OpenUserDatabase());
    TUserRec sysop{};
    sysop.UserID = 1;
    sysop.UserName = "Sid Sysop";
    std::int32_t ref = 0;
    // The configuration spells this name in capitals; SYSOP must expand to the spelling stored
    // here, which shows that the name is looked up without regard to case.
    ASSERT_TRUE(Data().UserDb.UserDb->AddRecord(ref, AsRecord(sysop)));
  }
  // The database is dropped before the engine is reset, and both before the in-memory file system
  // it was opened on is destroyed with the fixture.
  void TearDown() override {
    Data().UserDb.Reset();
    IsamResetEngine();
    DisplayFixture::TearDown();
  }

  platform::MemoryFileSystem fs;
  platform::ScopedFs scoped{fs};

  static std::string Expand(std::string_view name, bool do_stuff = false) {
    // The larger count makes the names known just to the screen writer, such as YNDEF and FAX,
    // findable as well.
    const int n = FindAtVar(name, NumScreenAtVars);
    // This check does not stop the call: an unknown name's -1 would go on as 65535 after the cast.
    EXPECT_GE(n, 0) << name;
    return ProcessAtCodes(static_cast<std::uint16_t>(n), do_stuff);
  }
};

TEST_F(AtVariablesTest, EveryNameExpandsFromTheVisit) {
  struct Case {
    const char* name;
    const char* text;
  };
  // Actions expand to nothing; CONF and CONFOP stay empty (no conference).
  const std::vector<Case> cases = {
      {"ACCBAL", "$1,234.56"},
      {"ADDR1", "1 Main St"},
      {"ADDR2", "Apt 2"},
      {"ALIAS", "MJ"},
      {"BAUD", "28800"},
      {"BBS", "Test BBS"},
      {"BDATE", "06/13/68"},
      {"BELL", ""},
      {"CALLS", "42"},
      {"CITY", "Oslo"},
      {"CLS", ""},
      {"COMPANY", "Acme"},
      {"CONF", ""},
      {"CONFOP", ""},
      {"CPU", "PC"},
      {"DATA", "555-0101"},
      {"DATE", "03/17/23"},
      {"DAYBYTES", "300"},
      {"DLKLIMIT", "1000"},
      {"DOWNK", "5000"},
      {"DOWNS", "7"},
      {"EXDATE", "04/16/23"},
      {"EXPDAYS", "30"},
      {"FIRST", "Mary"},
      {"LAST", "Ann Jones"},
      {"FROM", "Oslo, Norway"},
      {"KBLEFT", "700"},
      {"LASTCALL", "03/16/23 09:05"},
      {"LASTNEW", "06/20/20"},
      {"LASTON", "03/16/23 08:30"},
      {"LEFT", "45"},
      {"MAXDK", "1000"},
      {"MAXDL", "20"},
      {"MAXRATIO", "5"},
      {"MEMO", "02/20/82"},
      {"MEMO1", "memo 1"},
      {"MEMO2", "memo 2"},
      {"MSGSLEFT", "9"},
      {"NETBAL", "$     .05"},
      {"NODE", "3"},
      {"NOPAUSE", ""},
      {"NOSTOP", ""},
      {"PAUSE", ""},
      {"PHONE", "555-0100"},
      {"PREVON", "Bob"},
      {"PROTOCOL", "Zmodem"},
      {"SEC", "NORMAL"},
      {"SINCE", "07/08/09"},
      {"STATE", "OS"},
      {"STOP", ""},
      {"SYSOP", "Sid Sysop"},
      {"TCALLS", "1000"},
      {"TFILE", "200"},
      {"TIME", "12:00"},
      {"TIMEON", "15"},
      {"TMSG", "300"},
      {"TUSER", "50"},
      {"UPK", "77"},
      {"UPS", "3"},
      {"USER", "MARY ANN JONES"},
      {"VER", "4.01 KV "},
      {"ZIP", "0150"},
      {"SUB1", "s1"},
      {"SUB2", "s2"},
      {"SUB3", "s3"},
      {"SUB4", "s4"},
      {"SUB5", "s5"},
      {"SUB6", "s6"},
      {"SUB7", "s7"},
      {"SUB8", "s8"},
      {"SUB9", "s9"},
      {"SUB10", "s10"},
      {"ID", "PKTID"},
      {"ENTER", ""},
      {"LOGOFF", ""},
      {"XX", "@0B@"},
      {"NOPREV", ""},
      {"CONNECT", "CONNECT 28800"},
      {"MODEM", "Fast Modem"},
      {"USERID", "1234"},
      {"INCHAT", "2"},
      {"NOCODE", ""},
      {"MEMO3", "memo 3"},
      {"MEMO4", "memo 4"},
      {"MEMO5", "memo 5"},
      {"CALLID", "555-1234"},
      {"YNDEF", "Y/n"},
      {"FAX", "555-0199"},
  };
  // Names are gathered in a set, so a row listed twice cannot stand in for a missing one. A new
  // variable without a row makes the size check fail.
  std::set<std::string> covered;
  for (const Case& c : cases) {
    EXPECT_EQ(Expand(c.name), c.text) << c.name;
    covered.insert(c.name);
  }
  EXPECT_EQ(covered.size(), static_cast<std::size_t>(NumScreenAtVars));
  EXPECT_TRUE(line->sent.empty());  // no action ran
}

TEST_F(AtVariablesTest, ValuesAtTheirLimits) {
  TUserRec& u = Visit().User;
  // Today is 45000, so the difference is -1, which reads as 65535 in 16 unsigned bits.
  u.ExpireDate = 44999;  // yesterday: the 16-bit difference wraps
  // The remaining amount is signed, unlike the days: 1000 less 1200 gives -200.
  u.DailyDK = 1200;      // more than the profile's limit
  u.UserName = "SYSOP";  // one word: FIRST and LAST give it unchanged
  EXPECT_EQ(Expand("EXPDAYS"), "65535");
  EXPECT_EQ(Expand("KBLEFT"), "-200");
  EXPECT_EQ(Expand("FIRST"), "SYSOP");
  EXPECT_EQ(Expand("LAST"), "SYSOP");

  // A sysop the user database does not know, or no database open.
  Visit().MqConfig.SysopName = "NOBODY";
  EXPECT_EQ(Expand("SYSOP"), "SYSOP");
  Visit().MqConfig.SysopName = "SID SYSOP";
  Data().UserDb.Reset();
  EXPECT_EQ(Expand("SYSOP"), "SYSOP");

  // Time left never goes below 0.
  Visit().NInfo.TimeOff = {45000, 11 * 3600};
  EXPECT_EQ(Expand("LEFT"), "0");

  // Owners not bound yet give the values of program start.
  DisplaySourceHooks() = DisplaySources{};
  EXPECT_EQ(Expand("CONNECT"), "");
  EXPECT_EQ(Expand("MAXDK"), "0");  // no profile loaded

  // The connect text is cut to 80 characters.
  DisplaySourceHooks().ConnectString = [] { return std::string(100, 'c'); };
  EXPECT_EQ(Expand("CONNECT"), std::string(80, 'c'));

  // Switched off last, because from here on even a known variable expands to nothing.
  Out().Display.AtCodesEnabled = false;
  EXPECT_EQ(Expand("USER"), "");
}

TEST_F(AtVariablesTest, ActionsRunOnlyOnTheLivePathAndWhereAllowed) {
  int mores = 0, continues = 0, disallowed = 0;
  bool allow_logoff = false;
  DisplaySources& src = DisplaySourceHooks();
  // These hooks hold references to this test's local counters, so they must not be called once the
  // test body has ended.
  Out().Display.MorePromptProc = [&] { ++mores; };
  src.QvContinue = [&] { ++continues; };
  src.DisallowPrevious = [&] { ++disallowed; };
  src.AllowAtLogoff = [&] { return allow_logoff; };
  Visit().NInfo.nFlags = niBell;

  // Side effects suppressed: nothing at all happens.
  for (const char* name : {"BELL", "CLS", "NOPAUSE", "PAUSE", "ENTER", "LOGOFF", "NOPREV"})
    Expand(name, false);
  // The counters can only grow, so a sum of zero means that none of the three was called.
  EXPECT_EQ(mores + continues + disallowed, 0);
  EXPECT_FALSE(Out().Display.TempNonStop);
  EXPECT_TRUE(line->sent.empty());
  EXPECT_TRUE(line->events.empty());

  Expand("BELL", true);
  // BELL acts on both sides: the caller is sent the bell character and the console starts a sound
  // of its own.
  EXPECT_EQ(line->sent, "\a");
  EXPECT_EQ(console.sounds_started(), std::vector<int>{220});
  Expand("NOPAUSE", true);
  EXPECT_TRUE(Out().Display.TempNonStop);
  Expand("PAUSE", true);
  Expand("ENTER", true);
  Expand("NOPREV", true);
  EXPECT_EQ(mores, 1);
  EXPECT_EQ(continues, 1);
  EXPECT_EQ(disallowed, 1);

  // Outside a display file: NOSTOP, STOP, NOCODE and LOGOFF do nothing.
  Expand("NOSTOP", true);
  Expand("NOCODE", true);
  Expand("LOGOFF", true);
  EXPECT_TRUE(Out().Display.AllowStop);
  EXPECT_EQ(Out().Stream.AtColorAction, acDisplay);
  EXPECT_TRUE(line->online);

  // The file display flag opens NOSTOP, STOP and NOCODE. For LOGOFF the permission hook is
  // switched to true as well.
  gfFlagOn(gfInFileDisp);
  allow_logoff = true;
  Expand("NOSTOP", true);
  EXPECT_FALSE(Out().Display.AllowStop);
  Expand("STOP", true);
  EXPECT_TRUE(Out().Display.AllowStop);
  Expand("NOCODE", true);
  EXPECT_EQ(Out().Stream.AtColorAction, acPassThru);
  Out().Stream.AtColorAction = acDisplay;
  // Runs last because it takes the line offline; the reason is recorded as loAtCmd.
  Expand("LOGOFF", true);
  EXPECT_FALSE(line->online);
  EXPECT_EQ(Visit().LogOff, loAtCmd);
}

TEST_F(AtVariablesTest, LivePathShowsExpansionsAndRunsActions) {
  Out().Display.AnsiEnable = true;
  // Gives @CLS@ something to wipe. The caller's stream keeps this text, followed by the clear
  // sequences, while row 0 of the screen shows just what came after them.
  Say("old text");
  // An unknown name is passed on with its at signs.
  Say("Hi @USER@!@CLS@Top @NOSUCH@ @FIRST@");
  EXPECT_EQ(caller, "old textHi MARY ANN JONES!" ESC "[H" ESC "[2JTop @NOSUCH@ Mary");
  EXPECT_EQ(Row(0), "Top @NOSUCH@ Mary");
}

class NodeAtVariableTest : public test::DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    Data().NodeInfo.Reset();
    Visit().MqConfig.NodeInfoPath = "C:\\";
    std::vector<std::uint8_t> file(static_cast<std::size_t>(kNodeInfoRecords) * kNodeInfoRecSize);
    const auto put = [&](int node, TNodeStatus status, const char* name, const char* from) {
      TNodeInfo rec{};
      rec.NodeStatus = status;
      rec.CallersName = name;
      rec.From = from;
      // The record index is node + 1 here too, so node 0 has a record of its own after the first
      // one.
      std::memcpy(file.data() + (node + 1) * kNodeInfoRecSize, &rec, sizeof rec);
    };
    put(0, nsUp, "", "");
    put(1, nsLoggedIn, "Ann Other", "Oslo");
    put(2, nsSigningOn, "", "");
    // Node 3 is skipped on purpose: its zero status must show the "not available" prompt.
    put(4, nsRepair, "", "");
    put(250, nsUp, "", "");
    ASSERT_EQ(fs.WriteAll("C:\\NODEINFO.DAT", file), 0);
    OpenNodeInfoFile();
    // These wordings differ from the English lines NodeStatus gives, so the test can tell that the
    // texts come from the prompts. The "from" prompt brings its own spaces.
    prompts[tfNSWaitingForCalls] = "Waiting";
    prompts[tfNSNotAvailable] = "Down";
    prompts[tfDownForMaint] = "Maintenance";
    prompts[tfNSFrom] = " of ";
  }
  void TearDown() override {
    Data().NodeInfo.Reset();
    DisplayFixture::TearDown();
  }
  platform::MemoryFileSystem fs;
  platform::ScopedFs scoped{fs};
};

TEST_F(NodeAtVariableTest, NodeStatusFromLanguagePrompts) {
  // Up to three digits make a node code, leading zeros included: 004 is node 4, and 251 and 999
  // lie outside the nodes and show nothing. Four digits are no node code, so @NODE1000@ stays as
  // written.
  Say("[@NODE0@][@NODE1@][@NODE2@][@NODE3@][@NODE004@][@NODE250@][@NODE251@][@NODE999@][@NODE1000@]");
  EXPECT_EQ(caller, "[Waiting][Ann Other of Oslo][][Down][Maintenance][Waiting][][][@NODE1000@]");
  Data().NodeInfo.Reset();  // file closed: nothing to show
  EXPECT_EQ(DisplayNodeStatus(1), "");
}

}  // namespace
}  // namespace qv
