// A command-line login: the name from the arguments, the lookup and the
// list of users sharing a name, the check of the other nodes, the password,
// and the refusal every path ends in.
#include "visit/cmdline_login.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/flags.h"
#include "data/isam/isam.h"
#include "data/user_database.h"
#include "platform/console_key_words.h"
#include "platform/strings.h"
#include "testsupport/visit_install.h"
#include "visit/startup.h"
#include "data/nodeinfo.h"
#include "records/visit_state.h"
#include "data/data_state.h"

namespace qv {
namespace {

constexpr const char* kRefusal = "Fennick must be run in the REZIVEZO.BAT file";

class LoginTest : public test::VisitTest {
 protected:
  // Puts users into ALLUSERS before the door starts.
  void AddUsers(const std::vector<TUserRec>& users) {
    Visit().MqConfig = config;
    ASSERT_GT(BTInitIsam(NoNet, 0x40000000, 0), 0);
    ASSERT_TRUE(OpenUserDatabase());
    for (const TUserRec& u : users) {
      std::int32_t ref = 0;
      ASSERT_TRUE(Data().UserDb.UserDb->AddRecord(ref, AsRecord(u)));
    }
    CloseUserDatabase();
    test::ResetDoorState();
  }
  static TUserRec User(std::string_view name, std::int32_t id, std::string_view from = "Here") {
    TUserRec u;
    u.UserName = name;
    u.UserID = id;
    u.From = from;
    u.SecLevel = "NEWUSER";
    return u;
  }
  int Login(std::vector<std::string> args) {
    SetProgramArguments(std::move(args));
    return ExitCodeOf([] { InitQuorvelDoor(nullptr, ""); });
  }
  // The rows of the console that hold text, without trailing blanks.
  std::vector<std::string> ScreenLines() {
    std::vector<std::string> rows;
    for (int r = 1; r <= console.ScreenRows(); ++r) {
      if (!console.RowTextTrimmed(r).empty()) rows.push_back(console.RowTextTrimmed(r));
    }
    return rows;
  }
};

TEST_F(LoginTest, TheNameIsLookedUpThenRefused) {
  AddUsers({User("JOHN SMITH", 7), User("SYSOP GUY", 1)});
  struct Case {
    std::vector<std::string> args;
    std::string report;
  };
  const Case cases[] = {
      {{"john", "smith"}, kRefusal},
      {{"/x", "John", "-y", "Smith"}, kRefusal},
      {{"SyS0p"}, "Could not find \"SYS0P\" in user database"},
      {{"sysop"}, kRefusal},
      {{"abcdefghij", "klmnopqrst", "uvwxyz123"},
       "Could not find \"ABCDEFGHIJ KLMNOPQRST UVW\" in user database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    test::ResetDoorState();
    EXPECT_EQ(Login(c.args), 1);
    EXPECT_EQ(LastReport(), c.report);
  }
}

TEST_F(LoginTest, UserOnANodeIsRefused) {
  AddUsers({User("JOHN SMITH", 7)});
  // Node 5 shows the user logged in; node 4 shows the name but no login.
  Visit().MqConfig = config;
  OpenNodeInfoFile();
  for (int node : {4, 5}) {
    TNodeInfo info;
    ReadNodeInfo(static_cast<std::uint8_t>(node), info, false);
    info.CallersName = "John Smith";
    info.NodeStatus = node == 5 ? nsLoggedIn : nsUp;
    WriteFile(Data().NodeInfo.NodeInfoFile, node + 1, info);
  }
  ReadMInfo(false);
  bsSetBit(Visit().MInfo.ActiveNodes, 4);
  bsSetBit(Visit().MInfo.ActiveNodes, 5);
  WriteMInfo();
  test::ResetDoorState();

  EXPECT_EQ(Login({"john", "smith"}), 1);
  ASSERT_FALSE(reporter.reports.empty());
  EXPECT_EQ(reporter.reports.back().kind, "haltnode");
  EXPECT_EQ(LastReport(), "Access denied, you are already logged in on node 5|");
}

TEST_F(LoginTest, PasswordEntry) {
  TUserRec john = User("JOHN SMITH", 7);
  john.Password = "SECRET";
  AddUsers({john});
  config.ConsoleSec = csPassword;
  WriteConfig();
  const platform::KeyWord bs = platform::kKeyBackspace;
  const platform::KeyWord enter = platform::kKeyEnter;

  // Backspace on an empty entry writes nothing; the entry is upper-cased.
  console.PushKeys({bs, bs});
  console.PushText("secret");
  console.PushKey(enter);
  EXPECT_EQ(Login({"john", "smith"}), 1);
  EXPECT_EQ(LastReport(), kRefusal);
  EXPECT_EQ(ScreenLines().back(), "Password: ******");

  // Three wrong entries; a long one is cut at 15 characters while typing.
  test::ResetDoorState();
  console.ClrScr();
  console.PushText("abcdefghijklmnopqrs");
  console.PushKey(enter);
  console.PushText("wrong");
  console.PushKey(enter);
  console.PushText("secre");
  console.PushKey(enter);
  EXPECT_EQ(Login({"john", "smith"}), 1);
  EXPECT_EQ(LastReport(), "Incorrect password entered");
  const std::vector<std::string> expected = {
      "Password: " + std::string(15, '*'),
      "Incorrect password, try again...",
      "Password: *****",
      "Incorrect password, try again...",
      "Password: *****",
  };
  std::vector<std::string> lines = ScreenLines();
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()), expected);
}

TEST_F(LoginTest, NoPasswordAskedWithoutConsoleSecurity) {
  AddUsers({User("JOHN SMITH", 7)});
  console.PushText("unused\r");
  EXPECT_EQ(Login({"john", "smith"}), 1);
  EXPECT_EQ(LastReport(), kRefusal);
  EXPECT_EQ(console.KeysLeft(), 7u);
}

TEST_F(LoginTest, SharedNameListsTheUsers) {
  AddUsers({User("JANE DOE", 11, "Boston"), User("JANE DOE", 12, "Denver"), User("JOHN SMITH", 7)});
  console.PushText("2\r");
  EXPECT_EQ(Login({"jane", "doe"}), 1);
  EXPECT_EQ(LastReport(), kRefusal);
  EXPECT_EQ(+Visit().User.UserID, 12);
  const std::vector<std::string> lines = ScreenLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Users matching login name:");
  EXPECT_EQ(lines[1], "     Name                        User ID     From");
  EXPECT_EQ(lines[2], "[ 1] " + platform::Pad("JANE DOE", 28) + platform::Pad("11", 10) + "  Boston");
  EXPECT_EQ(lines[3], "[ 2] " + platform::Pad("JANE DOE", 28) + platform::Pad("12", 10) + "  Denver");
  EXPECT_EQ(lines[4], "Select: 2");
}

TEST_F(LoginTest, NoChoiceFromTheListIsNotFound) {
  AddUsers({User("JANE DOE", 11), User("JANE DOE", 12)});
  for (const char* answer : {"0\r", "3\r", "two\r", "\r"}) {
    SCOPED_TRACE(answer);
    test::ResetDoorState();
    console.PushText(answer);
    EXPECT_EQ(Login({"jane", "doe"}), 1);
    EXPECT_EQ(LastReport(), "Could not find \"JANE DOE\" in user database");
  }
}

// 25 users of one name: the first page (22 rows on the local screen less
// the heading and the three rows the page keeps free) lists 19 of them; an
// empty answer shows the next page, where 3 is the 22nd.
TEST_F(LoginTest, LongListIsPaged) {
  std::vector<TUserRec> users;
  for (int id = 101; id <= 125; ++id) users.push_back(User("JANE DOE", id));
  AddUsers(users);
  console.PushText("\r3\r");
  EXPECT_EQ(Login({"jane", "doe"}), 1);
  EXPECT_EQ(LastReport(), kRefusal);
  EXPECT_EQ(+Visit().User.UserID, 122);
}

}  // namespace
}  // namespace qv
