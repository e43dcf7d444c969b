// The B-tree rules as the other programs apply them: finding, searching and
// walking; the split 31 + 1 + 31; balancing with a sibling before splitting;
// underflow repair by moving (mb - 30) div 2 items or merging; the inner
// delete taking the largest entry of the left subtree; free page reuse; and
// the page buffer's write-back rules. Shapes are checked on the file bytes.
#include "data/isam/isam_btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "data/isam/isam_page_codec.h"
#include "testsupport/isam_test_support.h"

namespace qv {
namespace {

using test::IsamTest;
using test::NumKey;
using test::RawPage;

class IsamBTreeTest : public IsamTest {
 protected:
  // Key 1: 4-byte keys without duplicates; 300 live records.
  void SetUp() override {
    IsamTest::SetUp();
    CreateOpen(21, {{4, false}, {5, true}});
    AddRecords(300);
  }
  void AddRange(int from, int to) {
    for (int i = from; i <= to; ++i) Add(1, NumKey(i), i % 300 + 1);
  }
  void DelRange(int from, int to) {
    for (int i = from; i <= to; ++i) Del(1, NumKey(i), i % 300 + 1);
  }
  // The keys NumKey(from..to) of each range, in order.
  static std::vector<std::string> Keys(std::initializer_list<std::pair<int, int>> ranges) {
    std::vector<std::string> out;
    for (const auto& [from, to] : ranges) {
      for (int i = from; i <= to; ++i) out.push_back(NumKey(i));
    }
    return out;
  }
  void Reopen() {
    Close();
    Open();
  }
  std::int32_t Root() {
    const auto ix = Bytes(kIx);
    return test::GetS32(ix, 16);
  }
  std::int32_t FreeHead() { return test::GetS32(Bytes(kIx), 0); }
  std::int32_t FreeCount() { return test::GetS32(Bytes(kIx), 4); }
};

TEST_F(IsamBTreeTest, FindSearchAndNext) {
  for (const int i : {20, 40, 60}) Add(1, NumKey(i), i);
  std::int32_t ref = 0;
  BTFindKey(fb_, 1, ref, NumKey(40));
  ASSERT_TRUE(IsamOK);
  EXPECT_EQ(ref, 40);
  std::string key;
  BTNextKey(fb_, 1, ref, key);  // from a find, next is the following entry
  EXPECT_EQ(key, NumKey(60));
  BTFindKey(fb_, 1, ref, NumKey(41));
  EXPECT_EQ(IsamError, kIsamNoMatchingKey);
  EXPECT_EQ(BTIsamErrorClass(), 1);

  struct SearchCase {
    int search;
    int found;  // 0 = 10210
  };
  for (const SearchCase c : {SearchCase{40, 40}, {41, 60}, {1, 20}, {61, 0}}) {
    key = NumKey(c.search);
    BTSearchKey(fb_, 1, ref, key);
    if (c.found == 0) {
      EXPECT_EQ(IsamError, kIsamNoKeyFound);
    } else {
      EXPECT_TRUE(IsamOK);
      EXPECT_EQ(key, NumKey(c.found));
      EXPECT_EQ(ref, c.found);
    }
  }

  // A key never positioned starts at its first entry; after the end, again.
  Reopen();
  key.clear();
  BTNextKey(fb_, 1, ref, key);
  EXPECT_EQ(key, NumKey(20));
  BTNextKey(fb_, 1, ref, key);
  BTNextKey(fb_, 1, ref, key);
  BTNextKey(fb_, 1, ref, key);
  EXPECT_EQ(IsamError, kIsamNoLargerKey);
  BTNextKey(fb_, 1, ref, key);
  EXPECT_EQ(key, NumKey(20));
  EXPECT_EQ(BTUsedKeys(fb_, 1), 3);

  // After a change of the same key the position is rebuilt from the
  // caller's last entry.
  key = NumKey(20);
  ref = 20;
  Add(1, NumKey(30), 30);
  BTNextKey(fb_, 1, ref, key);
  EXPECT_EQ(key, NumKey(30));

  std::string empty;
  BTNextKey(fb_, 2, ref, empty);
  EXPECT_EQ(IsamError, kIsamNoLargerKey);
}

// A walk stepping within a leaf serves only the block and key it stands on,
// and only until another operation: a step on a null or closed block still
// fails as any operation does.
TEST_F(IsamBTreeTest, WalkStepsWithinALeafKeepTheEntryChecks) {
  AddRange(1, 20);
  Add(2, "B", 7);
  std::int32_t ref = 0;
  std::string key;
  std::string_view view;
  BTClearKey(fb_, 1);
  BTNextKey(fb_, 1, ref, key);
  ASSERT_EQ(key, NumKey(1));
  BTNextKey(fb_, 2, ref, key);  // the other key walks from its own start
  EXPECT_EQ(key, "B");
  BTNextKeyInPlace(fb_, 1, ref, view);
  EXPECT_EQ(view, NumKey(2));
  EXPECT_EQ(BTUsedKeys(fb_, 1), 20);
  BTNextKey(nullptr, 1, ref, key);
  EXPECT_EQ(IsamError, kIsamInvalidFileBlock);
  BTNextKeyInPlace(fb_, 3, ref, view);
  EXPECT_EQ(IsamError, kIsamInvalidKeyNumber);
  BTNextKeyInPlace(fb_, 1, ref, view);
  EXPECT_EQ(view, NumKey(3));
  IsamFileBlockPtr closed = fb_;
  Close();
  view = {};  // a view of the block's key ends with the block
  BTNextKeyInPlace(closed, 1, ref, view);
  EXPECT_EQ(IsamError, kIsamInvalidFileBlock);
  BTNextKey(closed, 1, ref, key);
  EXPECT_EQ(IsamError, kIsamInvalidFileBlock);
  Open();
}

TEST_F(IsamBTreeTest, DuplicatesAndKeyLengths) {
  Add(2, "SMITH", 12);
  Add(2, "SMITH", 7);
  Add(2, "JONES", 9);
  BTAddKey(fb_, 2, 7, "SMITH");
  EXPECT_EQ(IsamError, kIsamDuplicateKey);
  std::int32_t ref = 0;
  BTFindKey(fb_, 2, ref, "SMITH");
  ASSERT_TRUE(IsamOK);
  EXPECT_EQ(ref, 7);  // the lowest reference with that key
  BTFindKey(fb_, 2, ref, "SMIT");
  EXPECT_EQ(IsamError, kIsamNoMatchingKey);
  Del(2, "SMITH", 7);
  BTDeleteKey(fb_, 2, 7, "SMITH");
  EXPECT_EQ(IsamError, kIsamDeleteKeyNotFound);
  BTFindKey(fb_, 2, ref, "SMITH");
  EXPECT_EQ(ref, 12);

  Add(1, "AB", 1);
  BTAddKey(fb_, 1, 2, "AB");
  EXPECT_EQ(IsamError, kIsamDuplicateKey);
  BTAddKey(fb_, 1, 3, "ABCDE");  // longer than the key's 4
  EXPECT_EQ(IsamError, kIsamKeyTooLong);
  EXPECT_EQ(BTUsedKeys(fb_, 1), 1);
  ExpectConsistent();
}

TEST_F(IsamBTreeTest, KeysAreCutTo35Characters) {
  Close();
  Create(21, {{35, false}});
  Open();
  AddRecords(2);
  const std::string long_key(40, 'K');
  Add(1, long_key, 1);
  std::int32_t ref = 0;
  BTFindKey(fb_, 1, ref, long_key.substr(0, 36));
  ASSERT_TRUE(IsamOK);
  EXPECT_EQ(ref, 1);
  EXPECT_EQ(Walk(1).front().first, long_key.substr(0, 35));
}

TEST_F(IsamBTreeTest, FullRootSplits31Plus1Plus31) {
  AddRange(1000, 1061);
  Reopen();
  EXPECT_EQ(Root(), 1);
  EXPECT_EQ(Page(1, 1).items, 62);
  AddRange(1062, 1062);
  Close();
  EXPECT_EQ(Root(), 3);
  const RawPage root = Page(1, 3);
  EXPECT_EQ(root.items, 1);
  EXPECT_EQ(root.bckw, 1);
  EXPECT_EQ(root.keys, Keys({{1031, 1031}}));
  EXPECT_EQ(root.children, std::vector<std::int32_t>{2});
  EXPECT_EQ(Page(1, 1).keys, Keys({{1000, 1030}}));
  EXPECT_EQ(Page(1, 2).keys, Keys({{1032, 1062}}));
  EXPECT_EQ(Page(1, 2).bckw, 0);
  EXPECT_EQ(test::GetS32(Bytes(kIx), 8), 3);    // NumRec of key 1
  EXPECT_EQ(test::GetS32(Bytes(kIx), 22), 63);  // KeysUsed
}

TEST_F(IsamBTreeTest, FullPageIsBalancedWithItsRightSiblingBeforeSplitting) {
  AddRange(1000, 1062);  // 31 | 1031 | 31
  AddRange(1063, 1071);  // right leaf: 40
  AddRange(500, 530);    // left leaf: 62
  AddRange(600, 600);    // left is full, right has room: T = 104
  Close();
  EXPECT_EQ(test::GetS32(Bytes(kIx), 8), 3);                                 // no new page
  EXPECT_EQ(Page(1, 1).keys, Keys({{500, 530}, {600, 600}, {1000, 1019}}));  // 52
  EXPECT_EQ(Page(1, 3).keys, Keys({{1020, 1020}}));
  EXPECT_EQ(Page(1, 2).keys, Keys({{1021, 1071}}));  // 51
}

TEST_F(IsamBTreeTest, LastPageIsBalancedWithItsLeftSibling) {
  AddRange(1000, 1062);  // 31 | 1031 | 31
  AddRange(900, 908);    // left leaf: 40
  AddRange(1063, 1093);  // right leaf: 62
  AddRange(1094, 1094);  // T = 40 + 1 + 63: right keeps 52, left gets 51
  Close();
  EXPECT_EQ(Page(1, 1).keys, Keys({{900, 908}, {1000, 1041}}));
  EXPECT_EQ(Page(1, 3).keys, Keys({{1042, 1042}}));
  EXPECT_EQ(Page(1, 2).keys, Keys({{1043, 1094}}));
}

TEST_F(IsamBTreeTest, FullPageWithFullSiblingSplits) {
  AddRange(1000, 1062);
  AddRange(1063, 1093);  // right: 62
  AddRange(900, 930);    // left: 62 (balancing impossible: sibling full)
  AddRange(931, 931);
  Close();
  const RawPage root = Page(1, 3);
  EXPECT_EQ(root.keys, Keys({{931, 931}, {1031, 1031}}));
  EXPECT_EQ(root.bckw, 1);
  EXPECT_EQ(root.children, (std::vector<std::int32_t>{4, 2}));
  EXPECT_EQ(Page(1, 1).keys, Keys({{900, 930}}));
  EXPECT_EQ(Page(1, 4).keys, Keys({{1000, 1030}}));
}

TEST_F(IsamBTreeTest, UnderflowMovesItemsFromTheRightSibling) {
  AddRange(1000, 1062);
  AddRange(1063, 1072);  // right: 41, k = (41 - 30) div 2 = 5
  DelRange(1000, 1000);  // left: 30
  Close();
  EXPECT_EQ(Page(1, 1).keys, Keys({{1001, 1035}}));  // 30 + 5
  EXPECT_EQ(Page(1, 3).keys, Keys({{1036, 1036}}));
  EXPECT_EQ(Page(1, 2).keys, Keys({{1037, 1072}}));
}

TEST_F(IsamBTreeTest, UnderflowMovesItemsFromTheLeftSibling) {
  AddRange(1000, 1062);
  AddRange(900, 909);    // left: 41
  DelRange(1062, 1062);  // right: 30
  Close();
  EXPECT_EQ(Page(1, 1).keys, Keys({{900, 909}, {1000, 1025}}));  // 36
  EXPECT_EQ(Page(1, 3).keys, Keys({{1026, 1026}}));
  EXPECT_EQ(Page(1, 2).keys, Keys({{1027, 1061}}));  // 35
}

TEST_F(IsamBTreeTest, UnderflowMergesAndTheEmptyRootGoesToTheFreeChain) {
  AddRange(1000, 1062);
  DelRange(1000, 1000);  // 30 + 1 + 31 = 62 in the left page
  Close();
  EXPECT_EQ(Root(), 1);
  EXPECT_EQ(Page(1, 1).keys, Keys({{1001, 1062}}));
  EXPECT_EQ(FreeHead(), 3);  // the right page went first, then the old root
  EXPECT_EQ(FreeCount(), 2);
  std::vector<int> lens{4, 5};
  const auto ix = Bytes(kIx);
  EXPECT_EQ(test::GetS32(ix, PageAt(lens, 1, 3)), 2);
  EXPECT_EQ(test::GetS32(ix, PageAt(lens, 1, 2)), -1);

  // The next split takes the free pages, head first.
  Open();
  AddRange(1063, 1063);
  Close();
  EXPECT_EQ(Root(), 2);
  EXPECT_EQ(Page(1, 2).children, std::vector<std::int32_t>{3});
  EXPECT_EQ(FreeHead(), -1);
  EXPECT_EQ(test::GetS32(Bytes(kIx), 8), 3);
}

TEST_F(IsamBTreeTest, MergeWithTheLeftSibling) {
  AddRange(1000, 1062);
  DelRange(1062, 1062);  // right: 30, left has 31: merge into the left page
  Close();
  EXPECT_EQ(Root(), 1);
  EXPECT_EQ(Page(1, 1).keys, Keys({{1000, 1061}}));
  EXPECT_EQ(FreeHead(), 3);
}

TEST_F(IsamBTreeTest, InnerDeleteTakesTheLargestEntryOfTheLeftSubtree) {
  AddRange(1000, 1062);
  AddRange(1063, 1072);  // right: 41
  DelRange(1031, 1031);  // the root's entry: 1030 replaces it, the left leaf underflows
  Close();
  EXPECT_EQ(Page(1, 1).keys, Keys({{1000, 1030}, {1032, 1035}}));
  EXPECT_EQ(Page(1, 3).keys, Keys({{1036, 1036}}));
  EXPECT_EQ(Page(1, 3).children, std::vector<std::int32_t>{2});
  EXPECT_EQ(Page(1, 2).keys, Keys({{1037, 1072}}));
}

TEST_F(IsamBTreeTest, DeletingTheOnlyEntryEmptiesTheIndex) {
  Add(1, "ONLY", 5);
  Del(1, "ONLY", 5);
  Close();
  EXPECT_EQ(Root(), 0);
  EXPECT_EQ(FreeHead(), 1);
  EXPECT_EQ(test::GetS32(Bytes(kIx), 22), 0);
}

TEST_F(IsamBTreeTest, PageIsWrittenOnlyUpToItsLastItem) {
  Add(1, "BB", 7);
  Add(1, "A", 300);
  Add(1, "CCCC", 1);
  Close();
  std::vector<int> lens{4, 5};
  const std::size_t at = PageAt(lens, 1, 1);
  const std::vector<std::uint8_t> three = {
      3,  0, 0, 0, 0, 0,                               // ItemsOnPage 3, leaf
      44, 1, 0, 0, 0, 0, 0, 0, 1, 'A', 0,   0,   0,    // (A, 300)
      7,  0, 0, 0, 0, 0, 0, 0, 2, 'B', 'B', 0,   0,    // (BB, 7)
      1,  0, 0, 0, 0, 0, 0, 0, 4, 'C', 'C', 'C', 'C',  // (CCCC, 1)
  };
  auto ix = Bytes(kIx);
  EXPECT_EQ(std::vector<std::uint8_t>(ix.begin() + at, ix.begin() + at + three.size()), three);
  EXPECT_EQ(ix.size(), 2u * (812 + 874));

  // With one item fewer only the header and two items are written: the
  // third item's bytes stay in the slot.
  Open();
  Del(1, "CCCC", 1);
  Close();
  ix = Bytes(kIx);
  auto two = three;
  two[0] = 2;
  EXPECT_EQ(std::vector<std::uint8_t>(ix.begin() + at, ix.begin() + at + three.size()), two);
}

// Without a network the commit point is the close: a page evicted from the
// buffer is held, not written, and the close writes every held page once.
TEST_F(IsamBTreeTest, UpdatedPagesReachTheFileOnlyAtClose) {
  Add(1, NumKey(1), 1);
  std::vector<int> lens{4, 5};
  const std::size_t page1 = PageAt(lens, 1, 1);
  const std::size_t ix_before = Bytes(kIx).size();
  // The page's first word on disk; 0 while the file does not reach it.
  auto on_disk = [&] {
    const std::vector<std::uint8_t> ix = Bytes(kIx);
    return page1 + 2 <= ix.size() ? test::GetU16(ix, page1) : 0;
  };
  EXPECT_EQ(on_disk(), 0);  // buffered, not written
  // Fill the other seven buffer entries with pages of key 2 (each a split
  // allocates); the eighth new page evicts key 1's page, and more follow.
  for (int i = 0; i < 8 * 62; ++i) Add(2, NumKey(i), i % 300 + 1);
  EXPECT_EQ(on_disk(), 0);
  EXPECT_EQ(Bytes(kIx).size(), ix_before);  // not even grown yet
  ExpectConsistent();
  EXPECT_EQ(Walk(1).size(), 1u);
  Close();
  EXPECT_EQ(test::GetU16(Bytes(kIx), page1), 1);
  EXPECT_TRUE(IsamCheckFileBlock(kName).consistent());
}

TEST_F(IsamBTreeTest, DeepTreeStaysConsistentThroughReopen) {
  // 3000 entries in scattered order: three levels. Then delete every other
  // one, and the rest: every page ends on the free chain.
  auto ref_of = [](int j) { return j % 300 + 1; };
  for (int i = 0; i < 3000; ++i) Add(1, NumKey((i * 7919) % 3000), ref_of((i * 7919) % 3000));
  ExpectConsistent();
  Reopen();
  const auto walk = Walk(1);
  ASSERT_EQ(walk.size(), 3000u);
  for (int j = 0; j < 3000; ++j) {
    EXPECT_EQ(walk[static_cast<std::size_t>(j)], std::make_pair(NumKey(j), ref_of(j)));
  }
  for (int j = 0; j < 3000; j += 2) Del(1, NumKey(j), ref_of(j));
  ExpectConsistent();
  EXPECT_EQ(Walk(1).size(), 1500u);
  for (int j = 1; j < 3000; j += 2) Del(1, NumKey(j), ref_of(j));
  Close();
  const auto ix = Bytes(kIx);
  EXPECT_EQ(Root(), 0);
  EXPECT_EQ(test::GetS32(ix, 4), test::GetS32(ix, 8));  // NumberFree = NumRec
  EXPECT_TRUE(IsamCheckFileBlock(kName).consistent());
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The search over a packed page with key prefixes gives what the plain
// binary search gives on the unpacked page, for pages whose keys share
// their first 8 bytes or more, are prefixes of each other, hold bytes 0x00
// and 0xFF, or repeat with other references, and for probes before, on,
// between and after the items.
TEST(IsamPrefixSearchTest, MatchesThePlainBinarySearch) {
  constexpr int kKeyLen = 12;
  const std::string alphabet("\x00\x01\x7F\x80\xFF", 5);
  std::mt19937 rng(7);
  auto random_key = [&] {
    // A common stem makes equal prefixes common.
    std::string k = rng() % 2 ? std::string("ABCDEFGH").substr(0, rng() % 9) : std::string();
    const std::size_t extra = rng() % (kKeyLen - k.size() + 1);
    for (std::size_t i = 0; i < extra; ++i) k += alphabet[rng() % alphabet.size()];
    return k;
  };
  for (int round = 0; round < 3000; ++round) {
    const bool dup = round % 2 == 0;
    std::vector<std::pair<std::string, std::int32_t>> items;
    const int n = static_cast<int>(rng() % PageSize) + 1;
    while (static_cast<int>(items.size()) < n) {
      const std::string k = random_key();
      const auto ref = static_cast<std::int32_t>(rng() % 4 + 1);
      const bool taken = std::any_of(items.begin(), items.end(), [&](const auto& it) {
        return it.first == k && (!dup || it.second == ref);
      });
      if (!taken) items.emplace_back(k, ref);
    }
    std::sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
      return IsamCompKeys(a.first, a.second, b.first, b.second, dup) < 0;
    });
    IsamRingBufferRec e;
    e.Page.ItemsOnPage = static_cast<std::uint16_t>(n);
    e.Page.BckwPageRef = 0;
    for (int i = 0; i < n; ++i) {
      IsamItem& it = e.Page.ItemArray[i];
      it.DataRef = items[static_cast<std::size_t>(i)].second;
      it.PageRef = 0;
      it.KeyStr.assign(items[static_cast<std::size_t>(i)].first);
    }
    std::vector<std::uint8_t> slot(static_cast<std::size_t>(IsamPageLen(kKeyLen)));
    IsamPackPage(e.Page, kKeyLen, slot);
    std::vector<std::uint64_t> prefixes;
    for (const auto& it : items) prefixes.push_back(IsamKeyPrefix(it.first));
    IsamRingBufferRec packed = e;
    packed.Packed = slot.data();
    packed.Prefixes = prefixes.data();
    const IsamPageView view(packed, kKeyLen);
    ASSERT_NE(view.prefixes, nullptr);
    std::vector<std::pair<std::string, std::int32_t>> probes = items;
    for (int i = 0; i < 20; ++i) probes.emplace_back(random_key(), static_cast<std::int32_t>(rng() % 6));
    for (const auto& [k, ref] : probes) {
      const IsamPageSearch want = IsamSearchPage(e.Page, k, ref, dup);
      const IsamPageSearch got = IsamSearchPage(view, k, ref, dup);
      ASSERT_EQ(got.found, want.found) << "round " << round;
      ASSERT_EQ(got.R, want.R) << "round " << round;
      if (want.found) {
        ASSERT_EQ(got.K, want.K) << "round " << round;
      }
    }
  }
}

}  // namespace
}  // namespace qv
