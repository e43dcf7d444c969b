// Damaged files: bytes poked into a good file block are refused with an
// engine error (never followed, never a crash or an endless walk), and an
// I/O failure at any point of a run never leaves a damaged file that claims
// to be consistent.
#include <gtest/gtest.h>

#include <functional>

#include "platform/fault_file_system.h"
#include "testsupport/isam_test_support.h"

namespace qv {
namespace {

using test::GetS32;
using test::GetU16;
using test::NumKey;
using test::PutS32;
using test::PutU16;

class IsamCorruptionTest : public test::IsamTest {
 public:
  // Key 1 (4-byte keys): 200 entries over a root and leaves, then 40
  // deleted so that the key has free pages. Key 2 stays empty.
  void SetUp() override {
    IsamTest::SetUp();
    CreateOpen(21, {{4, false}, {3, false}});
    AddRecords(200);
    for (int i = 0; i < 200; ++i) Add(1, NumKey(i), i + 1);
    for (int i = 0; i < 200; i += 5) Del(1, NumKey(i), i + 1);
    for (int i = 1; i < 120; i += 5) Del(1, NumKey(i), i + 1);
    for (int i = 2; i < 120; i += 5) Del(1, NumKey(i), i + 1);
    Close();
    ix_ = Bytes(kIx);
    dat_ = Bytes(kDat);
    root_ = GetS32(ix_, 16);
    num_rec_ = GetS32(ix_, 8);
    ASSERT_GT(GetS32(ix_, 4), 1);  // some pages are free
    leaf_ = Page(1, root_).bckw;
    ASSERT_NE(leaf_, 0);
  }
  std::size_t At(std::int32_t page) const { return PageAt({4, 3}, 1, page); }
  std::int32_t Leaf() const { return leaf_; }

  // Runs every operation on the poked files; each must end with IsamOK or
  // an engine error. Returns the first error met (0 = none).
  std::uint16_t Exercise() {
    std::uint16_t first = 0;
    auto note = [&] {
      if (!IsamOK && first == 0) first = IsamError;
    };
    BTOpenFileBlock(fb_, kName, false, false, false, false);
    note();
    if (!fb_) return first;
    std::int32_t ref = 0;
    std::string key;
    for (int i = 0; i < 300; ++i) {
      BTNextKey(fb_, 1, ref, key);
      if (!IsamOK) break;
    }
    if (IsamError != kIsamNoLargerKey) note();
    BTClearKey(fb_, 1);
    std::string_view in_place;
    for (int i = 0; i < 300; ++i) {
      BTNextKeyInPlace(fb_, 1, ref, in_place);
      if (!IsamOK) break;
    }
    if (IsamError != kIsamNoLargerKey) note();
    for (int i = 0; i < 200; i += 7) {
      BTFindKey(fb_, 1, ref, NumKey(i));
      if (IsamError != kIsamNoMatchingKey) note();
      key = NumKey(i);
      BTSearchKey(fb_, 1, ref, key);
      if (IsamError != kIsamNoKeyFound) note();
    }
    for (int i = 300; i < 400; ++i) {
      BTAddKey(fb_, 1, 1, NumKey(i));
      note();
    }
    for (int i = 1; i < 200; i += 3) {
      BTDeleteKey(fb_, 1, i + 1, NumKey(i));
      if (IsamError != kIsamDeleteKeyNotFound) note();
    }
    std::int32_t new_ref = 0;
    BTAddRec(fb_, new_ref, std::vector<std::uint8_t>(21, 0));
    note();
    BTCloseFileBlock(fb_);
    return first;
  }

  std::vector<std::uint8_t> ix_;
  std::vector<std::uint8_t> dat_;
  std::int32_t root_ = 0;
  std::int32_t num_rec_ = 0;
  std::int32_t leaf_ = 0;
};

TEST_F(IsamCorruptionTest, PokedBytesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(IsamCorruptionTest&, std::vector<std::uint8_t>&, std::vector<std::uint8_t>&)> poke;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"root without items", [](auto& t, auto& i, auto&) { PutU16(i, t.At(t.root_), 0); }, kIsamInconsistent},
      {"root with 63 items", [](auto& t, auto& i, auto&) { PutU16(i, t.At(t.root_), 63); },
       kIsamInconsistent},
      {"leaf with 1000 items", [](auto& t, auto& i, auto&) { PutU16(i, t.At(t.Leaf()), 1000); },
       kIsamInconsistent},
      {"key longer than KeyLen", [](auto& t, auto& i, auto&) { i[t.At(t.Leaf()) + 6 + 8] = 5; },
       kIsamInconsistent},
      {"key length 255", [](auto& t, auto& i, auto&) { i[t.At(t.Leaf()) + 6 + 8] = 255; }, kIsamInconsistent},
      {"child beyond NumRec", [](auto& t, auto& i, auto&) { PutS32(i, t.At(t.root_) + 2, t.num_rec_ + 1); },
       kIsamInconsistent},
      {"negative child", [](auto& t, auto& i, auto&) { PutS32(i, t.At(t.root_) + 2, -7); },
       kIsamInconsistent},
      {"child is the page itself", [](auto& t, auto& i, auto&) { PutS32(i, t.At(t.root_) + 2, t.root_); },
       kIsamInconsistent},
      {"leaf points back to the root",
       [](auto& t, auto& i, auto&) {
         const std::size_t leaf = t.At(t.Leaf());
         for (int n = 0; n < GetU16(i, leaf); ++n) PutS32(i, leaf + 6 + n * 13 + 4, t.root_);
         PutS32(i, leaf + 2, t.root_);
       },
       kIsamInconsistent},
      {"leaf and inner mixed", [](auto& t, auto& i, auto&) { PutS32(i, t.At(t.Leaf()) + 2, 1); },
       kIsamInconsistent},
      {"RootRef beyond NumRec", [](auto& t, auto& i, auto&) { PutS32(i, 16, t.num_rec_ + 1); },
       kIsamInconsistent},
      {"NumRec negative", [](auto&, auto& i, auto&) { PutS32(i, 8, -1); }, kIsamInconsistent},
      {"page length", [](auto&, auto& i, auto&) { PutS32(i, 12, 813); }, kIsamPageSizeIncompatible},
      {"free page links to itself",
       [](auto&, auto& i, auto&) {
         PutS32(i, PageAt({4, 3}, 1, GetS32(i, 0)), GetS32(i, 0));
       },
       kIsamInconsistent},
      {"free chain cycle of two",
       [](auto&, auto& i, auto&) {
         const std::int32_t head = GetS32(i, 0);
         const std::int32_t second = GetS32(i, PageAt({4, 3}, 1, head));
         ASSERT_GT(second, 0);
         PutS32(i, PageAt({4, 3}, 1, second), head);
         PutS32(i, 4, 1000);  // and a count that would let it run
       },
       kIsamInconsistent},
      {"free chain head 0", [](auto&, auto& i, auto&) { PutS32(i, 0, 0); }, kIsamInconsistent},
      {"NumberFree too small", [](auto&, auto& i, auto&) { PutS32(i, 4, 1); }, kIsamInconsistent},
      {"data free head beyond NumRec", [](auto&, auto&, auto& d) { PutS32(d, 0, 201); }, kIsamInconsistent},
      {"index cut inside a page", [](auto& t, auto& i, auto&) { i.resize(t.At(t.Leaf()) + 20); },
       kIsamInconsistent},
      {"data file cut", [](auto&, auto&, auto& d) { d.resize(d.size() - 1); }, kIsamInconsistent},
  };
  for (const Case& c : cases) {
    auto ix = ix_;
    auto dat = dat_;
    c.poke(*this, ix, dat);
    SetBytes(kIx, ix);
    SetBytes(kDat, dat);
    EXPECT_EQ(Exercise(), c.code) << c.what;
    EXPECT_FALSE(IsamCheckFileBlock(kName).consistent()) << c.what;
  }
}

// Every single failed file operation during a run of adds and deletes, at
// every point: afterwards the file block is either consistent or marked for
// a rebuild (opening refuses it with 10010); never silently damaged.
TEST_F(IsamCorruptionTest, AnyFailedFileOperationLeavesNoSilentDamage) {
  platform::FaultFileSystem faults(fs_);
  platform::ScopedFs use_faults(faults);
  auto run = [&] {
    BTOpenFileBlock(fb_, kName, false, false, false, false);
    if (!fb_) return;
    for (int i = 300; i < 420; ++i) BTAddKey(fb_, 1, i - 299, NumKey(i));
    for (int i = 0; i < 420; i += 3) BTDeleteKey(fb_, 1, i % 200 + 1, NumKey(i));
    std::int32_t ref = 0;
    BTAddRec(fb_, ref, std::vector<std::uint8_t>(21, 1));
    BTCloseFileBlock(fb_);
  };
  faults.ResetCounts();
  run();
  ASSERT_TRUE(IsamCheckFileBlock(kName).consistent());
  const std::uint64_t total = faults.Count(platform::FsOp::kAny);
  ASSERT_GT(total, 20u);
  int marked = 0;
  for (std::uint64_t n = 1; n <= total; ++n) {
    SetBytes(kIx, ix_);
    SetBytes(kDat, dat_);
    fs_.Delete(kDia);
    faults.FailNth(platform::FsOp::kAny, n, platform::kDosWriteFault);
    run();
    faults.Disarm();
    if (fb_) {  // a close that failed still ends the block
      fb_ = nullptr;
    }
    const IsamCheckReport r = IsamCheckFileBlock(kName);
    if (Bytes(kDat)[20] != 0) {
      ++marked;
      BTOpenFileBlock(fb_, kName, false, false, false, false);
      EXPECT_EQ(IsamError, kIsamFileDefect) << n;
    } else {
      EXPECT_TRUE(r.consistent()) << "operation " << n << ": "
                                  << (r.problems.empty() ? "" : r.problems.front());
    }
  }
  EXPECT_GT(marked, 0);
}

}  // namespace
}  // namespace qv
