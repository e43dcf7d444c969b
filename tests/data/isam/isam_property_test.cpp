// Long random sequences of adds, deletes and lookups on four keys of one file
// block (with and without duplicates, short and full-length keys) against an
// ordered model. After every batch the tree passes the consistency walker and
// its walk equals the model; closing and reopening keeps it.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <tuple>

#include "testsupport/isam_test_support.h"

namespace qv {
namespace {

using Entry = std::pair<std::string, std::int32_t>;

struct KeyModel {
  int len;
  bool dup;
  int alphabet;  // letters used: small alphabets make equal keys common
  std::set<Entry> entries;

  bool HasKey(const std::string& k) const {
    auto it = entries.lower_bound({k, INT32_MIN});
    return it != entries.end() && it->first == k;
  }
};

class IsamPropertyTest : public test::IsamTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  static constexpr int kRecords = 400;

  std::string RandomKey(std::mt19937& rng, const KeyModel& m) {
    std::uniform_int_distribution<int> len(1, m.len);
    std::uniform_int_distribution<int> letter(0, m.alphabet - 1);
    std::string k(static_cast<std::size_t>(len(rng)), ' ');
    for (char& c : k) c = static_cast<char>(0x7E + letter(rng));  // straddles 0x7F/0x80
    return k;
  }

  void CheckAgainstModel(const std::vector<KeyModel>& models) {
    ExpectConsistent();
    for (int k = 1; k <= static_cast<int>(models.size()); ++k) {
      const auto& m = models[static_cast<std::size_t>(k - 1)];
      const auto walk = Walk(k);
      ASSERT_EQ(walk, std::vector<Entry>(m.entries.begin(), m.entries.end())) << "key " << k;
      ASSERT_EQ(BTUsedKeys(fb_, k), static_cast<std::int32_t>(m.entries.size()));
    }
  }
};

TEST_P(IsamPropertyTest, RandomOperationsMatchTheModel) {
  std::vector<KeyModel> models = {{35, true, 3, {}}, {35, false, 4, {}}, {3, true, 2, {}}, {5, false, 3, {}}};
  std::vector<test::IsamKeyDef> defs;
  for (const auto& m : models) defs.push_back({m.len, m.dup});
  CreateOpen(21, defs);
  AddRecords(kRecords);

  std::mt19937 rng(GetParam());
  std::uniform_int_distribution<int> pick_key(0, static_cast<int>(models.size()) - 1);
  std::uniform_int_distribution<int> pick_ref(1, kRecords);
  std::uniform_int_distribution<int> percent(0, 99);
  constexpr int kBatches = 16;
  constexpr int kOpsPerBatch = 3000;
  for (int batch = 0; batch < kBatches; ++batch) {
    // Grow for the first half, shrink for the second, so that splits,
    // balancing, merges and root changes all happen.
    const int add_percent = batch < kBatches / 2 ? 75 : 25;
    for (int op = 0; op < kOpsPerBatch; ++op) {
      const int ki = pick_key(rng);
      KeyModel& m = models[static_cast<std::size_t>(ki)];
      const int k = ki + 1;
      const int roll = percent(rng);
      if (roll < add_percent) {
        const std::string key = RandomKey(rng, m);
        const std::int32_t ref = pick_ref(rng);
        const bool exists = m.dup ? m.entries.count({key, ref}) > 0 : m.HasKey(key);
        BTAddKey(fb_, k, ref, key);
        if (exists) {
          ASSERT_EQ(IsamError, kIsamDuplicateKey);
        } else {
          ASSERT_TRUE(IsamOK) << IsamError;
          m.entries.insert({key, ref});
        }
      } else if (roll < 95 && !m.entries.empty()) {
        auto it = m.entries.begin();
        std::advance(it, std::uniform_int_distribution<std::size_t>(0, m.entries.size() - 1)(rng));
        BTDeleteKey(fb_, k, it->second, it->first);
        ASSERT_TRUE(IsamOK) << IsamError;
        m.entries.erase(it);
      } else {
        // A lookup: the lowest reference of a key, or a miss.
        const std::string key = RandomKey(rng, m);
        std::int32_t ref = 0;
        BTFindKey(fb_, k, ref, key);
        auto it = m.entries.lower_bound({key, INT32_MIN});
        if (it != m.entries.end() && it->first == key) {
          ASSERT_TRUE(IsamOK);
          ASSERT_EQ(ref, it->second);
        } else {
          ASSERT_EQ(IsamError, kIsamNoMatchingKey);
        }
        // A delete of an entry that is not there changes nothing.
        if (!m.entries.count({key, 9999})) {
          BTDeleteKey(fb_, k, 9999, key);
          if (!m.dup && m.HasKey(key)) {
            m.entries.erase(m.entries.lower_bound({key, INT32_MIN}));  // without duplicates the key decides
          } else {
            ASSERT_EQ(IsamError, kIsamDeleteKeyNotFound);
          }
        }
      }
    }
    ASSERT_NO_FATAL_FAILURE(CheckAgainstModel(models));
    if (batch % 4 == 3) {
      Close();
      const IsamCheckReport r = IsamCheckFileBlock(kName);
      ASSERT_TRUE(r.consistent()) << (r.problems.empty() ? "" : r.problems.front());
      Open();
      ASSERT_NO_FATAL_FAILURE(CheckAgainstModel(models));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, IsamPropertyTest, ::testing::Values(1u, 2u, 3u, 20240611u));

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The copies of page slots that spare file reads must change no byte of what
// is written: the same run with and without them gives identical files.
class IsamSlotCopiesTest : public test::IsamTest {};

TEST_F(IsamSlotCopiesTest, SameFilesWithAndWithoutSlotCopies) {
  auto run = [&] {
    CreateOpen(21, {{6, true}, {30, false}});
    AddRecords(50);
    std::mt19937 rng(99);
    for (int i = 0; i < 6000; ++i) {
      const std::string k = test::NumKey(static_cast<int>(rng() % 4000));
      const auto ref = static_cast<std::int32_t>(rng() % 50 + 1);
      if (rng() % 3 == 0) {
        BTDeleteKey(fb_, 1, ref, k);
        BTDeleteKey(fb_, 2, ref, k + k);
      } else {
        BTAddKey(fb_, 1, ref, k);
        BTAddKey(fb_, 2, ref, k + k);
      }
      if (i % 1500 == 0) {
        Close();
        Open();
      }
    }
    Close();
    return std::make_pair(Bytes(kDat), Bytes(kIx));
  };
  const auto with = run();
  EXPECT_EQ(IsamEngine().SlotCache.UsedBytes, 0u);  // all copies were freed at close
  IsamEngine().SlotCache.Enabled = false;
  const auto without = run();
  IsamEngine().SlotCache.Enabled = true;
  EXPECT_EQ(with.first, without.first);
  EXPECT_EQ(with.second, without.second);
  EXPECT_GT(with.second.size(), 100000u);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Walks that go on between other operations: adds and deletes on the walked
// key and on another one, lookups that move the position, record reads, a
// status the caller overwrites. Each step hands out what the model says
// follows the entry handed out last (the first entry after the end or a
// cleared position), with and without the copies of page slots (walks over
// packed copies and over unpacked pages), through BTNextKey and through
// BTNextKeyInPlace (whose key, handed back, is what the walk goes on from).
struct WalkModel {
  bool dup;
  std::set<Entry> entries;
  std::optional<Entry> pos;  // the entry handed out last; none: from the start
  std::string key;           // what the caller hands back to BTNextKey
  std::string_view view;     // and to BTNextKeyInPlace
  std::int32_t ref = 0;

  std::optional<Entry> Next() const {
    auto it = !pos  ? entries.begin()
              : dup ? entries.upper_bound(*pos)
                    : entries.upper_bound({pos->first, INT32_MAX});
    if (it == entries.end()) return std::nullopt;
    return *it;
  }
  std::optional<Entry> AtOrAfter(const std::string& k) const {
    auto it = entries.lower_bound({k, INT32_MIN});
    if (it == entries.end()) return std::nullopt;
    return *it;
  }
};

class IsamInterleavedWalkTest : public test::IsamTest,
                                public ::testing::WithParamInterface<std::tuple<unsigned, bool, bool>> {};

TEST_P(IsamInterleavedWalkTest, StepsFollowTheModelBetweenOtherOperations) {
  const auto [seed, copies, in_place] = GetParam();
  IsamEngine().SlotCache.Enabled = copies;
  CreateOpen(21, {{6, true}, {12, false}});
  constexpr int kRecords = 300;
  AddRecords(kRecords);
  std::mt19937 rng(seed);
  std::vector<WalkModel> walks = {{true, {}, {}, {}, {}, 0}, {false, {}, {}, {}, {}, 0}};
  auto random_key = [&](int k) {
    std::string s(static_cast<std::size_t>(rng() % (k == 1 ? 6 : 12)) + 1, ' ');
    for (char& c : s) c = static_cast<char>('A' + rng() % (k == 1 ? 3 : 6));
    return s;
  };
  // Enough entries for trees of three levels.
  for (int k = 1; k <= 2; ++k) {
    WalkModel& w = walks[static_cast<std::size_t>(k - 1)];
    while (w.entries.size() < 2500) {
      const std::string key = random_key(k);
      const auto ref = static_cast<std::int32_t>(rng() % kRecords + 1);
      if (w.dup ? w.entries.count({key, ref}) : w.AtOrAfter(key) && w.AtOrAfter(key)->first == key) continue;
      Add(k, key, ref);
      w.entries.insert({key, ref});
    }
  }
  std::vector<std::uint8_t> rec(21);
  for (int op = 0; op < 40000; ++op) {
    const int k = static_cast<int>(rng() % 2) + 1;
    WalkModel& w = walks[static_cast<std::size_t>(k - 1)];
    const unsigned roll = rng() % 100;
    if (roll < 70) {
      const auto want = w.Next();
      if (in_place) {
        BTNextKeyInPlace(fb_, k, w.ref, w.view);
      } else {
        BTNextKey(fb_, k, w.ref, w.key);
      }
      if (!want) {
        ASSERT_EQ(IsamError, kIsamNoLargerKey) << "op " << op;
        w.pos.reset();
        continue;
      }
      ASSERT_TRUE(IsamOK) << "op " << op << ": " << IsamError;
      ASSERT_EQ(Entry(in_place ? std::string(w.view) : w.key, w.ref), *want) << "op " << op << " key " << k;
      w.pos = want;
    } else if (roll < 80) {
      const std::string key = random_key(k);
      const auto ref = static_cast<std::int32_t>(rng() % kRecords + 1);
      const auto at = w.AtOrAfter(key);
      const bool exists = w.dup ? w.entries.count({key, ref}) > 0 : at && at->first == key;
      BTAddKey(fb_, k, ref, key);
      ASSERT_EQ(IsamOK, !exists) << IsamError;
      if (!exists) w.entries.insert({key, ref});
    } else if (roll < 90 && !w.entries.empty()) {
      auto it = w.entries.begin();
      std::advance(it, static_cast<std::ptrdiff_t>(rng() % w.entries.size()));
      Del(k, it->first, it->second);
      w.entries.erase(it);
    } else if (roll < 94) {
      std::string key = random_key(k);
      const auto want = w.AtOrAfter(key);
      std::int32_t ref = 0;
      BTSearchKey(fb_, k, ref, key);
      if (!want) {
        ASSERT_EQ(IsamError, kIsamNoKeyFound);
        w.pos.reset();
        continue;
      }
      ASSERT_TRUE(IsamOK) << IsamError;
      ASSERT_EQ(Entry(key, ref), *want);
      w.pos = want;
      w.key = key;
      w.view = w.key;
      w.ref = ref;
    } else if (roll < 96 && !w.entries.empty()) {
      auto it = w.entries.begin();
      std::advance(it, static_cast<std::ptrdiff_t>(rng() % w.entries.size()));
      const auto want = w.AtOrAfter(it->first);
      std::int32_t ref = 0;
      BTFindKey(fb_, k, ref, it->first);
      ASSERT_TRUE(IsamOK) << IsamError;
      ASSERT_EQ(ref, want->second);
      w.pos = want;
      w.key = want->first;
      w.view = w.key;
      w.ref = ref;
    } else if (roll < 98) {
      BTGetRec(fb_, static_cast<std::int32_t>(rng() % kRecords + 1), std::span(rec), false);
      ASSERT_TRUE(IsamOK) << IsamError;
      IsamOK = false;  // the caller's own use of the status: the next step sets it again
      IsamError = kIsamNoMatchingKey;
    } else {
      BTClearKey(fb_, k);
      w.pos.reset();
    }
  }
  ExpectConsistent();
  IsamEngine().SlotCache.Enabled = true;
}

INSTANTIATE_TEST_SUITE_P(SeedsAndCopies, IsamInterleavedWalkTest,
                         ::testing::Combine(::testing::Values(5u, 77u), ::testing::Bool(),
                                            ::testing::Bool()));

}  // namespace
}  // namespace qv
