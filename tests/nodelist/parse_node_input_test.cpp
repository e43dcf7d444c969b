#include "nodelist/parse_node_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

NodeAddressType Addr(std::uint16_t z, std::uint16_t n, std::uint16_t f, std::uint16_t p) {
  return {z, n, f, p};
}

std::string Show(const NodeAddressType& a) {
  return std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node) + "." +
         std::to_string(a.Point);
}

TEST(ParseNodeInput, GrammarWithoutVerification) {
  const NodeAddressType start = Addr(1, 100, 7, 3);
  struct Case {
    const char* input;
    std::optional<NodeAddressType> result;  // nullopt: refused, address unchanged
  };
  const std::vector<Case> cases = {
      {"12", Addr(1, 100, 12, 3)},  // a node in the current zone and net; the point stays
      {"2:234/5", Addr(2, 234, 5, 3)},
      {"2:234/5.1", Addr(2, 234, 5, 1)},
      {"234/5", Addr(1, 234, 5, 3)},
      {"234/5.0", Addr(1, 234, 5, 0)},
      {"234/", Addr(1, 234, 7, 3)},  // ends at a separator: node kept
      {"2:234/", Addr(2, 234, 7, 3)},
      {"2:234/5.", Addr(2, 234, 5, 3)},  // point kept
      {"002:0234/05", Addr(2, 234, 5, 3)},
      {"65535:65535/65535.65535", Addr(65535, 65535, 65535, 65535)},
      {"", start},            // nothing given: nothing changed, accepted
      {"5.1", std::nullopt},  // a point needs a net
      {"2:", std::nullopt},   // a zone without a net
      {"2:5", std::nullopt},
      {":5", std::nullopt},
      {"/5", std::nullopt},
      {"2:/5", std::nullopt},
      {"2:234/.5", std::nullopt},  // empty node before the point
      {"2:3:4/5", std::nullopt},
      {"2/3:4", std::nullopt},
      {"2/3/4", std::nullopt},
      {"2:234/5.1.2", std::nullopt},  // a second point
      {"2:234/5 ", std::nullopt},     // blanks and letters are not allowed
      {"2 :234/5", std::nullopt},
      {"1 2", std::nullopt},
      {"A", std::nullopt},
      {"12x", std::nullopt},
      {"-1", std::nullopt},
      {"65536", std::nullopt},  // out of range, not cut to 16 bits
      {"2:65537/1", std::nullopt},
      {"1:2/3.99999", std::nullopt},
  };
  for (const auto& c : cases) {
    NodeAddressType a = start;
    const bool ok = ParseNodeInput(c.input, a, false);
    EXPECT_EQ(ok, c.result.has_value()) << '"' << c.input << '"';
    EXPECT_EQ(Show(a), Show(c.result.value_or(start))) << '"' << c.input << '"';
  }
}

TEST(ParseNodeInput, OriginAddressFromTheEnvironmentForm) {
  NodeAddressType origin{};
  EXPECT_TRUE(ParseNodeInput("234/5", origin, false));
  EXPECT_EQ(Show(origin), "0:234/5.0");
  NodeAddressType untouched{};
  EXPECT_FALSE(ParseNodeInput("2:234/5X", untouched, false));
  EXPECT_EQ(Show(untouched), "0:0/0.0");
}

TEST(ParseNodeInput, VerificationAsksForZoneNetNodeOnlyAndRefusalKeepsTheAddress) {
  std::vector<std::string> asked;
  const VerifyAddressFn known = [&](std::uint16_t z, std::uint16_t n, std::uint16_t f) {
    asked.push_back(Show(Addr(z, n, f, 0)));
    return z == 2 && n == 234 && f == 5;
  };

  NodeAddressType a = Addr(1, 100, 7, 3);
  EXPECT_TRUE(ParseNodeInput("2:234/5.1", a, true, known));
  EXPECT_EQ(Show(a), "2:234/5.1");
  EXPECT_EQ(asked, std::vector<std::string>{"2:234/5.0"});

  EXPECT_FALSE(ParseNodeInput("6", a, true, known));  // not in the database
  EXPECT_EQ(Show(a), "2:234/5.1");

  // A refused form is never looked up.
  asked.clear();
  EXPECT_FALSE(ParseNodeInput("2:5", a, true, known));
  EXPECT_TRUE(asked.empty());

  // A point chosen earlier survives typing a node without one.
  a = Addr(2, 234, 9, 3);
  EXPECT_TRUE(ParseNodeInput("5", a, true, known));
  EXPECT_EQ(Show(a), "2:234/5.3");

  // Verification asked for without a way to verify refuses.
  EXPECT_FALSE(ParseNodeInput("2:234/5", a, true));
}

}  // namespace
}  // namespace qv
