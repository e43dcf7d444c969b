// The main flow with the real start-up and shutdown, over an installation in
// memory: a message leaves the door addressed only when its charge has
// reached USERREC.BIN, and nothing an earlier run left behind in the node
// directory stops the hand-back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "door/fennick.h"
#include "door/wiring.h"
#include "testsupport/visit_install.h"

namespace qv {
namespace {

class FennickHandBack : public test::VisitTest {
 protected:
  void SetUp() override {
    VisitTest::SetUp();
    WireProgram();
    header_.resize(sizeof(TMsgHeader));
    for (std::size_t i = 0; i < header_.size(); ++i) header_[i] = static_cast<std::uint8_t>(i * 13 + 1);
    ASSERT_EQ(fs.WriteAll(MsgHdrName(), header_), 0);
  }

  static std::string NodeFile(const char* name) { return std::string(kNodeDir) + name; }
  static std::string MsgHdrName() { return NodeFile("REZIVEZO.DAT"); }

  // The whole flow: the caller picks 2:234/5, which costs 1.00.
  int Run() {
    DoorCollaborators door = RealDoorCollaborators();
    door.GetNodeAddress = [](NodeAddressType& n, NodeAddressType& m, std::int16_t& cost) {
      n = {2, 234, 5, 0};
      m = {};
      cost = 100;
      return true;
    };
    door.Write = [](std::string_view) {};
    door.SendAndWait = [](std::string_view) {};
    DoorState state;
    return ExitCodeOf([&] { RunFennick(door, state); });
  }

  std::int32_t BalanceHandedBack() {
    const std::vector<std::uint8_t> rec = Bytes(NodeFile("USERREC.BIN"));
    EXPECT_EQ(rec.size(), sizeof(TUserRec));
    TUserRec u;
    std::memcpy(&u, rec.data(), sizeof u);
    return u.NetMailBalance;
  }
  bool Addressed() {
    const std::vector<std::uint8_t> now = Bytes(MsgHdrName());
    const std::uint8_t to[8] = {2, 0, 234, 0, 5, 0, 0, 0};
    return now.size() == sizeof(TMsgHeader) && std::memcmp(now.data() + 282, to, 8) == 0;
  }

  std::vector<std::uint8_t> header_;
};

TEST_F(FennickHandBack, LeftoverTemporaryFilesDoNotStopTheHandBack) {
  for (const char* leftover : {"USERREC.$$$", "SYSINFO.$$$"}) {
    SCOPED_TRACE(leftover);
    ASSERT_EQ(fs.WriteAll(NodeFile(leftover), "left by an earlier run"), 0);
    ASSERT_EQ(fs.SetReadOnly(NodeFile(leftover), true), 0);
  }
  ASSERT_EQ(Run(), -1) << LastReport();
  EXPECT_TRUE(Addressed());
  EXPECT_EQ(BalanceHandedBack(), 400);
  EXPECT_EQ(fs.ReadText(NodeFile("USERREC.$$$")), "left by an earlier run");
}

// When the charge cannot be handed back, the message is cancelled before
// the error ends the run, and the error names the file that failed.
TEST_F(FennickHandBack, AChargeThatCannotBeHandedBackCancelsTheMessage) {
  struct Case {
    const char* read_only;
    std::string report;
  };
  const Case cases[] = {
      {"USERREC.BIN", "Writing " + NodeFile("USERREC.BIN")},
      {"SYSINFO.DAT", "erasing SYSINFO.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read_only);
    ASSERT_EQ(fs.SetReadOnly(NodeFile(c.read_only), true), 0);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(LastReport(), c.report);
    EXPECT_FALSE(fs.Exists(MsgHdrName()));
    EXPECT_EQ(BalanceHandedBack(), 500);  // the old record, uncharged
    EXPECT_EQ(fs.List(kNodeDir), (std::vector<std::string>{"PROFILE.DAT", "SYSINFO.DAT", "USERREC.BIN"}));
    ASSERT_EQ(fs.SetReadOnly(NodeFile(c.read_only), false), 0);
    test::ResetDoorState();
    WireProgram();
    ASSERT_EQ(fs.ChangeDir(kHome), 0);
    ASSERT_EQ(fs.WriteAll(MsgHdrName(), header_), 0);
  }
}

}  // namespace
}  // namespace qv
