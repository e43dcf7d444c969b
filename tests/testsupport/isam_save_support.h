// Helpers for tests of save mode and network use: what a file block holds
// (every key's entries and every record), read through a separate read-only
// open, and snapshots of its files in an in-memory file system.
// Header-only, like isam_test_support.h.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "data/isam/isam.h"
#include "platform/memory_file_system.h"

namespace qv::test {

// Everything a caller can see of a file block.
struct IsamContent {
  std::vector<std::vector<std::pair<std::string, std::int32_t>>> keys;  // per key, in order
  std::vector<std::string> records;                                     // 1..NumRec
  bool operator==(const IsamContent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const IsamContent& c) {
  for (std::size_t k = 0; k < c.keys.size(); ++k) {
    os << "key " << k + 1 << ":";
    for (const auto& [key, ref] : c.keys[k]) os << " " << key << "/" << ref;
    os << "\n";
  }
  return os << c.records.size() << " records\n";
}

// What the open file block `fb` shows: every key walked from the start and
// every record read.
inline IsamContent IsamContentOf(IsamFileBlockPtr fb) {
  IsamContent c;
  for (int k = 1; k <= BTNrOfKeys(fb); ++k) {
    auto& entries = c.keys.emplace_back();
    BTClearKey(fb, k);
    std::string key;
    std::int32_t ref = 0;
    for (;;) {
      BTNextKey(fb, k, ref, key);
      if (!IsamOK) break;
      entries.emplace_back(key, ref);
    }
    EXPECT_EQ(IsamError, kIsamNoLargerKey) << "walking key " << k;
  }
  std::string rec(static_cast<std::size_t>(BTDatLen(fb)), '\0');
  for (std::int32_t r = 1; r <= BTFileLen(fb); ++r) {
    BTGetRec(fb, r, std::span(reinterpret_cast<std::uint8_t*>(rec.data()), rec.size()), false);
    EXPECT_TRUE(IsamOK) << "record " << r << ": " << IsamError;
    c.records.push_back(rec);
  }
  // A deleted record holds only its link; the rest of its bytes mean nothing.
  std::int32_t free = fb->Descr[0].FirstFree;
  for (std::int32_t i = 0;
       free >= 1 && free <= static_cast<std::int32_t>(c.records.size()) && i <= fb->Descr[0].NumberFree;
       ++i) {
    std::string& slot = c.records[static_cast<std::size_t>(free - 1)];
    std::memcpy(&free, slot.data(), 4);
    slot = "<free>";
  }
  return c;
}

// Reads the file block `name` through a read-only open of its own.
inline IsamContent ReadIsamContent(std::string_view name) {
  const bool was_ok = IsamOK;
  const std::uint16_t was_error = IsamError;
  IsamFileBlockPtr fb = nullptr;
  BTOpenFileBlock(fb, name, true, false, false, false);
  if (!IsamOK) {
    ADD_FAILURE() << "cannot read " << name << ": " << IsamError;
    return {};
  }
  IsamContent c = IsamContentOf(fb);
  BTCloseFileBlock(fb);
  IsamOK = was_ok;
  IsamError = was_error;
  return c;
}

// The bytes of some files, to put back before each run of a sweep.
class FileSnapshot {
 public:
  FileSnapshot() = default;
  FileSnapshot(platform::MemoryFileSystem& fs, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      std::vector<std::uint8_t> b;
      if (fs.ReadAll(n, b)) files_[n] = std::move(b);
    }
  }
  void Restore(platform::MemoryFileSystem& fs, const std::vector<std::string>& names) const {
    for (const std::string& n : names) {
      const auto it = files_.find(n);
      if (it == files_.end()) {
        fs.Delete(n);
      } else {
        fs.WriteAll(n, it->second);
      }
    }
  }

 private:
  std::map<std::string, std::vector<std::uint8_t>> files_;
};

}  // namespace qv::test
