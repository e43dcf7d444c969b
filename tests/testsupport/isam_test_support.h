// Helpers for tests of the ISAM engine: an in-memory file system with the
// engine started on it, key definitions, raw page decoding straight from the
// file bytes (independent of the engine's own codec), and byte poking.
// Header-only, so that it needs no link order against the data library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/isam/isam.h"
#include "data/isam/isam_check.h"
#include "platform/memory_file_system.h"

namespace qv::test {

struct IsamKeyDef {
  int len;
  bool dup;
};

inline IsamIndDescr MakeIndDescr(const std::vector<IsamKeyDef>& keys) {
  IsamIndDescr d{};
  for (std::size_t i = 0; i < keys.size() && i < static_cast<std::size_t>(MaxNrOfKeys); ++i) {
    d.Key[i].KeyL = static_cast<std::uint8_t>(keys[i].len);
    d.Key[i].AllowDupK = keys[i].dup;
  }
  return d;
}

// One page as the file holds it, decoded by hand.
struct RawPage {
  int items = 0;
  std::int32_t bckw = 0;
  std::vector<std::string> keys;
  std::vector<std::int32_t> refs;
  std::vector<std::int32_t> children;
};

inline std::int32_t GetS32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
inline std::uint16_t GetU16(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint16_t v = 0;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}
inline void PutS32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}
inline void PutU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  std::memcpy(b.data() + at, &v, 2);
}

// A memory file system with the engine running on it, reset afterwards.
class IsamTest : public ::testing::Test {
 protected:
  static constexpr const char* kName = "C:\\DB\\TEST";
  static constexpr const char* kDat = "C:\\DB\\TEST.DAT";
  static constexpr const char* kIx = "C:\\DB\\TEST.IX";
  static constexpr const char* kDia = "C:\\DB\\TEST.DIA";

  void SetUp() override {
    IsamResetEngine();
    fs_.MakeDirs("C:\\DB");
    ASSERT_EQ(BTInitIsam(NoNet, 0x40000000, 0), 8);
  }
  void TearDown() override { IsamResetEngine(); }

  void Create(std::int32_t reclen, const std::vector<IsamKeyDef>& keys) {
    BTCreateFileBlock(kName, reclen, static_cast<int>(keys.size()), MakeIndDescr(keys));
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  void Open() {
    BTOpenFileBlock(fb_, kName, false, false, false, false);
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  void Close() {
    BTCloseFileBlock(fb_);
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  void CreateOpen(std::int32_t reclen, const std::vector<IsamKeyDef>& keys) {
    Create(reclen, keys);
    Open();
  }

  std::vector<std::uint8_t> Bytes(const char* path) {
    std::vector<std::uint8_t> b;
    fs_.ReadAll(path, b);
    return b;
  }
  void SetBytes(const char* path, const std::vector<std::uint8_t>& b) { fs_.WriteAll(path, b); }

  // Allocates `n` data records (so that references 1..n are live).
  void AddRecords(int n) {
    std::vector<std::uint8_t> rec(static_cast<std::size_t>(BTDatLen(fb_)), 0);
    for (int i = 0; i < n; ++i) {
      std::int32_t ref = 0;
      BTAddRec(fb_, ref, rec);
      ASSERT_TRUE(IsamOK) << IsamError;
    }
  }
  void Add(int key, const std::string& k, std::int32_t ref) {
    BTAddKey(fb_, key, ref, k);
    ASSERT_TRUE(IsamOK) << "add " << k << ": " << IsamError;
  }
  void Del(int key, const std::string& k, std::int32_t ref) {
    BTDeleteKey(fb_, key, ref, k);
    ASSERT_TRUE(IsamOK) << "delete " << k << ": " << IsamError;
  }

  // Every entry of a key in order, through BTNextKey from a cleared position.
  std::vector<std::pair<std::string, std::int32_t>> Walk(int key) {
    std::vector<std::pair<std::string, std::int32_t>> out;
    BTClearKey(fb_, key);
    std::string k;
    std::int32_t ref = 0;
    for (;;) {
      BTNextKey(fb_, key, ref, k);
      if (!IsamOK) break;
      out.emplace_back(k, ref);
    }
    EXPECT_EQ(IsamError, kIsamNoLargerKey);
    return out;
  }

  // Page `page` of key `key` decoded from the closed files.
  RawPage Page(int key, std::int32_t page) {
    const auto dat = Bytes(kDat);
    const auto ix = Bytes(kIx);
    std::vector<int> key_lens;
    std::size_t ofs = 0;
    for (int k = 0; k < GetS32(dat, 16); ++k) {
      const std::int32_t len_rec = GetS32(ix, ofs + 12);
      key_lens.push_back((len_rec - 564) / 62);
      ofs += static_cast<std::size_t>(len_rec);
    }
    return DecodePage(ix, key_lens, key, page);
  }

  // Offset of page `page` of key `key` in the index file.
  static std::size_t PageAt(const std::vector<int>& key_lens, int key, std::int32_t page) {
    std::size_t block_len = 0;
    std::size_t block_ofs = 0;
    for (std::size_t i = 0; i < key_lens.size(); ++i) {
      if (static_cast<int>(i) == key - 1) block_ofs = block_len;
      block_len += static_cast<std::size_t>(62 * key_lens[i] + 564);
    }
    return static_cast<std::size_t>(page) * block_len + block_ofs;
  }

  static RawPage DecodePage(const std::vector<std::uint8_t>& ix, const std::vector<int>& key_lens, int key,
                            std::int32_t page) {
    const int key_len = key_lens[static_cast<std::size_t>(key - 1)];
    const std::size_t at = PageAt(key_lens, key, page);
    RawPage p;
    if (at + 6 > ix.size()) return p;
    p.items = GetU16(ix, at);
    p.bckw = GetS32(ix, at + 2);
    for (int i = 0; i < p.items && i < 62; ++i) {
      const std::size_t it = at + 6 + static_cast<std::size_t>(i * (key_len + 9));
      p.refs.push_back(GetS32(ix, it));
      p.children.push_back(GetS32(ix, it + 4));
      p.keys.emplace_back(reinterpret_cast<const char*>(ix.data() + it + 9), ix[it + 8]);
    }
    return p;
  }

  void ExpectConsistent() {
    const IsamCheckReport r = CheckInvariants(*fb_);
    EXPECT_TRUE(r.consistent()) << (r.problems.empty() ? std::string("unreadable") : r.problems.front());
  }

  platform::MemoryFileSystem fs_;
  platform::ScopedFs scoped_{fs_};
  IsamFileBlockPtr fb_ = nullptr;
};

// Four-digit keys, so that numeric and key order agree.
inline std::string NumKey(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", i);
  return buf;
}

}  // namespace qv::test
