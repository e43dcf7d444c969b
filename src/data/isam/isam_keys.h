// The order of index entries (IsamCompKeys): unsigned bytes, a prefix before
// the longer key, and, in an index with duplicates, the record number last.
//
// Pure comparison; inline because every search step uses it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qv {

// Negative, zero or positive as the entry (k1, r1) is smaller than, equal to
// or larger than (k2, r2). Without duplicates the references do not count.
inline int IsamCompKeys(std::string_view k1, std::int32_t r1, std::string_view k2, std::int32_t r2,
                        bool AllowDupKeys) {
  const std::size_t n = std::min(k1.size(), k2.size());
  if (n != 0) {
    // Most comparisons are decided by the first byte.
    const auto a = static_cast<unsigned char>(k1[0]);
    const auto b = static_cast<unsigned char>(k2[0]);
    if (a != b) return a < b ? -1 : 1;
    if (const int c = std::memcmp(k1.data(), k2.data(), n); c != 0) return c;
  }
  if (k1.size() != k2.size()) return k1.size() < k2.size() ? -1 : 1;
  if (!AllowDupKeys || r1 == r2) return 0;
  return r1 < r2 ? -1 : 1;
}

// out := k, with fixed-size copies (a key is at most 35 bytes): a copy of
// unknown length would be a slow string instruction for every key a walk
// hands out.
inline void IsamAssignKey(std::string& out, std::string_view k) {
  const std::size_t n = k.size();
  out.resize(n);
  char* d = out.data();
  const char* s = k.data();
  if (n >= 16) {
    std::memcpy(d, s, 16);
    if (n > 32) std::memcpy(d + 16, s + 16, 16);
    std::memcpy(d + n - 16, s + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
  }
}

// The first 8 bytes of a key, big-endian, zero after its end: comparing two
// prefixes as integers orders them as IsamCompKeys orders the keys, except
// that equal prefixes (keys that agree in their first 8 bytes, or one a
// prefix of the other there) still need the full comparison.
// A key of 8 bytes or more is one fixed load (a copy of unknown length into
// the integer would be read back before the copy has settled).
inline std::uint64_t IsamKeyPrefix(std::string_view k) {
  std::uint64_t v = 0;
  if (k.size() >= 8) {
    std::memcpy(&v, k.data(), 8);
    return __builtin_bswap64(v);
  }
  for (std::size_t i = 0; i < k.size(); ++i)
    v |= std::uint64_t{static_cast<unsigned char>(k[i])} << (56 - 8 * i);
  return v;
}

}  // namespace qv
