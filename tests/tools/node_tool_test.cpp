// qvtool node: a node's record shown, changed field by field under the
// record lock, and a visit's login and logout, on a home directory of the
// real file system; refusals write nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/file_system.h"
#include "qvtool.h"
#include "records/qvtype.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace qv::tool {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
constexpr std::size_t kRec = 241;

struct ToolRun {
  int rc;
  std::string out, err;
};

ToolRun RunNodeCaptured(const Args& args) {
  std::ostringstream out;
  auto* old = std::cout.rdbuf(out.rdbuf());
  ::testing::internal::CaptureStderr();
  const int rc = RunNode(args);
  std::string err = ::testing::internal::GetCapturedStderr();
  std::cout.rdbuf(old);
  return {rc, out.str(), err};
}

template <class R>
R RecordAt(const Bytes& file, int rec) {
  R r;
  std::memcpy(&r, file.data() + rec * kRec, kRec);
  return r;
}

class NodeToolTest : public ::testing::Test {
 protected:
  ToolRun Node(int node, Args rest) {
    Args args{std::to_string(node), "--home", home.str()};
    args.insert(args.end(), rest.begin(), rest.end());
    return RunNodeCaptured(args);
  }
  Bytes NodeInfo() { return test::ReadBytes(home / "NODEINFO.DAT"); }

  test::ScopedEnv no_map{"QVDRIVES", std::nullopt};
  test::TempDir home;
};

TEST_F(NodeToolTest, ShowSetAndRefusals) {
  // A look never creates the file.
  ToolRun r = Node(3, {"show"});
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("NODEINFO.DAT"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(home / "NODEINFO.DAT"));

  // A change creates it as the door does: the system record, nodes 0 to 250.
  r = Node(3,
           {"set", "NodeStatus=nsUp", "CurStatus=Waiting for a caller", "TimeOff.T=3600", "BaudRate=28800"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const Bytes created = NodeInfo();
  ASSERT_EQ(created.size(), 60732u);
  const TNodeInfo rec = RecordAt<TNodeInfo>(created, 4);
  EXPECT_EQ(rec.NodeStatus, nsUp);
  EXPECT_EQ(rec.CurStatus, "Waiting for a caller");
  EXPECT_EQ(+rec.TimeOff.T, 3600);
  EXPECT_EQ(+rec.BaudRate, 28800);
  EXPECT_EQ(RecordAt<TMasterInfo>(created, 0).VersionId, "4.00");
  // Everything else of the record as the fresh one it was (node 2's).
  TNodeInfo fresh = RecordAt<TNodeInfo>(created, 3);
  fresh.NodeStatus = nsUp;
  fresh.CurStatus = "Waiting for a caller";
  fresh.TimeOff.T = 3600;
  fresh.BaudRate = 28800;
  EXPECT_EQ(std::memcmp(&fresh, &rec, kRec), 0);

  r = Node(3, {"show"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto shown = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(shown["NodeStatus"], "nsUp");
  EXPECT_EQ(shown["TimeOff"], "1900-01-01T01:00:00");
  EXPECT_EQ(shown["CurStatus"], "Waiting for a caller");

  const char* refused[][2] = {
      {"Bogus=1", "no field Bogus"},
      {"NodeStatus=nsSleeping",
       "\"nsSleeping\" of TNodeStatus (valid: nsDown, nsUp, nsSigningOn, nsLoggedIn, nsEventProcessing, "
       "nsRepair, "
       "nsReceiveFax)"},
      {"UserID=abc", "UserID"},
      {"BaudRate=99999999999", "BaudRate"},
      {"CallersName="
       "A name much longer than twenty-five",
       "CallersName"},
      {"TimeOff.X=1", "no field TimeOff.X"},
      {"TimeOff=2027-02-29T10:00:00", "\"2027-02-29T10:00:00\" is not a date and time: YYYY-MM-DDTHH:MM:SS"},
      {"TimeOff.T=25:00:00", "is not a time: HH:MM:SS"},
      {"TimeOff.D=tomorrow", "\"tomorrow\" is not a date: YYYY-MM-DD"},
      {"raw=00", "raw"},
      {"NodeStatus", "FIELD=VALUE"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c[0]);
    // The good change before the bad one is not written either.
    r = Node(3, {"set", "UserID=5", c[0]});
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find(c[1]), std::string::npos) << r.err;
    EXPECT_EQ(NodeInfo(), created);
  }
  // A date and time by its ISO text, whole or by parts; numbers as before.
  struct DateSet {
    std::vector<std::string> set;
    std::uint16_t day;
    std::int32_t seconds;
  } const date_sets[] = {
      {{"TimeOff=2027-01-03T18:30:05"}, 46388, 66605},
      {{"TimeOff.D=2000-02-29", "TimeOff.T=00:00:59"}, 36583, 59},
      {{"TimeOff.D=65535", "TimeOff.T=-1"}, 0xFFFF, -1},
      {{"TimeOff.T=12:00:00"}, 0xFFFF, 43200},  // the day stays as it was
  };
  for (const DateSet& d : date_sets) {
    SCOPED_TRACE(d.set.front());
    Args args{"set"};
    args.insert(args.end(), d.set.begin(), d.set.end());
    r = Node(3, args);
    ASSERT_EQ(r.rc, 0) << r.err;
    const TNodeInfo changed = RecordAt<TNodeInfo>(NodeInfo(), 4);
    EXPECT_EQ(changed.TimeOff.D, d.day);
    EXPECT_EQ(+changed.TimeOff.T, d.seconds);
  }
  ASSERT_EQ(Node(3, {"set", "TimeOff.D=0", "TimeOff.T=3600"}).rc, 0);

  // A refused change let go of the record: the next one goes through.
  ASSERT_EQ(Node(3, {"set", "UserID=5"}).rc, 0);
  EXPECT_EQ(+RecordAt<TNodeInfo>(NodeInfo(), 4).UserID, 5);

  EXPECT_EQ(Node(251, {"show"}).rc, 2);
  EXPECT_EQ(RunNodeCaptured({"x", "show"}).rc, 2);
  EXPECT_EQ(Node(3, {}).rc, 2);
}

TEST_F(NodeToolTest, LoginTakesTheCallerTheBbsHandsOverAndLogoutFreesTheNode) {
  fs::create_directories(home / "QVWORK" / "NODE2");
  TUserRec user{};
  user.UserName = "Demo Caller";
  user.From = "Springfield";
  user.SecLevel = "USER";
  user.UserID = 2;
  test::WriteBytes(
      home / "QVWORK" / "NODE2" / "USERREC.BIN",
      Bytes(reinterpret_cast<unsigned char*>(&user), reinterpret_cast<unsigned char*>(&user + 1)));

  ToolRun r = Node(2, {"login", "--minutes", "45"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("Demo Caller"), std::string::npos) << r.out;
  Bytes file = NodeInfo();
  TNodeInfo rec = RecordAt<TNodeInfo>(file, 3);
  EXPECT_EQ(rec.NodeStatus, nsLoggedIn);
  EXPECT_EQ(rec.CallersName, "Demo Caller");
  EXPECT_EQ(rec.Security, "USER");
  EXPECT_EQ(+rec.nFlags & (niOnLocally | niKybd), niOnLocally | niKybd);
  const std::int64_t left_s =
      (std::int64_t(rec.TimeOff.D) - rec.TimeCalled.D) * 86400 + rec.TimeOff.T - rec.TimeCalled.T;
  EXPECT_EQ(left_s, 45 * 60);
  EXPECT_TRUE(RecordAt<TMasterInfo>(file, 0).ActiveNodes[0] & (1 << 2));

  // A remote caller named on the command line.
  r = Node(2, {"login", "--baud", "33600", "--name", "Guest", "--security", "GUEST"});
  ASSERT_EQ(r.rc, 0) << r.err;
  rec = RecordAt<TNodeInfo>(NodeInfo(), 3);
  EXPECT_EQ(rec.CallersName, "Guest");
  EXPECT_EQ(rec.Security, "GUEST");
  EXPECT_EQ(+rec.BaudRate, 33600);
  EXPECT_EQ(+rec.nFlags & (niOnLocally | niKybd), 0);
  EXPECT_EQ(Node(2, {"login", "--baud", "9600", "--local"}).rc, 2);
  EXPECT_EQ(Node(5, {"login"}).rc, 2) << "no caller known for node 5";

  r = Node(2, {"logout"});
  ASSERT_EQ(r.rc, 0) << r.err;
  file = NodeInfo();
  rec = RecordAt<TNodeInfo>(file, 3);
  EXPECT_EQ(rec.NodeStatus, nsUp);
  EXPECT_EQ(rec.PrevCaller, "Guest");
  EXPECT_EQ(rec.CallersName, "");
  EXPECT_FALSE(RecordAt<TMasterInfo>(file, 0).ActiveNodes[0] & (1 << 2));
}

TEST_F(NodeToolTest, NodeInfoIsWhereTheConfigurationPutsIt) {
  // ZAVEVADI.DAT names D:\DATA\ as NodeInfoPath; QVDRIVES maps D to the home.
  fs::create_directories(home / "data");
  TZaveVadiRec config{};
  config.NodeInfoPath = "D:\\DATA\\";
  config.Network = MsNet;
  test::WriteBytes(home / "ZAVEVADI.DAT", Bytes(reinterpret_cast<unsigned char*>(&config),
                                                reinterpret_cast<unsigned char*>(&config + 1)));
  {
    test::ScopedEnv map{"QVDRIVES", "D=" + home.str()};
    ASSERT_EQ(Node(7, {"login", "--name", "Ann"}).rc, 0);
    EXPECT_TRUE(fs::exists(home / "data" / "NODEINFO.DAT"));
    EXPECT_FALSE(fs::exists(home / "NODEINFO.DAT"));
  }
  // Without the map the path cannot be found, and nothing is written.
  const ToolRun r = Node(7, {"logout"});
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("QVDRIVES"), std::string::npos) << r.err;
}

// Another node holds the record locked: the change waits for it, then goes
// in; the record next to it is not held up.
TEST_F(NodeToolTest, ChangeWaitsForTheRecordLockAnotherNodeHolds) {
  ASSERT_EQ(Node(3, {"set", "UserID=1"}).rc, 0);
  std::unique_ptr<platform::File> other;
  const std::string name = (home / "NODEINFO.DAT").string();
  ASSERT_EQ(platform::RealFs().Open(name, platform::kModeSharedReadWrite, other), 0);
  ASSERT_EQ(other->Lock(4 * kRec, kRec), 0);  // node 3's record

  ASSERT_EQ(Node(4, {"set", "UserID=44"}).rc, 0);  // another record: no wait
  const Bytes before = NodeInfo();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(Node(3, {"set", "UserID=33"}).rc);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(NodeInfo(), before) << "written while another node held the record";
  ASSERT_EQ(other->Unlock(4 * kRec, kRec), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(+RecordAt<TNodeInfo>(NodeInfo(), 4).UserID, 33);
  EXPECT_EQ(+RecordAt<TNodeInfo>(NodeInfo(), 5).UserID, 44);
}

TEST_F(NodeToolTest, PoolCreatesAutonodeAndSetsOneBit) {
  ASSERT_EQ(Node(4, {"pool", "on"}).rc, 0);
  Bytes expected(250, 0);
  expected[3] = 1;
  EXPECT_EQ(test::ReadBytes(home / "AUTONODE.DAT"), expected);
  ASSERT_EQ(Node(4, {"pool", "off"}).rc, 0);
  EXPECT_EQ(test::ReadBytes(home / "AUTONODE.DAT"), Bytes(250, 0));
  EXPECT_EQ(Node(0, {"pool", "on"}).rc, 2);
  EXPECT_EQ(Node(4, {"pool", "maybe"}).rc, 2);
}

}  // namespace
}  // namespace qv::tool
