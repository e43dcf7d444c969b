// Save mode survives a writer that dies anywhere: for each operation below,
// the k-th file operation of a complete run fails and every one after it
// fails too (the process is gone), for every k. Then the file block is
// opened again, or read by another workstation under a network: the journal
// is applied, the files pass the checker, and they hold the state before the
// operation or after it (several calls in one lock period are one unit:
// before all of them or after all of them).
#include <gtest/gtest.h>

#include <functional>

#include "data/isam/isam_check.h"
#include "data/isam/isam_net.h"
#include "data/isam/isam_page_buffer.h"
#include "platform/clock.h"
#include "platform/fault_file_system.h"
#include "testsupport/isam_save_support.h"
#include "testsupport/isam_test_support.h"

namespace qv {
namespace {

using test::IsamContent;
using test::NumKey;

constexpr const char* kName = "C:\\DB\\SAVE";
const std::vector<std::string> kFiles = {"C:\\DB\\SAVE.DAT", "C:\\DB\\SAVE.IX", "C:\\DB\\SAVE.DIA"};

// Key 2 allows duplicates and is short.
std::string Key2(int i) { return std::to_string(i % 7); }

std::vector<std::uint8_t> Rec(int i) { return std::vector<std::uint8_t>(30, static_cast<std::uint8_t>(i)); }

// Setup steps check their results; the steps of the operation do not, as
// they run into the injected failure.
using Step = std::function<void(IsamFileBlockPtr)>;

struct Scenario {
  const char* name;
  Step setup;               // builds the state before the operation
  std::vector<Step> steps;  // the operation: one engine call each
  // The block: record length and keys.
  std::int32_t rec_len = 30;
  std::vector<test::IsamKeyDef> keys = {{5, false}, {3, true}};
};

void Add(IsamFileBlockPtr fb, int key, const std::string& k, std::int32_t ref) {
  BTAddKey(fb, key, ref, k);
  ASSERT_TRUE(IsamOK) << "add " << k << ": " << IsamError;
}
void Del(IsamFileBlockPtr fb, int key, const std::string& k, std::int32_t ref) {
  BTDeleteKey(fb, key, ref, k);
  ASSERT_TRUE(IsamOK) << "delete " << k << ": " << IsamError;
}
void AddRecs(IsamFileBlockPtr fb, int n) {
  for (int i = 1; i <= n; ++i) {
    std::int32_t ref = 0;
    BTAddRec(fb, ref, Rec(i));
    ASSERT_TRUE(IsamOK) << IsamError;
  }
}
// n records, each with its key 1 entry NumKey(i) and key 2 entry Key2(i).
Step Filled(int n, bool with_key2 = false) {
  return [n, with_key2](IsamFileBlockPtr fb) {
    AddRecs(fb, n);
    for (int i = 1; i <= n; ++i) {
      Add(fb, 1, NumKey(i), i);
      if (with_key2) Add(fb, 2, Key2(i), i);
    }
  };
}

class IsamSaveCrashTest : public ::testing::TestWithParam<bool> {
 protected:
  bool net() const { return GetParam(); }

  void SetUp() override {
    IsamResetEngine();
    mem_.MakeDirs("C:\\DB");
    ASSERT_EQ(BTInitIsam(net() ? MsNet : NoNet, 0x40000000, 0), 8);
    IsamInstallNetModule();
  }
  void TearDown() override {
    fault_.Disarm();
    IsamResetEngine();
  }

  IsamFileBlockPtr Open(platform::FileSystem& fs) {
    platform::ScopedFs use(fs);
    IsamFileBlockPtr fb = nullptr;
    BTOpenFileBlock(fb, kName, false, false, true, net());
    EXPECT_TRUE(IsamOK) << "open: " << IsamError;
    return fb;
  }
  // The steps as one unit of work: inside one lock period when `locked`.
  // `after` sees the files after each step, or after the unlock of a lock
  // period: nobody sees its files in between.
  void Run(IsamFileBlockPtr fb, const std::vector<Step>& steps, bool locked,
           const std::function<void()>& after = {}) {
    if (locked) BTLockFileBlock(fb);
    for (const Step& s : steps) {
      s(fb);
      if (after && !locked) after();
    }
    if (locked) {
      BTUnLockFileBlock(fb);
      if (after) after();
    }
  }
  IsamContent Content() {
    platform::ScopedFs use(mem_);
    return test::ReadIsamContent(kName);
  }

  // Returns the number of crash points tried. The steps run in one lock
  // period when `locked`, else under a network only (where every change
  // needs the lock).
  int Sweep(const Scenario& s, bool locked = false) {
    locked = locked || net();
    platform::ScopedFs use(mem_);
    BTCreateFileBlock(kName, s.rec_len, static_cast<int>(s.keys.size()), test::MakeIndDescr(s.keys));
    EXPECT_TRUE(IsamOK);
    IsamFileBlockPtr fb = Open(mem_);
    if (!fb) return 0;
    Run(fb, {s.setup}, net());
    BTCloseFileBlock(fb);
    if (net()) {
      // Every slot says "nothing changed", so that whichever workstation
      // number a writer gets, a run takes the same file operations.
      std::vector<std::uint8_t> dia;
      mem_.ReadAll(kFiles[2], dia);
      std::fill(dia.begin() + 3, dia.end(), 0);
      mem_.WriteAll(kFiles[2], dia);
    }
    const test::FileSnapshot before(mem_, kFiles);

    // A complete run: how many file operations it takes, and the state
    // after each of its steps.
    std::vector<IsamContent> states{Content()};
    fb = Open(fault_);
    fault_.ResetCounts();
    Run(fb, s.steps, locked, [&] {
      EXPECT_TRUE(IsamOK) << s.name << ": " << IsamError;
      states.push_back(Content());
    });
    const std::uint64_t total = fault_.Count(platform::FsOp::kAny);
    BTCloseFileBlock(fb);
    EXPECT_TRUE(IsamCheckFileBlock(kName).consistent()) << s.name;
    EXPECT_NE(states.front(), states.back()) << s.name;

    int points = 0;
    for (std::uint64_t k = 1; k <= total; ++k) {
      SCOPED_TRACE(std::string(s.name) + ", dying at file operation " + std::to_string(k) + " of " +
                   std::to_string(total));
      before.Restore(mem_, kFiles);
      IsamFileBlockPtr reader = net() ? Open(mem_) : nullptr;
      IsamFileBlockPtr writer = Open(fault_);
      if (!writer) break;
      fault_.ResetCounts();
      fault_.FailNth(platform::FsOp::kAny, k, platform::kDosWriteFault, true);
      Run(writer, s.steps, locked);
      EXPECT_TRUE(fault_.fired());
      BTCloseFileBlock(writer);  // the process is gone: nothing of this reaches the files
      fault_.Disarm();

      // Under a network, another workstation open all along repairs at its
      // next read (odd k) or a new opener does (even k); without one, the
      // next opener.
      IsamContent seen;
      if (net() && k % 2 == 1) {
        seen = test::IsamContentOf(reader);
        BTCloseFileBlock(reader);
        EXPECT_TRUE(IsamOK) << IsamError;
      } else {
        if (reader) BTCloseFileBlock(reader);
        IsamFileBlockPtr again = Open(mem_);
        if (!again) break;
        seen = test::IsamContentOf(again);
        BTCloseFileBlock(again);
        EXPECT_TRUE(IsamOK) << IsamError;
      }
      const IsamCheckReport check = IsamCheckFileBlock(kName);
      EXPECT_TRUE(check.consistent()) << (check.problems.empty() ? "unreadable" : check.problems.front());
      EXPECT_EQ(check.slots_on_no_chain, 0) << "first: " << check.first_slot_on_no_chain;
      const IsamContent files = Content();
      EXPECT_EQ(seen, files);
      EXPECT_NE(std::find(states.begin(), states.end(), files), states.end()) << files;
      ++points;
      if (::testing::Test::HasFailure()) break;
    }
    return points;
  }

  platform::MemoryFileSystem mem_;
  platform::FaultFileSystem fault_{mem_};
  platform::FakeClock clock_;
  platform::ScopedClock scoped_clock_{clock_};
};

TEST_P(IsamSaveCrashTest, EveryCrashPointLeavesTheStateBeforeOrAfter) {
  std::string inner_key;  // an entry of the root page of a two-level tree
  const Scenario scenarios[] = {
      {"leaf insert", Filled(10, true), {[](IsamFileBlockPtr fb) { BTAddKey(fb, 1, 3, NumKey(11)); }}},
      {"root split", Filled(62), {[](IsamFileBlockPtr fb) { BTAddKey(fb, 1, 5, NumKey(63)); }}},
      {"root split with pages from the free chain",
       [](IsamFileBlockPtr fb) {
         Filled(63)(fb);
         // The two leaves merge into one full page, the old root goes: two
         // pages on the free chain for the split.
         Del(fb, 1, NumKey(1), 1);
         ASSERT_EQ(fb->Descr[1].NumberFree, 2);
       },
       {[](IsamFileBlockPtr fb) { BTAddKey(fb, 1, 2, NumKey(64)); }}},
      {"delete from a leaf", Filled(10, true), {[](IsamFileBlockPtr fb) { BTDeleteKey(fb, 2, 4, Key2(4)); }}},
      {"delete from an inner page",
       [&](IsamFileBlockPtr fb) {
         Filled(100)(fb);
         IsamRingBufferRec* root = IsamGetPage(*fb, 1, fb->Descr[1].RootRef);
         ASSERT_NE(root, nullptr);
         ASSERT_FALSE(root->Page.IsLeaf());
         inner_key = std::string(root->Page.Item(1).KeyStr.view());
       },
       {[&](IsamFileBlockPtr fb) { BTDeleteKey(fb, 1, std::stoi(inner_key), inner_key); }}},
      {"merge", Filled(63), {[](IsamFileBlockPtr fb) { BTDeleteKey(fb, 1, 1, NumKey(1)); }}},
      {"record rewrite changing several keys",
       Filled(5, true),
       {[](IsamFileBlockPtr fb) { BTPutRec(fb, 3, Rec(99), false); },
        [](IsamFileBlockPtr fb) { BTDeleteKey(fb, 1, 3, NumKey(3)); },
        [](IsamFileBlockPtr fb) { BTAddKey(fb, 1, 3, NumKey(99)); },
        [](IsamFileBlockPtr fb) { BTDeleteKey(fb, 2, 3, Key2(3)); },
        [](IsamFileBlockPtr fb) { BTAddKey(fb, 2, 3, "99"); }}},
      {"record added in a deleted record's place",
       [](IsamFileBlockPtr fb) {
         AddRecs(fb, 5);
         BTDeleteRec(fb, 2);
         ASSERT_TRUE(IsamOK);
         BTDeleteRec(fb, 4);
         ASSERT_TRUE(IsamOK);
       },
       {[](IsamFileBlockPtr fb) {
         std::int32_t ref = 0;
         BTAddRec(fb, ref, Rec(77));
       }}},
  };
  int points = 0;
  for (const Scenario& s : scenarios) {
    const int n = Sweep(s);
    EXPECT_GT(n, 5) << s.name;
    points += n;
    if (HasFailure()) break;
  }
  RecordProperty("crash_points", points);
  std::printf("[          ] %d crash points\n", points);
}

// A user record in the user database's layout: six keys (name, security,
// expiry date with duplicates, alias, id, real name), Status 0.
constexpr std::int32_t kUserLen = 733;
const std::vector<test::IsamKeyDef> kUserKeys = {{30, false}, {35, true}, {3, true},
                                                 {25, false}, {5, false}, {25, true}};
struct User {
  int id;
  int version;  // a rewrite changes the name, the security and the alias
  std::string Key(int k) const {
    const std::string v = std::to_string(version);
    switch (k) {
      case 1: return "NAME" + std::to_string(id) + "V" + v;
      case 2: return "SEC" + std::to_string(id % 3 + version);
      case 3: return std::string(1, static_cast<char>('A' + id % 4));
      case 4: return version == 0 && id % 2 == 0 ? "" : "ALIAS" + std::to_string(id) + "V" + v;
      case 5: return NumKey(id);
      default: return "REAL" + std::to_string(id % 5);
    }
  }
  std::vector<std::uint8_t> Rec() const {
    std::vector<std::uint8_t> r(kUserLen, static_cast<std::uint8_t>(id * 3 + version));
    std::fill(r.begin(), r.begin() + 4, 0);
    return r;
  }
};
void AddUser(IsamFileBlockPtr fb, const User& u) {
  std::int32_t ref = 0;
  BTAddRec(fb, ref, u.Rec());
  ASSERT_TRUE(IsamOK) << IsamError;
  for (int k = 1; k <= 6; ++k) {
    if (!u.Key(k).empty()) Add(fb, k, u.Key(k), ref);
  }
}
Step Users(int n, std::vector<int> deleted = {}) {
  return [n, deleted](IsamFileBlockPtr fb) {
    for (int id = 1; id <= n; ++id) AddUser(fb, User{id, 0});
    for (const int id : deleted) {
      const User u{id, 0};
      for (int k = 1; k <= 6; ++k) {
        if (!u.Key(k).empty()) Del(fb, k, u.Key(k), id);
      }
      BTDeleteRec(fb, id);
      ASSERT_TRUE(IsamOK) << IsamError;
    }
  };
}
// The calls of the user database's record rewrite: the changed keys out,
// the record, the changed keys in.
std::vector<Step> Rewrite(const User& from, const User& to, std::int32_t ref) {
  std::vector<Step> steps;
  for (int k = 1; k <= 6; ++k) {
    if (!from.Key(k).empty() && from.Key(k) != to.Key(k)) {
      steps.push_back([=](IsamFileBlockPtr fb) { BTDeleteKey(fb, k, ref, from.Key(k)); });
    }
  }
  steps.push_back([=](IsamFileBlockPtr fb) { BTPutRec(fb, ref, to.Rec(), false); });
  for (int k = 1; k <= 6; ++k) {
    if (!to.Key(k).empty() && from.Key(k) != to.Key(k)) {
      steps.push_back([=](IsamFileBlockPtr fb) { BTAddKey(fb, k, ref, to.Key(k)); });
    }
  }
  return steps;
}
// Adding a record with its keys (as AddRecord does), in one step: the
// engine hands out the reference. Failures are those injected.
Step AddRecord(const User& u) {
  return [u](IsamFileBlockPtr fb) {
    std::int32_t ref = 0;
    BTAddRec(fb, ref, u.Rec());
    for (int k = 1; k <= 6 && IsamOK; ++k) {
      if (!u.Key(k).empty()) BTAddKey(fb, k, ref, u.Key(k));
    }
  };
}

// A lock period is one unit: whichever file operation the writer dies at,
// the repaired files hold the state before the whole lock period or after
// it, never a part of it; a record rewrite leaves the caller findable under
// the old keys or the new ones with the matching record. Outside a lock
// period, a record deleted alone comes back whole (its slot is not lost).
TEST_P(IsamSaveCrashTest, ALockPeriodIsUndoneWhole) {
  const User old7{7, 0};
  const User new7{7, 1};
  std::vector<Step> delete_with_keys;
  for (int k = 1; k <= 6; ++k) {
    if (!old7.Key(k).empty()) {
      delete_with_keys.push_back([=](IsamFileBlockPtr fb) { BTDeleteKey(fb, k, 7, old7.Key(k)); });
    }
  }
  delete_with_keys.push_back([](IsamFileBlockPtr fb) { BTDeleteRec(fb, 7); });
  std::vector<Step> many_adds;
  for (int i = 0; i < 400; ++i) {
    many_adds.push_back([i](IsamFileBlockPtr fb) { BTAddKey(fb, 1, 1, NumKey(1000 + i * 7 % 400)); });
  }
  struct Case {
    Scenario s;
    bool locked;
  };
  const Case cases[] = {
      {{"user record rewrite", Users(20), Rewrite(old7, new7, 7), kUserLen, kUserKeys}, true},
      {{"two records with their keys added in deleted records' places", Users(20, {3, 5}),
        {AddRecord(User{31, 0}), AddRecord(User{32, 0})}, kUserLen, kUserKeys},
       true},
      {{"record with its keys added at the end", Users(20), {AddRecord(User{33, 0})}, kUserLen, kUserKeys},
       true},
      {{"record deleted with its keys", Users(20), delete_with_keys, kUserLen, kUserKeys}, true},
      {{"400 keys added, pages written before the unlock", Filled(40), many_adds}, true},
      {{"record deleted alone",
        [](IsamFileBlockPtr fb) { AddRecs(fb, 4); },
        {[](IsamFileBlockPtr fb) { BTDeleteRec(fb, 2); }}},
       false},
  };
  int points = 0;
  for (const Case& c : cases) {
    const int n = Sweep(c.s, c.locked);
    EXPECT_GT(n, 5) << c.s.name;
    points += n;
    if (HasFailure()) break;
  }
  std::printf("[          ] %d crash points\n", points);
}

// Under a network the workstation that repairs a dead writer's journal can
// die too, at any file operation of its repair: whoever opens the block
// next still finds a journal it can apply or the flag sets, never a file it
// cannot repair (a slot written into the raw dialog file before the flag
// sets' mark made it a journal of zeros).
TEST_P(IsamSaveCrashTest, ARepairThatDiesAnywhereLeavesARepairableBlock) {
  if (!net()) GTEST_SKIP() << "the repair by another workstation is a network's";
  {
    platform::ScopedFs use(mem_);
    BTCreateFileBlock(kName, 30, 2, test::MakeIndDescr({{5, false}, {3, true}}));
    ASSERT_TRUE(IsamOK);
  }
  IsamFileBlockPtr fb = Open(mem_);
  ASSERT_TRUE(fb);
  Run(fb, {Filled(10)}, true);
  BTCloseFileBlock(fb);
  const test::FileSnapshot before(mem_, kFiles);
  const std::vector<Step> steps = {[](IsamFileBlockPtr b) { BTAddKey(b, 1, 3, NumKey(50)); },
                                   [](IsamFileBlockPtr b) { BTDeleteKey(b, 1, 4, NumKey(4)); }};
  platform::FaultFileSystem reader_fault{mem_};
  // The writer dies late in its lock period, with its journal written.
  std::uint64_t writer_dies_at = 0;
  for (std::uint64_t k = 1; k < 200 && writer_dies_at == 0; ++k) {
    before.Restore(mem_, kFiles);
    IsamFileBlockPtr writer = Open(fault_);
    ASSERT_TRUE(writer);
    fault_.ResetCounts();
    fault_.FailNth(platform::FsOp::kAny, k, platform::kDosWriteFault, true);
    Run(writer, steps, true);
    BTCloseFileBlock(writer);
    fault_.Disarm();
    // A journal holds entries from offset 1, flag sets the mark 2000 there.
    std::vector<std::uint8_t> dia;
    mem_.ReadAll(kFiles[2], dia);
    if (dia.size() > 100 && !(dia[1] == 2000 % 256 && dia[2] == 2000 / 256)) writer_dies_at = k;
  }
  ASSERT_NE(writer_dies_at, 0u) << "no crash point leaves a journal";

  int points = 0;
  for (std::uint64_t j = 1; j < 400; ++j) {
    SCOPED_TRACE("the repairing workstation dies at its file operation " + std::to_string(j));
    before.Restore(mem_, kFiles);
    IsamFileBlockPtr reader = Open(reader_fault);
    IsamFileBlockPtr writer = Open(fault_);
    ASSERT_TRUE(reader && writer);
    fault_.ResetCounts();
    fault_.FailNth(platform::FsOp::kAny, writer_dies_at, platform::kDosWriteFault, true);
    Run(writer, steps, true);
    BTCloseFileBlock(writer);
    fault_.Disarm();

    reader_fault.ResetCounts();
    reader_fault.FailNth(platform::FsOp::kAny, j, platform::kDosWriteFault, true);
    std::int32_t ref = 0;
    std::string key;
    {
      platform::ScopedFs use(reader_fault);
      BTClearKey(reader, 1);
      BTNextKey(reader, 1, ref, key);  // its read finds the journal and repairs
    }
    const bool died = reader_fault.fired();
    BTCloseFileBlock(reader);
    reader_fault.Disarm();

    IsamFileBlockPtr again = Open(mem_);
    ASSERT_TRUE(again) << "the next opener cannot repair: " << IsamError;
    BTCloseFileBlock(again);
    platform::ScopedFs use(mem_);
    const IsamCheckReport check = IsamCheckFileBlock(kName);
    EXPECT_TRUE(check.consistent()) << (check.problems.empty() ? "unreadable" : check.problems.front());
    ++points;
    if (!died || HasFailure()) break;
  }
  EXPECT_GT(points, 5);
}

INSTANTIATE_TEST_SUITE_P(Modes, IsamSaveCrashTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "MsNet" : "NoNet"; });

}  // namespace
}  // namespace qv
