/*
 * Checks the flag helpers that work on four separate words of the visit state, and the bit-set
 * helpers that work on arrays of bytes. The flag tests write the words directly and read them
 * through the helpers, or the other way round, so a helper tied to the wrong word shows up. The
 * bit-set tests also look at the raw bytes, because the place of each element within them is part
 * of what is checked.
 */
#include "records/flags.h"

#include <gtest/gtest.h>

#include <array>

#include "records/qvtype.h"
#include "records/visit_state.h"

namespace qv {
namespace {

// The visit state outlives a single test, so it is reset on both sides: flags left by one test
// would otherwise change the result of the next.
class FlagsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetVisitState(); }
  void TearDown() override { ResetVisitState(); }
};

// Record fields are packed: tests compare copies (+field), never references.
TEST_F(FlagsTest, FlagSetNeedsEveryBitOfTheMask) {
  struct Case {
    std::int32_t word, mask;
    bool set;
  } const cases[] = {
      {gfLoginSysop, gfLoginSysop | gfOnLocally, false},  // only one of two
      {gfLoginSysop | gfOnLocally, gfLoginSysop | gfOnLocally, true},
      {gfLoginSysop | gfOnLocally | gfPhoneRang, gfOnLocally, true},
      {0, 0, true},  // the empty mask is always set
      {gfCodeDoorRun, gfTimeWarning, false},
  };
  for (const Case& c : cases) {
    // The four words get the same value, so one table serves the four query functions.
    Visit().GlobalFlags = c.word;
    Visit().NInfo.nFlags = c.word;
    Visit().MqConfig.MqFlags = c.word;
    Visit().User.UFlags = c.word;
    EXPECT_EQ(gfFlagSet(c.mask), c.set) << c.word << " " << c.mask;
    EXPECT_EQ(niFlagSet(c.mask), c.set);
    EXPECT_EQ(mqFlagSet(c.mask), c.set);
    EXPECT_EQ(uFlagSet(c.mask), c.set);
  }
}

TEST_F(FlagsTest, OnClearAndToggleActOnTheirOwnWord) {
  gfFlagOn(gfTimeWarning | gfIdleDrawn);
  EXPECT_EQ(Visit().GlobalFlags, gfTimeWarning | gfIdleDrawn);
  gfClearFlag(gfFastLogin);  // clear already: nothing changes
  EXPECT_EQ(Visit().GlobalFlags, gfTimeWarning | gfIdleDrawn);
  gfClearFlag(gfTimeWarning);
  EXPECT_EQ(Visit().GlobalFlags, gfIdleDrawn);

  niFlagOn(niCapture);
  niToggleFlag(niCapture | niLptr);
  // The toggle flips each bit of the mask on its own: niCapture was on and goes off, niLptr was
  // off and comes on.
  EXPECT_EQ(+Visit().NInfo.nFlags, niLptr);
  niToggleFlag(niCapture | niLptr);
  niToggleFlag(niCapture | niLptr);  // twice restores the word
  EXPECT_EQ(+Visit().NInfo.nFlags, niLptr);
  niClearFlag(niLptr);
  EXPECT_EQ(+Visit().NInfo.nFlags, 0);

  Visit().MqConfig.MqFlags = mqAutoId | mqEncryptPasswords;
  mqClearFlag(mqAutoId);
  EXPECT_EQ(+Visit().MqConfig.MqFlags, mqEncryptPasswords);
  // None of it leaked into another word.
  EXPECT_EQ(Visit().GlobalFlags, gfIdleDrawn);
  // The user's word was not touched in this test, so it must still be at its reset value.
  EXPECT_EQ(+Visit().User.UFlags, 0);
}

TEST_F(FlagsTest, BitSetElementsCountBitsWithinBytes) {
  std::array<std::uint8_t, 32> set{};
  bsSetBit(set, 9);
  EXPECT_EQ(set[1], 0x02);  // element 9: bit 1 of byte 1
  EXPECT_TRUE(bsBitIsSet(set, 9));
  // Element 8 is bit 0 of the same byte, and element 1 is the same bit of byte 0. Both must be
  // clear, which rules out a mix-up of byte and bit index.
  EXPECT_FALSE(bsBitIsSet(set, 8));
  EXPECT_FALSE(bsBitIsSet(set, 1));
  bsSetBit(set, 0);
  bsSetBit(set, 255);
  EXPECT_EQ(set[0], 0x01);
  // Element 255 is the last of a 32-byte set: bit 7 of byte 31.
  EXPECT_EQ(set[31], 0x80);
  bsClearBit(set, 9);
  EXPECT_EQ(set[1], 0);
  EXPECT_TRUE(bsBitIsSet(set, 255));
}

TEST_F(FlagsTest, BitSetIgnoresElementsOutsideTheArray) {
  std::array<std::uint8_t, 4> guard{};  // bytes 0-1 are the set, 2-3 must stay untouched
  // Two bytes hold elements 0 to 15. Elements 16 and 17 would be the two lowest bits of guard byte
  // 2.
  const std::span<std::uint8_t> set(guard.data(), 2);
  for (int e : {-1, 16, 17, 1000}) {
    bsSetBit(set, e);
    EXPECT_FALSE(bsBitIsSet(set, e)) << e;
  }
  EXPECT_EQ(guard, (std::array<std::uint8_t, 4>{}));
  // Clearing a bit outside the set would not show on zero bytes, so the guard is filled with ones
  // first.
  guard.fill(0xFF);
  bsClearBit(set, 16);
  EXPECT_EQ(guard[2], 0xFF);
}

TEST_F(FlagsTest, ActiveNodesOfTheMasterRecordIsABitSet) {
  bsSetBit(Visit().MInfo.ActiveNodes, 3);
  EXPECT_EQ(Visit().MInfo.ActiveNodes[0], 1 << 3);
  EXPECT_TRUE(bsBitIsSet(Visit().MInfo.ActiveNodes, 3));
}

}  // namespace
}  // namespace qv
