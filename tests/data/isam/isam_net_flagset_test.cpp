// Several workstations on one file block, in one process: two opens of the
// same files conflict in their locks exactly as two processes do. The files
// live in memory and the clock is fake, so lock timeouts cost nothing.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "data/isam/isam_net.h"
#include "data/isam/isam_net_hooks.h"
#include "data/isam/isam_page_buffer.h"
#include "platform/clock.h"
#include "platform/fault_file_system.h"
#include "testsupport/isam_test_support.h"

namespace qv {
namespace {

using test::NumKey;

constexpr const char* kName = "C:\\DB\\NET";
constexpr const char* kIx = "C:\\DB\\NET.IX";
constexpr const char* kDia = "C:\\DB\\NET.DIA";
// Two keys: flag-set bits 0 (data header), 1, 2 (keys), 3 (anything).
constexpr std::uint8_t kAllOnes = 0x0F;
constexpr std::uint8_t kBitData = 0x01;
constexpr std::uint8_t kBitKey1 = 0x02;
constexpr std::uint8_t kBitKey2 = 0x04;
constexpr std::uint8_t kBitAny = 0x08;

class IsamNetTest : public ::testing::TestWithParam<NetSupportType> {
 protected:
  void SetUp() override {
    IsamResetEngine();
    mem_.MakeDirs("C:\\DB");
    ASSERT_EQ(BTInitIsam(GetParam(), 0x40000000, 0), 8);
    IsamInstallNetModule();
    BTCreateFileBlock(kName, 30, 2, test::MakeIndDescr({{5, false}, {3, true}}));
    ASSERT_TRUE(IsamOK);
  }
  void TearDown() override {
    fault_.Disarm();
    for (IsamFileBlockPtr& fb : open_) {
      if (fb) BTCloseFileBlock(fb);
    }
    IsamResetEngine();
  }

  IsamFileBlockPtr OpenWs() {
    IsamFileBlockPtr fb = nullptr;
    BTOpenFileBlock(fb, kName, false, false, false, true);
    EXPECT_TRUE(IsamOK) << IsamError;
    open_.push_back(fb);
    return fb;
  }
  void Close(IsamFileBlockPtr fb) {
    for (IsamFileBlockPtr& o : open_) {
      if (o == fb) {
        BTCloseFileBlock(o);
        EXPECT_TRUE(IsamOK) << IsamError;
      }
    }
  }
  static int Ws(IsamFileBlockPtr fb) { return fb->NetRecord->LocalWSNr; }

  std::vector<std::uint8_t> Dia() {
    std::vector<std::uint8_t> b;
    mem_.ReadAll(kDia, b);
    return b;
  }
  std::uint8_t Slot(int w) { return Dia().at(static_cast<std::size_t>(3 + w)); }

  // Locked changes, as the BBS makes them.
  void Locked(IsamFileBlockPtr fb, const std::function<void()>& change) {
    BTLockFileBlock(fb);
    ASSERT_TRUE(IsamOK) << IsamError;
    change();
    BTUnLockFileBlock(fb);
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  void AddRecords(IsamFileBlockPtr fb, int n) {
    Locked(fb, [&] {
      std::vector<std::uint8_t> rec(30, 0);
      for (int i = 0; i < n; ++i) {
        std::int32_t ref = 0;
        BTAddRec(fb, ref, rec);
        ASSERT_TRUE(IsamOK) << IsamError;
      }
    });
  }
  void AddKey(IsamFileBlockPtr fb, int key, const std::string& k, std::int32_t ref) {
    BTAddKey(fb, key, ref, k);
    ASSERT_TRUE(IsamOK) << k << ": " << IsamError;
  }
  // Any reading operation consumes the workstation's flag set.
  void Touch(IsamFileBlockPtr fb) {
    BTUsedKeys(fb, 1);
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  static int BufferedPages(IsamFileBlockPtr fb, int key) {
    int n = 0;
    for (const IsamRingBufferRec& e : IsamEngine().PageBuffer.Ring) n += e.IFBPtr == fb && e.KeyNr == key;
    return n;
  }

  platform::MemoryFileSystem mem_;
  platform::FaultFileSystem fault_{mem_};
  platform::ScopedFs scoped_fs_{fault_};
  platform::FakeClock clock_;
  platform::ScopedClock scoped_clock_{clock_};
  std::vector<IsamFileBlockPtr> open_;
};

TEST_P(IsamNetTest, OpenersClaimDistinctNumbersAndTheFirstSetsUpTheDialogFile) {
  IsamFileBlockPtr a = OpenWs();
  std::vector<std::uint8_t> dia = Dia();
  ASSERT_EQ(dia.size(), 254u);
  EXPECT_EQ(test::GetU16(dia, 1), 2000);
  EXPECT_EQ(dia[3], 0);  // slot 0 belongs to nobody under a network
  for (int w = 1; w <= 250; ++w)
    EXPECT_EQ(dia[static_cast<std::size_t>(3 + w)], w == Ws(a) ? 0 : kAllOnes) << w;

  IsamFileBlockPtr b = OpenWs();
  EXPECT_NE(Ws(a), Ws(b));
  EXPECT_GE(Ws(b), 1);
  EXPECT_LE(Ws(b), 250);
  EXPECT_EQ(Dia(), dia);  // a correct dialog file is left as it is
  Touch(b);
  EXPECT_EQ(Slot(Ws(b)), 0);  // consumed
}

TEST_P(IsamNetTest, The251stOpenerFindsNoNumberAndAClosedNumberIsFreeAgain) {
  std::set<int> numbers;
  for (int i = 0; i < MaxNrOfWorkStations; ++i) {
    IsamFileBlockPtr fb = OpenWs();
    ASSERT_NE(fb, nullptr) << i;
    numbers.insert(Ws(fb));
  }
  EXPECT_EQ(numbers.size(), 250u);
  IsamFileBlockPtr extra = nullptr;
  BTOpenFileBlock(extra, kName, false, false, false, true);
  EXPECT_EQ(IsamError, kIsamTooManyAccesses);
  EXPECT_EQ(BTIsamErrorClass(), 2);
  EXPECT_EQ(extra, nullptr);

  const int freed = Ws(open_[100]);
  Close(open_[100]);
  IsamFileBlockPtr again = OpenWs();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Ws(again), freed);
}

TEST_P(IsamNetTest, AWriterTellsEveryOtherWorkstationWhatItChanged) {
  IsamFileBlockPtr a = OpenWs();
  IsamFileBlockPtr b = OpenWs();
  IsamFileBlockPtr c = OpenWs();
  AddRecords(a, 3);
  Locked(a, [&] { AddKey(a, 2, "X", 1); });
  struct Case {
    const char* what;
    std::function<void()> change;
    std::uint8_t sent;  // 0: no flag set at all
  };
  const std::vector<std::uint8_t> rec(30, 7);
  const Case cases[] = {
      {"nothing", [] {}, 0},
      {"record rewrite", [&] { BTPutRec(a, 2, rec, false); }, 0},
      {"key 1 added", [&] { AddKey(a, 1, "K1", 1); }, kBitKey1 | kBitAny},
      {"key 2 deleted", [&] { BTDeleteKey(a, 2, 1, "X"); }, kBitKey2 | kBitAny},
      {"record added",
       [&] {
         std::int32_t ref = 0;
         BTAddRec(a, ref, rec);
       },
       kBitData | kBitAny},
  };
  for (const Case& t : cases) {
    Touch(b);
    Touch(c);
    const std::vector<std::uint8_t> before = Dia();
    Locked(a, t.change);
    const std::vector<std::uint8_t> after = Dia();
    if (t.sent == 0) {
      EXPECT_EQ(after, before) << t.what;
      continue;
    }
    EXPECT_EQ(after[static_cast<std::size_t>(3 + Ws(b))], t.sent) << t.what;
    EXPECT_EQ(after[static_cast<std::size_t>(3 + Ws(c))], t.sent) << t.what;
    EXPECT_EQ(after[static_cast<std::size_t>(3 + Ws(a))], 0) << t.what;
    EXPECT_EQ(after[3], before[3]) << t.what;  // slot 0 as it was
  }
}

TEST_P(IsamNetTest, AReaderDropsExactlyWhatItIsToldAndReFindsItsPosition) {
  IsamFileBlockPtr a = OpenWs();
  IsamFileBlockPtr b = OpenWs();
  AddRecords(a, 1);
  Locked(a, [&] {
    for (int i = 2; i <= 200; i += 2) AddKey(a, 1, NumKey(i), 1);  // a tree of several pages
    AddKey(a, 2, "A", 1);
  });
  // B walks ten entries of key 1 and finds in key 2.
  BTClearKey(b, 1);
  std::string key;
  std::int32_t ref = 0;
  for (int i = 0; i < 10; ++i) BTNextKey(b, 1, ref, key);
  ASSERT_EQ(key, NumKey(20));
  BTFindKey(b, 2, ref, "A");
  ASSERT_TRUE(IsamOK);
  const int key1_pages = BufferedPages(b, 1);
  ASSERT_GT(key1_pages, 1);
  ASSERT_GT(BufferedPages(b, 2), 0);

  Locked(a, [&] { AddKey(a, 2, "B", 1); });
  EXPECT_EQ(BTUsedKeys(b, 2), 2);  // the new count, read again
  EXPECT_EQ(BufferedPages(b, 2), 0);
  EXPECT_EQ(BufferedPages(b, 1), key1_pages);  // key 1 was not named
  EXPECT_EQ(Slot(Ws(b)), 0);

  // Entries added and removed next to B's position are seen by its next step.
  Locked(a, [&] {
    AddKey(a, 1, NumKey(21), 1);
    BTDeleteKey(a, 1, 1, NumKey(22));
    ASSERT_TRUE(IsamOK);
  });
  BTNextKey(b, 1, ref, key);
  EXPECT_EQ(key, NumKey(21));
  BTNextKey(b, 1, ref, key);
  EXPECT_EQ(key, NumKey(24));
  EXPECT_EQ(BufferedPages(b, 2), 0);
}

TEST_P(IsamNetTest, AFailedReactionMakesTheNextOperationReloadEverything) {
  IsamFileBlockPtr a = OpenWs();
  IsamFileBlockPtr b = OpenWs();
  AddRecords(a, 1);
  Locked(a, [&] {
    AddKey(a, 1, "K", 1);
    AddKey(a, 2, "A", 1);
  });
  std::int32_t ref = 0;
  BTFindKey(b, 1, ref, "K");
  BTFindKey(b, 2, ref, "A");
  ASSERT_GT(BufferedPages(b, 2), 0);
  Locked(a, [&] { AddKey(a, 1, "L", 1); });
  // Key 1's information record cannot be used when B reloads it.
  std::vector<std::uint8_t> ix;
  mem_.ReadAll(kIx, ix);
  std::vector<std::uint8_t> bad = ix;
  test::PutS32(bad, 12, 999);  // LenRec
  mem_.WriteAll(kIx, bad);
  BTFindKey(b, 1, ref, "L");
  EXPECT_EQ(IsamError, kIsamInconsistent);
  EXPECT_TRUE(b->NetRecord->ReloadAll);

  mem_.WriteAll(kIx, ix);
  BTFindKey(b, 1, ref, "L");
  EXPECT_TRUE(IsamOK) << IsamError;
  EXPECT_FALSE(b->NetRecord->ReloadAll);
  EXPECT_EQ(BufferedPages(b, 2), 0);  // key 2 reloaded although nobody named it
}

// An operation that finds the block damaged (10170) marks it for a rebuild
// at once, reader or writer: no unlock clears the mark, the next lock of
// any workstation and the next opener refuse the block with 10010. A
// request the block merely turns down marks nothing.
TEST_P(IsamNetTest, DamageAnOperationFindsMarksTheBlockForRebuild) {
  constexpr const char* kDat = "C:\\DB\\NET.DAT";
  constexpr std::size_t kBlockLen = (62 * 5 + 564) + (62 * 3 + 564);
  IsamFileBlockPtr a = OpenWs();
  AddRecords(a, 2);
  Locked(a, [&] {
    for (int i = 0; i < 100; ++i) AddKey(a, 1, NumKey(i), 1);  // a root over leaves
    BTDeleteRec(a, 2);
    ASSERT_TRUE(IsamOK) << IsamError;
    BTDeleteRec(a, 2);  // already free: refused
    EXPECT_EQ(IsamError, kIsamInconsistent);
  });
  std::vector<std::uint8_t> dat;
  mem_.ReadAll(kDat, dat);
  EXPECT_EQ(dat.at(20), 0);
  Close(a);

  // The root's first child lies beyond the pages of key 1.
  std::vector<std::uint8_t> ix;
  mem_.ReadAll(kIx, ix);
  const std::int32_t root = test::GetS32(ix, 16);
  test::PutS32(ix, static_cast<std::size_t>(root) * kBlockLen + 2, test::GetS32(ix, 8) + 1);
  struct Case {
    const char* what;
    std::function<void(IsamFileBlockPtr)> finds_damage;
  };
  const Case cases[] = {
      {"a reader's find",
       [](IsamFileBlockPtr fb) {
         std::int32_t ref = 0;
         BTFindKey(fb, 1, ref, NumKey(0));
       }},
      {"a locked writer's add",
       [](IsamFileBlockPtr fb) {
         BTLockFileBlock(fb);
         ASSERT_TRUE(IsamOK) << IsamError;
         BTAddKey(fb, 1, 1, "!");  // below every key: into the first child
         const std::uint16_t code = IsamError;
         BTUnLockFileBlock(fb);
         IsamFail(code);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mem_.WriteAll(kIx, ix);
    mem_.WriteAll(kDat, dat);
    IsamFileBlockPtr finder = OpenWs();
    IsamFileBlockPtr other = OpenWs();
    c.finds_damage(finder);
    EXPECT_EQ(IsamError, kIsamInconsistent);
    std::vector<std::uint8_t> now;
    mem_.ReadAll(kDat, now);
    EXPECT_EQ(now.at(20), 1);
    BTLockFileBlock(other);
    EXPECT_EQ(IsamError, kIsamFileDefect);
    Close(finder);
    Close(other);
    IsamFileBlockPtr next = nullptr;
    BTOpenFileBlock(next, kName, false, false, false, true);
    EXPECT_EQ(IsamError, kIsamFileDefect);
    EXPECT_EQ(next, nullptr);
  }
}

TEST_P(IsamNetTest, LockConflictsAndRefusalsGiveTheirCodes) {
  IsamFileBlockPtr a = OpenWs();
  IsamFileBlockPtr b = OpenWs();
  AddRecords(a, 1);
  BTAddKey(a, 1, 1, "K");
  EXPECT_EQ(IsamError, kIsamMustBeLocked);
  Locked(a, [&] { AddKey(a, 1, "K", 1); });

  BTLockFileBlock(b);
  ASSERT_TRUE(IsamOK);
  const std::int64_t waited = clock_.waited_ms();
  BTLockFileBlock(a);
  EXPECT_EQ(IsamError, kIsamFileBlockLockFailed);
  EXPECT_EQ(BTIsamErrorClass(), 2);
  EXPECT_GE(clock_.waited_ms() - waited, 2900);  // about IsamLockTimeOut * 4
  std::int32_t ref = 0;
  BTFindKey(a, 1, ref, "K");
  EXPECT_EQ(IsamError, kIsamLockPreventsRead);
  IsamFileBlockPtr c = nullptr;
  BTOpenFileBlock(c, kName, false, false, false, true);
  EXPECT_EQ(IsamError, kIsamOpenLockPrevents);
  EXPECT_EQ(c, nullptr);
  BTUnLockFileBlock(b);
  ASSERT_TRUE(IsamOK);

  // Failing unlocks, and a file error under a network. Each case runs on a
  // workstation of its own, closed afterwards: a lock whose unlock failed
  // stays until its file is closed.
  struct Case {
    const char* what;
    std::function<void(IsamFileBlockPtr)> call;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"unlock after a read",
       [&](IsamFileBlockPtr d) {
         fault_.FailNth(platform::FsOp::kUnlock, 1, platform::kDosLockViolation);
         BTUsedKeys(d, 1);
       },
       kIsamOperationUnlockFailed},
      {"unlock of the file block",
       [&](IsamFileBlockPtr d) {
         BTLockFileBlock(d);
         fault_.FailNth(platform::FsOp::kUnlock, 1, platform::kDosLockViolation);
         BTUnLockFileBlock(d);
         EXPECT_FALSE(d->NetRecord->Locked);  // the lock period ends all the same
       },
       kIsamFileBlockUnlockFailed},
      {"unlock of the opening phase",
       [&](IsamFileBlockPtr) {
         fault_.FailNth(platform::FsOp::kUnlock, 1, platform::kDosLockViolation);
         IsamFileBlockPtr e = nullptr;
         BTOpenFileBlock(e, kName, false, false, false, true);
         EXPECT_EQ(e, nullptr);
       },
       kIsamOpenUnlockFailed},
      {"page read refused",
       [&](IsamFileBlockPtr d) {
         // Reads: the dialog file's head, the own slot, then the root page.
         fault_.FailNth(platform::FsOp::kRead, 3, platform::kDosAccessDenied);
         BTFindKey(d, 1, ref, "K");
       },
       kIsamLockPreventsNet},
  };
  for (const Case& t : cases) {
    IsamFileBlockPtr d = OpenWs();
    Touch(d);  // consumes its flag set; no page is buffered yet
    t.call(d);
    EXPECT_EQ(IsamError, t.code) << t.what;
    EXPECT_TRUE(fault_.fired()) << t.what;
    fault_.Disarm();
    Close(d);
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, IsamNetTest, ::testing::Values(Novell, MsNet),
                         [](const auto& info) { return info.param == Novell ? "Novell" : "MsNet"; });

}  // namespace
}  // namespace qv
