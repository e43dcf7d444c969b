/*
 * Builds a database plan from the demo nodelist and cost table, then checks the header record, the
 * key lists and the costs stored in the entry records. The fixture reads and parses the text,
 * parses the costs and plans the database anew for each test. Key entries lead to records through
 * one-based references, which Rec resolves. The text and the parsed entries are kept beside the
 * plan, because the tests compare records with both.
 */
#include "nodelist/nodelist_db_plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "nodelist/nodelist_cost.h"
#include "nodelist/nodelist_text.h"

namespace qv {
namespace {

// Binary mode keeps every byte, so offsets into the string match offsets in the file. A file that
// can't be opened fails the test but still returns an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DemoPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    text_ = ReadFile(std::string(QV_SOURCE_DIR) + "/demo/NODELIST.001");
    nl_ = ReadNodeListText(text_);
    std::vector<CostTableError> errors;
    auto cost = CostTable::Parse(ReadFile(std::string(QV_SOURCE_DIR) + "/demo/COST.CFG"), errors);
    // Must be fatal: the next line dereferences cost.
    ASSERT_TRUE(cost);
    plan_ = PlanNodeListDb(nl_, *cost, "NODELIST.001", nl_.Crc.Computed);
  }
  // Reference 1 is Records[0], the header, and 2 is the first entry record. A reference of 0 wraps
  // to a huge index, which at() rejects by throwing.
  const NodeListType& Rec(std::int32_t ref) const {
    return plan_.Records.at(static_cast<std::size_t>(ref - 1));
  }

  std::string text_;
  NodeListText nl_;
  NodeListDbPlan plan_;
};

TEST_F(DemoPlan, HeaderRecordBytes) {
  // 21 bytes: 4 of status, a length byte, 12 characters of name, then two pairs.
  unsigned char bytes[21];
  std::memcpy(bytes, &plan_.Records[0], sizeof bytes);
  EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0);  // Status: live
  EXPECT_EQ(bytes[4], 12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 5), 12), "NODELIST.001");
  // Low byte first: 10384 is 0x2890, stored as 0x90, 0x28.
  EXPECT_EQ(bytes[17] | (bytes[18] << 8), 10384);
  EXPECT_EQ(bytes[19] | bytes[20], 0);
}

TEST_F(DemoPlan, EveryEntryRecordHasItsKeysAndOffset) {
  ASSERT_EQ(plan_.Records.size(), nl_.Entries.size() + 1);
  const auto& key1 = plan_.Keys[nodelist::ZoneNetNodeKey - 1];
  ASSERT_EQ(key1.size(), nl_.Entries.size());
  for (std::size_t i = 1; i < key1.size(); ++i) ASSERT_LT(key1[i - 1].Key, key1[i].Key);  // unique, ascending
  for (const auto& k : key1) {
    const NodeListEntryLayout& e = Rec(k.Ref).Entry;
    EXPECT_EQ(k.Key, BuildZoneNetNodeKey(e.Zone, e.Net, e.Node));
    EXPECT_EQ(+e.Point, 0);
    // Fatal because a negative offset would become a huge index in the next check.
    ASSERT_GE(+e.NodeOffset, 0);
    EXPECT_TRUE(e.NodeOffset == 0 || text_[static_cast<std::size_t>(e.NodeOffset) - 1] == '\n');
  }

  std::vector<std::uint16_t> zones;
  for (const auto& k : plan_.Keys[nodelist::ZoneKey - 1]) {
    EXPECT_EQ(Rec(k.Ref).Entry.NodeMode, ntZone);
    EXPECT_EQ(+Rec(k.Ref).Entry.Net, 0);
    zones.push_back(std::uint16_t{Rec(k.Ref).Entry.Zone});
  }
  EXPECT_EQ(zones, (std::vector<std::uint16_t>{1, 2, 3}));

  std::vector<std::string> nets;
  for (const auto& k : plan_.Keys[nodelist::ZoneNetKey - 1]) {
    const auto& e = Rec(k.Ref).Entry;
    EXPECT_EQ(+e.Node, 0);
    EXPECT_EQ(k.Key, BuildZoneNetKey(e.Zone, e.Net));
    nets.push_back(std::to_string(e.Zone) + ":" + std::to_string(e.Net) +
                   (e.NodeMode == ntRegion ? "R" : ""));
  }
  // Numeric order, since as text 1:100 would precede 1:11. Zone entries, with net 0, are absent.
  EXPECT_EQ(nets, (std::vector<std::string>{"1:1", "1:11R", "1:100", "1:200", "2:2", "2:24R", "2:234",
                                            "2:235", "3:3", "3:50"}));
}

TEST_F(DemoPlan, SysopKeyHoldsNodesByNameWithDuplicatesInRecordOrder) {
  const auto& key2 = plan_.Keys[nodelist::SysopKey - 1];
  std::size_t nodes = 0;
  for (const auto& e : nl_.Entries) nodes += e.Mode == ntNode;
  EXPECT_EQ(key2.size(), nodes);
  std::vector<std::string> smiths;
  // Starts below any one-based reference.
  std::int32_t last_ref = 0;
  for (const auto& k : key2) {
    EXPECT_EQ(Rec(k.Ref).Entry.NodeMode, ntNode);
    const std::string name = Unpack6BitKeyUC(k.Key);
    // The trailing blank keeps longer surnames, such as SMITHSON, from matching.
    if (name.rfind("JOHN SMITH ", 0) == 0) {
      EXPECT_GT(k.Ref, last_ref);
      last_ref = k.Ref;
      const auto& e = Rec(k.Ref).Entry;
      smiths.push_back(std::to_string(e.Zone) + ":" + std::to_string(e.Net) + "/" + std::to_string(e.Node));
    }
  }
  // The typed name "JOHN SMITH" packs to the key of the underscored text name.
  EXPECT_EQ(smiths, (std::vector<std::string>{"1:11/5", "1:100/2", "2:234/6"}));
  EXPECT_EQ(SysopKeyOf("John_Smith"), BuildSysopKey("JOHN SMITH"));
}

TEST_F(DemoPlan, CostsComeFromTheTable) {
  std::map<std::string, std::int16_t> cost;
  // Index 0 is the header, which has no entry to price.
  for (std::size_t i = 1; i < plan_.Records.size(); ++i) {
    const auto& e = plan_.Records[i].Entry;
    cost[std::to_string(e.Zone) + ":" + std::to_string(e.Net) + "/" + std::to_string(e.Node)] = e.Cost;
  }
  EXPECT_EQ(cost["1:0/0"], 50);
  EXPECT_EQ(cost["1:100/2"], 0);
  EXPECT_EQ(cost["1:100/3"], 25);
  EXPECT_EQ(cost["2:234/5"], 75);
  EXPECT_EQ(cost["2:234/6"], 500);
  EXPECT_EQ(cost["2:235/1"], 100);
  EXPECT_EQ(cost["3:50/1"], 300);
}

}  // namespace
}  // namespace qv
