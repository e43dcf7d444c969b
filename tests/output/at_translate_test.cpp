// AtTranslate: whole texts made plain for the activity log, and the node
// status lines of @NODEn@.
#include "output/at_translate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "output/node_status.h"
#include "output/output_state.h"
#include "platform/memory_file_system.h"
#include "data/nodeinfo.h"
#include "records/visit_state.h"
#include "data/data_state.h"

namespace qv {
namespace {

// Checks how AtTranslate replaces @-codes in a text and how NodeStatus words a node's record.
// Variable names are expanded through the GetAtCodeProc hook, which the base fixture fills with
// fixed answers, so no visit data is needed for them. The derived fixture adds a node information
// file in memory, which must be written and its path configured before OpenNodeInfoFile is called.
#define ESC "\x1b"

class AtTranslateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Out().Reset();
    // The numbers are positions in the variable name table: 59 is USER, 39 NODE and 72 ID. The
    // hook captures this fixture, so TearDown resets Out() before the fixture goes away.
    Out().Hooks.GetAtCodeProc = [this](std::uint16_t n, bool do_stuff) -> std::string {
      side_effects += do_stuff;
      if (n == 59) return "Joe Caller";
      if (n == 39) return "3";
      if (n == 72) return "PKT";
      return "";
    };
  }
  void TearDown() override { Out().Reset(); }
  int side_effects = 0;
};

TEST_F(AtTranslateTest, PlainTextForTheLog) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The @ID@ row shows the order of the tests: looked up as a name it would give "PKT", but the
  // pair is removed as a colour code first.
  const std::vector<Case> cases = {
      {"@0E@Logged on @USER@", "Logged on Joe Caller"},
      {"@0e@lower @G0@bad", "lower bad"},  // any pair is a colour code here
      {"@ID@ and @XX@", " and "},          // two-letter names too
      {"@NOSUCH@ stays", "@NOSUCH@ stays"},
      {"mail@host @ x", "mail@host @ x"},
      {"@123456789@", "@123456789@"},  // name too long: literal
      {"@12345678@", "@12345678@"},
      {"@USER@@NODE@", "Joe Caller3"},
      {"@@USER@", "@Joe Caller"},
      {"@USER", "@USER"},
  };
  for (const Case& c : cases) EXPECT_EQ(AtTranslate(c.in, false, true), c.out) << c.in;
  EXPECT_EQ(side_effects, 0);  // never with side effects
}

TEST_F(AtTranslateTest, ColoursKeptOrTranslated) {
  EXPECT_EQ(AtTranslate("@0E@Hi @USER@", true, true), "@0E@Hi Joe Caller");
  // a two-character number is consumed whole, so its closing "@" opens nothing
  EXPECT_EQ(AtTranslate("@07@USER@", true, true), "@07@USER@");
  // The second @0F@ adds nothing because that colour is already set, while going from bright 0F to
  // 07 needs a full reset.
  EXPECT_EQ(AtTranslate("@0E@a@0F@b@0F@c@07@d", false, false),
            ESC "[0;1;40;33ma" ESC "[37mbc" ESC "[0;40;37md");
}

TEST_F(AtTranslateTest, At255Characters) {
  const std::string text = std::string(254, 'a') + "@";
  EXPECT_EQ(AtTranslate(text, false, true), text);
  // The expansion would make 259 characters; the result is cut at 255, which leaves six of the
  // name.
  EXPECT_EQ(AtTranslate(std::string(249, 'a') + "@USER@", false, true), std::string(249, 'a') + "Joe Ca");
  // Here the input itself has 256 characters and loses its closing "@" before translation, so no
  // variable is left to expand.
  EXPECT_EQ(AtTranslate(std::string(250, 'a') + "@USER@", false, true), std::string(250, 'a') + "@USER");
  EXPECT_EQ(AtTranslate(std::string(300, 'b'), false, true).size(), 255u);
}

class NodeStatusTest : public AtTranslateTest {
 protected:
  void SetUp() override {
    AtTranslateTest::SetUp();
    ResetVisitState();
    Data().NodeInfo.Reset();
    Visit().MqConfig.NodeInfoPath = "C:\\";
    std::vector<std::uint8_t> file(static_cast<std::size_t>(kNodeInfoRecords) * kNodeInfoRecSize);
    const auto put = [&](int node, TNodeStatus status, const char* name, const char* from) {
      TNodeInfo rec{};
      rec.NodeStatus = status;
      rec.CallersName = name;
      rec.From = from;
      // Node n sits in record n + 1, so node 1 starts two record sizes into the file. Records not
      // put stay zero.
      std::memcpy(file.data() + (node + 1) * kNodeInfoRecSize, &rec, sizeof rec);
    };
    put(1, nsLoggedIn, "Ann Other", "Oslo");
    put(2, nsSigningOn, "", "");
    put(3, nsUp, "", "");
    put(4, nsRepair, "", "");
    ASSERT_EQ(fs.WriteAll("C:\\NODEINFO.DAT", file), 0);
    OpenNodeInfoFile();
  }
  void TearDown() override {
    Data().NodeInfo.Reset();
    ResetVisitState();
    AtTranslateTest::TearDown();
  }
  platform::MemoryFileSystem fs;
  platform::ScopedFs scoped{fs};
};

TEST_F(NodeStatusTest, StatusLines) {
  // Node 0 was never put, so this is the text for a record with status zero.
  EXPECT_EQ(NodeStatus(0), "Not available.");
  EXPECT_EQ(NodeStatus(1), "Ann Other from Oslo");
  EXPECT_EQ(NodeStatus(2), "");
  EXPECT_EQ(NodeStatus(3), "Waiting for calls.");
  EXPECT_EQ(NodeStatus(4), "");
  EXPECT_EQ(NodeStatus(251), "");  // not in the file
  EXPECT_EQ(NodeStatus(259), "");  // would be node 3 cut to a byte
}

TEST_F(NodeStatusTest, NodeCodesInTheSecondPass) {
  EXPECT_EQ(AtTranslate("Node 3: @NODE3@", false, true), "Node 3: Waiting for calls.");
  EXPECT_EQ(AtTranslate("@NODE1@|@NODE2@|", false, true), "Ann Other from Oslo||");
  // The first pass turns @NODE@ into 3, and the second expands the numbered code; the "x" after
  // the digit keeps the opening code literal.
  EXPECT_EQ(AtTranslate("@NODE3x@NODE@NOD@NODE3@", false, true), "@NODE3x3NODWaiting for calls.");
  // A number beyond the file still counts as a node code and vanishes, unlike an unknown name,
  // which stays.
  EXPECT_EQ(AtTranslate("@NODE99999999@", false, true), "");
}

TEST(NodeStatusClosed, NoFileNoText) {
  Data().NodeInfo.Reset();
  EXPECT_EQ(NodeStatus(3), "");
}

}  // namespace
}  // namespace qv
