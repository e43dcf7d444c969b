// The nodelist lookups over compiled lists: every address of a text found,
// priced and described from its own line, a text shorter than its database;
// the nodelist directory, GetWord and the origin address. (The opening's
// failures show a prompt to the caller: address_dialogue_test.cpp.)
#include "nodelist/nodelist_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/isam/isam_engine.h"
#include "nodelist/nodelist_dir.h"
#include "platform/strings.h"
#include "testsupport/recording_reporter.h"
#include "records/visit_state.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string Blanked(std::string s) {
  for (char& c : s) {
    if (c == '_') c = ' ';
  }
  return s;
}

class NodeListLookupTest : public ::testing::Test, public test::CompiledNodeList {
 protected:
  void SetUp() override { ResetVisitState(); }
  void TearDown() override { ResetVisitState(); }

  // The record's cost, read straight from the engine.
  std::int16_t RecordCost(NodeListLookup& nl, std::uint16_t z, std::uint16_t n, std::uint16_t d) {
    std::int32_t ref = 0;
    BTFindKey(nl.FidoDB.IFBPtr, nodelist::ZoneNetNodeKey, ref, BuildZoneNetNodeKey(z, n, d));
    EXPECT_TRUE(IsamOK);
    NodeListType r;
    BTGetRec(nl.FidoDB.IFBPtr, ref, AsBuffer(r), false);
    return r.Entry.Cost;
  }
  void ExpectEveryAddressOfTheText() {
    NodeListLookup nl;
    NodeAddressType origin{};
    ASSERT_TRUE(nl.Open(origin));
    const auto entries = test::WalkText(test::ReadWhole(TextPath()));
    ASSERT_GT(entries.size(), 20u);
    for (const auto& e : entries) {
      SCOPED_TRACE(e.line);
      ASSERT_TRUE(nl.VerifyAddress(e.zone, e.net, e.node));
      std::int16_t cost = -999;
      ASSERT_TRUE(nl.GetCost(e.zone, e.net, e.node, cost));
      ASSERT_EQ(cost, RecordCost(nl, e.zone, e.net, e.node));
      const std::string line = Blanked(e.line.substr(0, kNodeLineMax));
      ASSERT_EQ(nl.GetAddress(e.zone, e.net, e.node, gaSearch), line);
      ASSERT_EQ(nl.GetAddress(e.zone, e.net, e.node, gaShort), GetWord(line, 2));
      ASSERT_EQ(nl.GetAddress(e.zone, e.net, e.node, gaLong),
                platform::Pad(GetWord(line, 2), 31) + GetWord(line, 3));
    }
    EXPECT_TRUE(reporter.reports.empty());
  }

  test::RecordingReporter reporter;
};

TEST_F(NodeListLookupTest, DemoListEveryAddressFoundPricedAndDescribed) {
  CompileDemo();
  ExpectEveryAddressOfTheText();

  NodeListLookup nl;
  NodeAddressType origin{};
  ASSERT_TRUE(nl.Open(origin));
  std::int16_t cost = 0;
  // The cost table's rules come through as stored: a node rule, a phone
  // prefix, private systems.
  EXPECT_TRUE(nl.GetCost(1, 100, 2, cost));
  EXPECT_EQ(cost, 0);
  EXPECT_TRUE(nl.GetCost(2, 234, 5, cost));
  EXPECT_EQ(cost, 75);
  EXPECT_TRUE(nl.GetCost(2, 234, 6, cost));
  EXPECT_EQ(cost, 500);
  // A name of 31 or more characters runs straight into the location.
  EXPECT_EQ(nl.GetAddress(1, 100, 6, gaLong), "An Exceptionally Long System Name BBSHarbor City");
  EXPECT_EQ(nl.GetAddress(1, 100, 2, gaLong), "The Quiet Corner               Harbor City");

  // Unknown addresses: no record, no price, no description; Cost untouched.
  cost = 77;
  for (const NodeAddressType a :
       {NodeAddressType{9, 0, 0, 0}, NodeAddressType{1, 100, 99, 0}, NodeAddressType{2, 200, 1, 0}}) {
    EXPECT_FALSE(nl.VerifyAddress(a.Zone, a.Net, a.Node));
    EXPECT_FALSE(nl.GetCost(a.Zone, a.Net, a.Node, cost));
    EXPECT_EQ(nl.GetAddress(a.Zone, a.Net, a.Node, gaShort), "");
  }
  EXPECT_EQ(cost, 77);
  nl.Close();
  EXPECT_TRUE(IsamEngine().OpenFileBlocks.empty());
}

TEST_F(NodeListLookupTest, RealListsEveryAddressFoundPricedAndDescribed) {
  for (const char* name : {"NODELIST.122", "NODELIST.362"}) {
    SCOPED_TRACE(name);
    Compile(test::SharedList(name));
    ExpectEveryAddressOfTheText();
  }
}

TEST_F(NodeListLookupTest, LinePastTheEndOfTheTextStillValidAndPriced) {
  CompileDemo();
  // The text loses its second half after the database was compiled.
  const std::string text = test::ReadWhole(TextPath());
  const std::size_t cut = text.find("Zone,2,");
  ASSERT_NE(cut, std::string::npos);
  fs::resize_file(TextPath(), cut);

  NodeListLookup nl;
  NodeAddressType origin{};
  ASSERT_TRUE(nl.Open(origin));
  std::int16_t cost = 0;
  EXPECT_TRUE(nl.VerifyAddress(2, 234, 5));
  EXPECT_TRUE(nl.GetCost(2, 234, 5, cost));
  EXPECT_EQ(cost, 75);
  EXPECT_EQ(nl.GetAddress(2, 234, 5, gaLong), "");
  EXPECT_EQ(nl.GetAddress(1, 11, 5, gaShort), "Lakeside BBS");  // the first half still reads
}

TEST_F(NodeListLookupTest, NodeListPathFromTheEnvironmentOrTheConfiguration) {
  Visit().MqConfig.NodeInfoPath = "C:\\QV\\NODES\\";
  env.Set("QVNODELIST", "D:\\FIDO");
  EXPECT_EQ(GetNodeListPath(), "D:\\FIDO\\");
  env.Set("QVNODELIST", "D:\\FIDO\\");
  EXPECT_EQ(GetNodeListPath(), "D:\\FIDO\\");
  env.Set("QVNODELIST", "");
  EXPECT_EQ(GetNodeListPath(), "C:\\QV\\NODES\\");
  env.Unset("QVNODELIST");
  EXPECT_EQ(GetNodeListPath(), "C:\\QV\\NODES\\");

  // With and without the backslash, the same nodelist opens.
  CompileDemo();
  for (const std::string& v : {dir.str(), dir.str() + "\\"}) {
    env.Set("QVNODELIST", v);
    NodeListLookup nl;
    NodeAddressType origin{};
    EXPECT_TRUE(nl.Open(origin)) << v;
  }
}

TEST(GetWord, FieldsOfACommaSeparatedLine) {
  const struct {
    const char* line;
    int n;
    const char* want;
  } cases[] = {
      {"a,b,cd", 2, "cd"}, {"a,b,cd", 1, "b"}, {"a,b,cd", 0, "a"}, {"a,b,cd", 3, ""},
      {"x,,y", 1, ""},     {"x,,y", 2, "y"},   {"a,b,", 2, ""},    {"", 0, ""},
      {"", 4, ""},         {",", 1, ""},       {"a", -1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetWord(c.line, c.n), c.want) << c.line << " #" << c.n;
}

TEST_F(NodeListLookupTest, OriginAddressFromQvfaddr) {
  const struct {
    const char* value;
    NodeAddressType want;
  } cases[] = {
      {"234/5", {0, 234, 5, 0}},
      {"2:234/5.1", {2, 234, 5, 1}},
      {"21:1234/12345.12345", {21, 1234, 12345, 12345}},  // longer than 17: parsed whole
      {"12a", {0, 0, 0, 0}},
      {"1:2/70000", {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    env.Set("QVFADDR", c.value);
    NodeAddressType origin{};
    GetOriginAddress(origin);
    EXPECT_EQ(origin, c.want) << c.value;
  }
  env.Unset("QVFADDR");
  NodeAddressType kept{1, 2, 3, 4};
  GetOriginAddress(kept);
  EXPECT_EQ(kept, (NodeAddressType{1, 2, 3, 4}));

  // The open sets it, on top of its current value.
  CompileDemo();
  env.Set("QVFADDR", "5");
  NodeListLookup nl;
  NodeAddressType origin{1, 100, 9, 0};
  ASSERT_TRUE(nl.Open(origin));
  EXPECT_EQ(origin, (NodeAddressType{1, 100, 5, 0}));
}

}  // namespace
}  // namespace qv
