/*
 * Checks that assigning to a PString changes only the length and the bytes copied, and that
 * reading never trusts a length above the capacity.
 */
#include "platform/pstring.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(PString, AssignKeepsBytesPastTheLengthAndCutsAtN) {
  PString<5> s;
  std::memcpy(s.data, "ABCDE", 5);
  s.len = 5;
  s = "xy";
  EXPECT_EQ(s.str(), "xy");
  EXPECT_EQ(std::string(s.data, 5), "xyCDE");
  s = "1234567";
  EXPECT_EQ(s.str(), "12345");
  // One length byte plus 25 characters, with no padding.
  static_assert(sizeof(PString<25>) == 26);
}

TEST(PString, DamagedLengthIsReadAsTheMaximum) {
  PString<3> s;
  s.len = 200;
  EXPECT_EQ(s.size(), 3u);
}

}  // namespace
}  // namespace qv
