/*
 * Checks how the text of a cost table becomes a cost for one address. Parse reads the whole text
 * and either returns a table or returns nothing and fills the caller's error list. CostOf then
 * picks one rule by address and phone text, the most specific first, and falls back to the
 * default. Amounts are whole hundredths that must fit a signed 16-bit number.
 */
#include "nodelist/nodelist_cost.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace qv {
namespace {

// The rules are written out of precedence order, with mixed case and both line endings, so that
// neither position nor spelling decides.
TEST(CostTable, MostSpecificRuleWins) {
  std::vector<CostTableError> errors;
  const auto t = CostTable::Parse(
      "; comment\n"
      "# another comment\n"
      "\n"
      "DEFAULT 100\r\n"
      "node 2:234/5 1   ; a trailing comment\n"
      "net 2:234 2\n"
      "zone 2 3\n"
      "phone 49- 4\n"
      "phone 49-30- 5\n"
      "Unpublished 6\n"
      "node 2:234/0 7\n",
      errors);
  ASSERT_TRUE(t) << (errors.empty() ? "" : errors[0].Message);
  struct Case {
    std::uint16_t zone, net, node;
    const char* phone;
    std::int16_t cost;
  };
  // 2:234/6 with phone 49-30-1 matches the net rule (2), the zone rule (3) and both phone prefixes
  // (4 and 5); the net rule wins with 2.
  const Case cases[] = {
      {2, 234, 5, "-Unpublished-", 1},  // exact address beats everything
      {2, 234, 0, "49-30-1", 7},        // a net's own record by its exact address
      {2, 234, 6, "49-30-1", 2},        // zone:net beats zone and phone
      {2, 235, 1, "49-30-1", 3},        // zone beats phone
      {1, 100, 1, "49-30-1", 5},        // the longest matching prefix
      {1, 100, 1, "49-40-1", 4},
      {1, 100, 1, "-unpublished-", 6},  // unpublished, in any case
      {1, 100, 1, "1-555", 100},        // default
      {3, 0, 0, "", 100},
  };
  for (const auto& c : cases)
    EXPECT_EQ(t->CostOf(c.zone, c.net, c.node, c.phone), c.cost) << c.zone << ":" << c.net << "/" << c.node;
  EXPECT_EQ(t->DefaultCost(), 100);
  // The default counts as a rule; comments and blank lines do not.
  EXPECT_EQ(t->RuleCount(), 8u);
}

TEST(CostTable, DemoTable) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/demo/COST.CFG", std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  std::vector<CostTableError> errors;
  const auto t = CostTable::Parse(text, errors);
  ASSERT_TRUE(t);
  // A cost of 0 is a real answer and does not fall through to the default.
  EXPECT_EQ(t->CostOf(1, 100, 2, "1-555-100-0002"), 0);
  EXPECT_EQ(t->CostOf(1, 100, 3, "-Unpublished-"), 25);
  EXPECT_EQ(t->CostOf(2, 234, 5, "49-30-555-2345"), 75);
  EXPECT_EQ(t->CostOf(2, 234, 6, "-Unpublished-"), 500);
  EXPECT_EQ(t->CostOf(2, 235, 1, "49-40-555-2351"), 100);
}

// Parsing goes on after a bad line, so one pass reports them all.
TEST(CostTable, ErrorsCarryLineNumbersAndRefuseTheTable) {
  std::vector<CostTableError> errors;
  const auto t = CostTable::Parse(
      "default 10\n"        // 1
      "cheap 2:234/5 1\n"   // 2
      "node 2:234/5\n"      // 3
      "zone 1 -32769\n"     // 4 below a signed 16-bit amount
      "zone 1 32768\n"      // 5
      "zone 1 1.50\n"       // 6
      "node 2:234 1\n"      // 7
      "net 2:234/5 1\n"     // 8
      "zone 70000 1\n"      // 9
      "net 2:1 1\n"         // 10
      "net 2:1 2\n"         // 11 twice
      "default 20\n"        // 12 twice
      "unpublished 1 2\n",  // 13
      errors);
  EXPECT_FALSE(t);
  std::map<std::uint32_t, std::string> got;
  for (const auto& e : errors) got[e.LineNumber] = e.Message;
  const std::map<std::uint32_t, std::string> want = {
      {2, "unknown rule \"cheap\""},
      {3, "\"node\" takes 2 words after it"},
      {4, "amount \"-32769\" is not a whole number of hundredths in -32768..32767"},
      {5, "amount \"32768\" is not a whole number of hundredths in -32768..32767"},
      {6, "amount \"1.50\" is not a whole number of hundredths in -32768..32767"},
      {7, "\"2:234\" is not an address of the form ZONE:NET/NODE"},
      {8, "\"2:234/5\" is not an address of the form ZONE:NET"},
      {9, "\"70000\" is not an address of the form ZONE"},
      {11, "a \"net\" rule for 2:1 is given twice"},
      {12, "a \"default\" rule for it is given twice"},
      {13, "\"unpublished\" takes 1 word after it"},
  };
  EXPECT_EQ(got, want);

  errors.clear();
  EXPECT_FALSE(CostTable::Parse("zone 1 5\n", errors));
  ASSERT_EQ(errors.size(), 1u);
  // Line numbers count from 1; 0 marks a complaint about the table as a whole.
  EXPECT_EQ(errors[0].LineNumber, 0u);
  EXPECT_EQ(errors[0].Message, "the cost table has no \"default\" rule");
}

TEST(CostTable, UniformAndAmounts) {
  EXPECT_EQ(CostTable::Uniform(42).CostOf(1, 2, 3, "-Unpublished-"), 42);
  EXPECT_EQ(ParseCostAmount("0"), 0);
  EXPECT_EQ(ParseCostAmount("32767"), 32767);
  EXPECT_FALSE(ParseCostAmount(""));
  EXPECT_FALSE(ParseCostAmount("+1"));
  // Refused instead of wrapped: cut to 16 bits, 99999 would turn into -31073.
  EXPECT_FALSE(ParseCostAmount("99999"));
  EXPECT_EQ(ParseCostAmount("-25"), -25);
  // The lowest amount has no positive counterpart in 16 bits, so both sides of this limit are
  // tested.
  EXPECT_EQ(ParseCostAmount("-32768"), -32768);
  EXPECT_FALSE(ParseCostAmount("-32769"));
  EXPECT_FALSE(ParseCostAmount("-"));
}

}  // namespace
}  // namespace qv
