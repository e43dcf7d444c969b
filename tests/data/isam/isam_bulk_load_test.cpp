// The bulk loader against the engine itself: a file block loaded bottom-up
// must read exactly like one built by adding the same records and entries
// one by one (same data file bytes, same walks, same lookups and searches,
// the checker's verdict), at the sizes where the tree changes shape; bad
// input is refused before any file is touched, and a failed write leaves no
// file block behind.
#include "data/isam/isam_bulk_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>

#include "testsupport/isam_test_support.h"

namespace qv {
namespace {

using test::IsamKeyDef;
using test::MakeIndDescr;

constexpr const char* kBulk = "C:\\DB\\BULK";
constexpr const char* kBulkDat = "C:\\DB\\BULK.DAT";
constexpr const char* kBulkIx = "C:\\DB\\BULK.IX";
constexpr std::int32_t kRecLen = 23;

// Key 1 unique up to 8 bytes, key 2 with duplicates, key 3 left empty,
// key 4 unique and short.
const std::vector<IsamKeyDef> kKeys = {{8, false}, {12, true}, {2, false}, {4, false}};

struct Data {
  std::vector<std::uint8_t> records;
  std::vector<std::string> strings[4];
  std::vector<IsamBulkKeyEntry> entries[4];

  std::span<const std::uint8_t> Records() const { return records; }
  std::array<std::span<const IsamBulkKeyEntry>, 4> Keys() const {
    return {entries[0], entries[1], entries[2], entries[3]};
  }
};

// `n` records; key 1 holds one entry per record (keys of 1..8 bytes, bytes
// above 0x7F among them, so that the order is unsigned), key 2 one per
// record from a pool of few names, key 4 one per tenth record.
Data MakeData(int n, unsigned seed) {
  Data d;
  std::mt19937 rng(seed);
  d.records.resize(static_cast<std::size_t>(n) * kRecLen);
  for (auto& b : d.records) b = static_cast<std::uint8_t>(rng());
  std::set<std::pair<std::string, std::int32_t>> k1, k2, k4;
  std::set<std::string> used1;
  std::uniform_int_distribution<int> len(1, 8), byte(0x30, 0xC0);
  for (int ref = 1; ref <= n; ++ref) {
    std::string key;
    do {
      key.assign(static_cast<std::size_t>(len(rng)), ' ');
      for (char& c : key) c = static_cast<char>(byte(rng));
    } while (!used1.insert(key).second);
    k1.insert({key, ref});
    k2.insert({"NAME" + std::to_string(rng() % 7), ref});
    if (ref % 10 == 0) k4.insert({test::NumKey(ref), ref});
  }
  // The sets order as the index does (unsigned bytes, then references).
  auto take = [&](int k, const std::set<std::pair<std::string, std::int32_t>>& s) {
    for (const auto& [key, ref] : s) d.strings[k].push_back(key);
    std::size_t i = 0;
    for (const auto& [key, ref] : s) d.entries[k].push_back({d.strings[k][i++], ref});
  };
  take(0, k1);
  take(1, k2);
  take(3, k4);
  return d;
}

class IsamBulkLoadTest : public test::IsamTest {
 protected:
  // The same data added record by record and entry by entry, in random
  // order, through the engine.
  void BuildOneByOne(const Data& d) {
    Create(kRecLen, kKeys);
    Open();
    const int n = static_cast<int>(d.records.size() / kRecLen);
    for (int i = 0; i < n; ++i) {
      std::int32_t ref = 0;
      BTAddRec(fb_, ref, std::span(d.records).subspan(static_cast<std::size_t>(i) * kRecLen, kRecLen));
      ASSERT_TRUE(IsamOK) << IsamError;
    }
    std::mt19937 rng(7);
    for (int k = 1; k <= 4; ++k) {
      std::vector<IsamBulkKeyEntry> shuffled = d.entries[k - 1];
      std::shuffle(shuffled.begin(), shuffled.end(), rng);
      for (const auto& e : shuffled) Add(k, std::string(e.Key), e.Ref);
    }
    Close();
  }

  bool Load(const Data& d, const IsamIndDescr& descr = MakeIndDescr(kKeys)) {
    const auto keys = d.Keys();
    return IsamBulkLoadFileBlock(kBulk, kRecLen, 4, descr, d.Records(), keys);
  }

  struct Reading {
    std::vector<std::vector<std::pair<std::string, std::int32_t>>> walks;
    std::vector<std::string> lookups;  // one line per find or search
    std::int32_t file_len = 0, used_recs = 0;
    std::vector<std::int32_t> used_keys;
  };

  // What a reader gets from a file block: every walk, and finds and
  // searches for every key, its neighbours and beyond both ends.
  Reading Read(const char* name, const Data& d) {
    Reading r;
    BTOpenFileBlock(fb_, name, true, false, false, false);
    EXPECT_TRUE(IsamOK) << IsamError;
    if (!IsamOK) return r;
    r.file_len = BTFileLen(fb_);
    r.used_recs = BTUsedRecs(fb_);
    for (int k = 1; k <= 4; ++k) {
      r.walks.push_back(Walk(k));
      r.used_keys.push_back(BTUsedKeys(fb_, k));
      std::vector<std::string> probes = {"", "\xFF\xFF\xFF", "0"};
      for (const auto& s : d.strings[k - 1]) {
        probes.push_back(s);
        probes.push_back(s + "\x01");
        probes.push_back(s.substr(0, s.size() - 1));
      }
      for (const std::string& p : probes) {
        std::int32_t ref = -1;
        BTFindKey(fb_, k, ref, p);
        r.lookups.push_back("find " + std::to_string(k) + " " + p + ": " + std::to_string(IsamError) + " " +
                            std::to_string(ref));
        std::string key = p;
        ref = -1;
        BTSearchKey(fb_, k, ref, key);
        r.lookups.push_back("search " + std::to_string(k) + " " + p + ": " + std::to_string(IsamError) + " " +
                            key + " " + std::to_string(ref));
        // The walk goes on from a search as it does from a walk.
        BTNextKey(fb_, k, ref, key);
        r.lookups.push_back("next: " + std::to_string(IsamError) + " " + key + " " + std::to_string(ref));
      }
    }
    Close();
    return r;
  }

  std::int32_t PagesOfKey(const char* ix, int k) {
    const auto b = Bytes(ix);
    std::size_t ofs = 0;
    for (int i = 1; i < k; ++i) ofs += static_cast<std::size_t>(test::GetS32(b, ofs + 12));
    return test::GetS32(b, ofs + 8);
  }
};

TEST_F(IsamBulkLoadTest, ReadsAsTheBlockBuiltOneByOne) {
  // 62 and 3968 fill one and two levels exactly; one more entry adds a level.
  for (const int n : {1, 62, 63, 124, 125, 126, 189, 3968, 3969, 9000}) {
    SCOPED_TRACE("records " + std::to_string(n));
    const Data d = MakeData(n, static_cast<unsigned>(n));
    BuildOneByOne(d);
    ASSERT_TRUE(Load(d)) << IsamError;

    EXPECT_EQ(Bytes(kBulkDat), Bytes(kDat));
    const IsamCheckReport engine = IsamCheckFileBlock(kName);
    const IsamCheckReport bulk = IsamCheckFileBlock(kBulk);
    EXPECT_TRUE(engine.consistent());
    EXPECT_TRUE(bulk.consistent()) << (bulk.problems.empty() ? "unreadable" : bulk.problems.front());
    EXPECT_EQ(bulk.entries, engine.entries);
    EXPECT_EQ(bulk.records_in_no_index, engine.records_in_no_index);
    // Full pages: never more pages than adding one by one takes.
    for (int k = 1; k <= 4; ++k) EXPECT_LE(PagesOfKey(kBulkIx, k), PagesOfKey(kIx, k)) << "key " << k;

    const Reading want = Read(kName, d);
    const Reading got = Read(kBulk, d);
    ASSERT_EQ(got.walks.size(), 4u);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(got.walks[k].size(), d.entries[k].size());
      EXPECT_EQ(got.walks[k], want.walks[k]) << "key " << k + 1;
    }
    EXPECT_EQ(got.lookups, want.lookups);
    EXPECT_EQ(got.used_keys, want.used_keys);
    EXPECT_EQ(got.file_len, want.file_len);
    EXPECT_EQ(got.used_recs, want.used_recs);

    // The engine goes on from a loaded block: add and delete, still sound.
    BTOpenFileBlock(fb_, kBulk, false, false, false, false);
    ASSERT_TRUE(IsamOK) << IsamError;
    Add(2, "NAMEX", 1);
    Del(1, std::string(d.entries[0][n / 2].Key), d.entries[0][n / 2].Ref);
    ExpectConsistent();
    Close();
    EXPECT_TRUE(IsamCheckFileBlock(kBulk).consistent());
  }
}

TEST_F(IsamBulkLoadTest, NoRecordsAndNoEntries) {
  const Data d = MakeData(0, 1);
  BuildOneByOne(d);
  ASSERT_TRUE(Load(d)) << IsamError;
  EXPECT_EQ(Bytes(kBulkDat), Bytes(kDat));
  EXPECT_EQ(Bytes(kBulkIx), Bytes(kIx));  // block 0 only
  EXPECT_TRUE(IsamCheckFileBlock(kBulk).consistent());
}

TEST_F(IsamBulkLoadTest, BadInputIsRefusedAndTheOldBlockKept) {
  const Data good = MakeData(100, 3);
  ASSERT_TRUE(Load(good));
  const auto dat = Bytes(kBulkDat), ix = Bytes(kBulkIx);

  struct Case {
    const char* what;
    std::uint16_t error;
    void (*spoil)(Data&, IsamIndDescr&);
  };
  const Case cases[] = {
      {"out of order", kIsamInconsistent,
       [](Data& d, IsamIndDescr&) { std::swap(d.entries[0][3], d.entries[0][4]); }},
      {"key twice without duplicates", kIsamDuplicateKey,
       [](Data& d, IsamIndDescr&) { d.entries[0][5].Key = d.entries[0][4].Key; }},
      {"entry twice with duplicates", kIsamDuplicateKey,
       [](Data& d, IsamIndDescr&) { d.entries[1][5] = d.entries[1][4]; }},
      {"key longer than KeyL", kIsamKeyTooLong,
       [](Data& d, IsamIndDescr&) { d.entries[3][0].Key = "00000"; }},
      {"reference 0", kIsamRecordOutOfRange, [](Data& d, IsamIndDescr&) { d.entries[1][0].Ref = 0; }},
      {"reference past the records", kIsamRecordOutOfRange,
       [](Data& d, IsamIndDescr&) { d.entries[1].back().Ref = 101; }},
      {"part of a record", kIsamBadRecordLength, [](Data& d, IsamIndDescr&) { d.records.pop_back(); }},
      {"key length 0", kIsamCreateKeyTooLong, [](Data&, IsamIndDescr& k) { k.Key[2].KeyL = 0; }},
  };
  for (const Case& c : cases) {
    Data d = MakeData(100, 3);
    IsamIndDescr descr = MakeIndDescr(kKeys);
    c.spoil(d, descr);
    EXPECT_FALSE(Load(d, descr)) << c.what;
    EXPECT_EQ(IsamError, c.error) << c.what;
    EXPECT_EQ(Bytes(kBulkDat), dat) << c.what;
    EXPECT_EQ(Bytes(kBulkIx), ix) << c.what;
  }
  // Keys are cut to MaxKeyLen before the length is checked, as BTAddKey
  // cuts them; the definition of key 4 is widened to 35 for that.
  Data d = MakeData(100, 3);
  IsamIndDescr descr = MakeIndDescr(kKeys);
  descr.Key[3].KeyL = MaxKeyLen;
  const std::string long_key = std::string(d.entries[3][0].Key) + std::string(40, '0');
  d.entries[3][0].Key = long_key;
  ASSERT_TRUE(Load(d, descr)) << IsamError;
  BTOpenFileBlock(fb_, kBulk, true, false, false, false);
  ASSERT_TRUE(IsamOK);
  EXPECT_EQ(Walk(4).front().first, long_key.substr(0, MaxKeyLen));
  Close();
}

TEST_F(IsamBulkLoadTest, AFailedWriteLeavesNoFileBlock) {
  const Data d = MakeData(3000, 5);
  ASSERT_TRUE(Load(d));
  const std::uint64_t dat_size = Bytes(kBulkDat).size(), ix_size = Bytes(kBulkIx).size();
  fs_.Delete(kBulkDat);
  fs_.Delete(kBulkIx);
  const std::uint64_t base = fs_.UsedBytes();
  // Room for nothing, for part of the data file, for it and part of the
  // index, and for all but the last byte.
  for (const std::uint64_t room :
       {std::uint64_t{0}, dat_size / 2, dat_size + ix_size / 2, dat_size + ix_size - 1}) {
    fs_.SetCapacity(base + room);
    EXPECT_FALSE(Load(d)) << room;
    EXPECT_NE(IsamError, 0) << room;
    EXPECT_FALSE(fs_.Exists(kBulkDat)) << room;
    EXPECT_FALSE(fs_.Exists(kBulkIx)) << room;
  }
  fs_.SetCapacity(base + dat_size + ix_size);
  EXPECT_TRUE(Load(d)) << IsamError;
  EXPECT_TRUE(IsamCheckFileBlock(kBulk).consistent());
}

TEST_F(IsamBulkLoadTest, ProgressCountsEveryRecordAndEntryOnce) {
  const Data d = MakeData(9000, 9);
  std::uint64_t total = d.records.size() / kRecLen;
  for (const auto& e : d.entries) total += e.size();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
  const auto keys = d.Keys();
  ASSERT_TRUE(
      IsamBulkLoadFileBlock(kBulk, kRecLen, 4, MakeIndDescr(kKeys), d.Records(), keys,
                            [&](std::uint64_t done, std::uint64_t all) { told.emplace_back(done, all); }));
  ASSERT_GT(told.size(), 2u);
  for (std::size_t i = 0; i < told.size(); ++i) {
    EXPECT_EQ(told[i].second, total);
    if (i > 0) {
      EXPECT_GT(told[i].first, told[i - 1].first);
    }
  }
  EXPECT_EQ(told.back().first, total);
}

}  // namespace
}  // namespace qv
