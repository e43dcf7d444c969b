// AUTONODE.DAT: the first free pool number is taken and marked, given back
// at the end, the exhausted pool's screen, a short file, and a lock held by
// another node.
#include "data/auto_node.h"

#include <gtest/gtest.h>

#include <vector>

#include "records/flags.h"
#include "testsupport/visit_install.h"
#include "records/visit_state.h"

namespace qv {
namespace {

constexpr const char* kAutoNode = "C:\\BBS\\AUTONODE.DAT";

class AutoNodeTest : public test::VisitTest {
 protected:
  void SetUp() override {
    VisitTest::SetUp();
    Visit().HomePath = kHome;
  }
  void Seed(const std::vector<std::uint8_t>& bytes) { ASSERT_EQ(fs.WriteAll(kAutoNode, bytes), 0); }
  // One run taking a number, as a separate node would.
  std::uint8_t Take() {
    gfClearFlag(gfAutoNodeInUse);
    std::uint8_t node = 0;
    EXPECT_TRUE(GetNextAutoNode(node));
    EXPECT_TRUE(gfFlagSet(gfAutoNodeInUse));
    return node;
  }
};

TEST_F(AutoNodeTest, TakesTheFirstFreePoolNumber) {
  Seed({1, 3, 1, 0x81});
  EXPECT_EQ(Take(), 1);
  EXPECT_EQ(Take(), 3);
  EXPECT_EQ(Take(), 4);
  EXPECT_EQ(Bytes(kAutoNode), (std::vector<std::uint8_t>{3, 3, 3, 0x83}));
}

TEST_F(AutoNodeTest, TakenNumbersOutsideThePoolAreSkipped) {
  Seed({2, 0, 1});
  EXPECT_EQ(Take(), 3);
  EXPECT_EQ(Bytes(kAutoNode), (std::vector<std::uint8_t>{2, 0, 3}));
}

TEST_F(AutoNodeTest, RestoreClearsOnlyTheInUseBit) {
  Seed({3, 0x81});
  EXPECT_EQ(Take(), 2);
  RestoreAutoNode(2);
  EXPECT_FALSE(gfFlagSet(gfAutoNodeInUse));
  EXPECT_EQ(Bytes(kAutoNode), (std::vector<std::uint8_t>{3, 0x81}));
}

TEST_F(AutoNodeTest, RestoreWithoutAPoolNumberNeverOpensTheFile) {
  // No AUTONODE.DAT at all: opening it would be fatal.
  RestoreAutoNode(5);
  EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(AutoNodeTest, FullPoolShowsTheScreenAndEndsWithZero) {
  const std::vector<std::uint8_t> full(250, 3);
  Seed(full);
  console.PushKey(platform::kKeyEnter);
  std::uint8_t node = 0;
  EXPECT_EQ(ExitCodeOf([&] { GetNextAutoNode(node); }), 0);
  EXPECT_NE(console.RowText(10).find(" No nodes available "), std::string::npos);
  EXPECT_EQ(platform::Trim(console.RowText(11, 11, 69)),
            "All nodes are currently in use, please try again later");
  EXPECT_EQ(console.KeysLeft(), 0u);
  EXPECT_FALSE(gfFlagSet(gfAutoNodeInUse));
  EXPECT_EQ(Bytes(kAutoNode), full);
}

TEST_F(AutoNodeTest, Failures) {
  std::uint8_t node = 0;
  EXPECT_EQ(ExitCodeOf([&] { GetNextAutoNode(node); }), 1);
  EXPECT_EQ(LastReport(), "Unable to open AUTONODE.DAT");
  EXPECT_EQ(reporter.reports.back().code, platform::kDosFileNotFound);

  // A file that ends before a free byte.
  Seed({3, 2, 0});
  EXPECT_EQ(ExitCodeOf([&] { GetNextAutoNode(node); }), 1);
  EXPECT_EQ(LastReport(), "Error reading AUTONODE.DAT");
  EXPECT_EQ(Bytes(kAutoNode), (std::vector<std::uint8_t>{3, 2, 0}));

  // Restoring a number past the end of the file.
  gfFlagOn(gfAutoNodeInUse);
  EXPECT_EQ(ExitCodeOf([] { RestoreAutoNode(9); }), 1);
  EXPECT_EQ(LastReport(), "Unable to restore nodeid for node 9");
}

TEST_F(AutoNodeTest, LockHeldElsewhereIsWaitedOutThenFatal) {
  Seed({1});
  std::unique_ptr<platform::File> other;
  ASSERT_EQ(fs.Open(kAutoNode, platform::kModeSharedReadWrite, other), 0);
  ASSERT_EQ(other->Lock(0, 1), 0);
  std::uint8_t node = 0;
  const std::int64_t before = clock.waited_ms();
  EXPECT_EQ(ExitCodeOf([&] { GetNextAutoNode(node); }), 1);
  EXPECT_EQ(LastReport(), "Lock retry failure on AUTONODE.DAT");
  // 20 waits of a second each (QvDelay rounds to whole timer ticks).
  EXPECT_GE(clock.waited_ms() - before, 20 * 1000);
  EXPECT_LT(clock.waited_ms() - before, 22 * 1000);
  EXPECT_EQ(Bytes(kAutoNode), std::vector<std::uint8_t>{1});
}

TEST_F(AutoNodeTest, LockReleasedDuringAPauseIsTakenAtOnce) {
  Seed({anCanAutoAssign});
  std::unique_ptr<platform::File> other;
  ASSERT_EQ(fs.Open(kAutoNode, platform::kModeSharedReadWrite, other), 0);
  ASSERT_EQ(other->Lock(0, 1), 0);
  const std::int64_t released_at_ms = clock.MonotonicMs() + 2500;  // in the third pause
  clock.At(released_at_ms, [&] { other.reset(); });
  std::uint8_t node = 0;
  ASSERT_TRUE(TakePoolNode(node));
  EXPECT_EQ(node, 1);
  EXPECT_EQ(clock.MonotonicMs(), released_at_ms);
  EXPECT_EQ(Bytes(kAutoNode), std::vector<std::uint8_t>{anCanAutoAssign | anInUse});
}

// The BBS side of the pool: a launcher takes and returns numbers without
// marking its own run, and the sysop puts numbers into the pool.
TEST_F(AutoNodeTest, PoolKeptByTheBbsSide) {
  Seed({3, 0x83, 1, 1});
  std::uint8_t node = 0;
  ASSERT_TRUE(TakePoolNode(node));
  EXPECT_EQ(node, 3);
  EXPECT_FALSE(gfFlagSet(gfAutoNodeInUse));
  ASSERT_TRUE(TakePoolNode(node));
  EXPECT_EQ(node, 4);
  ReturnPoolNode(3);
  EXPECT_EQ(Bytes(kAutoNode), (std::vector<std::uint8_t>{3, 0x83, 1, 3}));
  EXPECT_EQ(PeekPoolByte(4), 3);
  EXPECT_EQ(PeekPoolByte(5), std::nullopt);  // past the end

  // Every pool byte of a whole file taken: no number, nothing changed.
  std::vector<std::uint8_t> full(250, 3);
  full[7] = 0;  // not in the pool
  Seed(full);
  EXPECT_FALSE(TakePoolNode(node));
  EXPECT_EQ(Bytes(kAutoNode), full);
  EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(AutoNodeTest, PoolMembershipChangesOnlyItsBit) {
  // No file: one of 250 empty bytes is made first.
  SetPoolMember(3, true);
  std::vector<std::uint8_t> expected(250, 0);
  expected[2] = anCanAutoAssign;
  EXPECT_EQ(Bytes(kAutoNode), expected);

  Seed({0x82, 3});
  SetPoolMember(1, true);   // taken, other bits kept
  SetPoolMember(2, false);  // out of the pool, still marked taken
  SetPoolMember(5, true);   // past the end: empty bytes up to it
  EXPECT_EQ(Bytes(kAutoNode), (std::vector<std::uint8_t>{0x83, 2, 0, 0, 1}));

  EXPECT_EQ(ExitCodeOf([] { SetPoolMember(0, true); }), 1);
  EXPECT_EQ(ExitCodeOf([] { SetPoolMember(251, true); }), 1);
  EXPECT_EQ(LastReport(), "Unable to update AUTONODE.DAT");
  EXPECT_EQ(Bytes(kAutoNode), (std::vector<std::uint8_t>{0x83, 2, 0, 0, 1}));
}

TEST(DosRetryTest, OnlyAccessDeniedIsRetried) {
  std::uint8_t retries = 0;
  EXPECT_TRUE(DosRetry(retries, 0));
  EXPECT_TRUE(DosRetry(retries, platform::kDosFileNotFound));
  EXPECT_EQ(retries, 0);
}

}  // namespace
}  // namespace qv
