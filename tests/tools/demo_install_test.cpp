// qvtool demo: the installation's caller pages and uses hot keys (unless
// asked otherwise), its configuration locks as several nodes sharing the data
// must, and node 1 is logged in for the caller as the BBS does when a visit
// starts, every other node down.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "platform/dates.h"
#include "qvtool.h"
#include "records/qvtype.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace qv::tool {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

template <class R>
R RecordOf(const Bytes& file, std::size_t index = 0) {
  R r;
  EXPECT_GE(file.size(), (index + 1) * sizeof r);
  std::memcpy(&r, file.data() + index * sizeof r, sizeof r);
  return r;
}

std::int64_t Seconds(const DateTimeRec& t) { return std::int64_t(t.D) * 86400 + t.T; }

class DemoInstallTest : public ::testing::Test {
 protected:
  int Demo(Args extra = {}) {
    Args args{home.string(), "--source", std::string(QV_SOURCE_DIR) + "/demo"};
    args.insert(args.end(), extra.begin(), extra.end());
    ::testing::internal::CaptureStdout();
    const int rc = RunDemo(args);
    ::testing::internal::GetCapturedStdout();
    return rc;
  }
  test::ScopedEnv drives{"QVDRIVES", std::nullopt};  // the demo sets its own
  test::TempDir dir;
  fs::path home = dir.path() / "bbs";
};

TEST_F(DemoInstallTest, CallerPagesWithHotKeysAndNodeOneIsLoggedIn) {
  const std::int64_t before = Seconds({platform::Today(), platform::CurrentTime()});
  ASSERT_EQ(Demo(), 0);
  const std::int64_t after = Seconds({platform::Today(), platform::CurrentTime()});

  const TZaveVadiRec config = RecordOf<TZaveVadiRec>(test::ReadBytes(home / "ZAVEVADI.DAT"));
  EXPECT_EQ(config.Network, MsNet);
  const TUserRec caller = RecordOf<TUserRec>(test::ReadBytes(home / "QVWORK" / "NODE1" / "USERREC.BIN"));
  EXPECT_EQ(caller.LinesPerPage, 24);
  EXPECT_TRUE(caller.UFlags & ufHotKey);

  const Bytes info = test::ReadBytes(home / "NODEINFO.DAT");
  ASSERT_EQ(info.size(), 60732u);
  const TMasterInfo master = RecordOf<TMasterInfo>(info, 0);
  EXPECT_EQ(master.ActiveNodes[0], 1 << 1);
  for (std::size_t i = 1; i < sizeof master.ActiveNodes; ++i) EXPECT_EQ(master.ActiveNodes[i], 0) << i;
  EXPECT_EQ(+master.TotalUsers, 4);
  const TNodeInfo node1 = RecordOf<TNodeInfo>(info, 2);
  EXPECT_EQ(node1.NodeStatus, nsLoggedIn);
  EXPECT_EQ(node1.CallersName, "Demo Caller");
  EXPECT_EQ(node1.Security, caller.SecLevel.view());
  EXPECT_EQ(+node1.nFlags & (niOnLocally | niKybd), niOnLocally | niKybd);
  EXPECT_GE(Seconds(node1.TimeCalled), before);
  EXPECT_LE(Seconds(node1.TimeCalled), after);
  EXPECT_EQ(Seconds(node1.TimeOff) - Seconds(node1.TimeCalled), 45 * 60);
  // Every other node: down, nobody on it, as the door creates the file.
  for (std::size_t n = 0; n <= 250; ++n) {
    if (n == 1) continue;
    const TNodeInfo rec = RecordOf<TNodeInfo>(info, n + 1);
    ASSERT_EQ(rec.NodeStatus, nsDown) << n;
    ASSERT_EQ(rec.PrevCaller, "Initialized") << n;
    ASSERT_EQ(rec.CallersName, "") << n;
  }
  EXPECT_TRUE(fs::exists(home / "NMAIL.BBS")) << "the help a launcher copies into its nodes";
}

TEST_F(DemoInstallTest, CallerWithoutHotKeysOrPaging) {
  ASSERT_EQ(Demo({"--no-hot-keys", "--page-length", "0", "--credit", "25"}), 0);
  const TUserRec caller = RecordOf<TUserRec>(test::ReadBytes(home / "QVWORK" / "NODE1" / "USERREC.BIN"));
  EXPECT_EQ(caller.LinesPerPage, 0);
  EXPECT_FALSE(caller.UFlags & ufHotKey);
  EXPECT_EQ(+caller.NetMailBalance, 25);
  EXPECT_EQ(Demo({"--page-length", "300"}), 2);  // not a byte
}

}  // namespace
}  // namespace qv::tool
