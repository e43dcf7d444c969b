// The B-tree algorithms of one key: find, step to the next entry, add and
// delete, on pages reached through the page buffer.
//
// Callers have made the entry checks (valid block, key number in range).
// Every page number, item count and depth met on the way is bounded: a
// damaged tree fails with 10170, never with a crash or an endless walk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/isam/isam_file_block.h"
#include "data/isam/isam_format.h"
#include "data/isam/isam_keys.h"
#include "data/isam/isam_page_buffer.h"

namespace qv {

// The binary search of one page as the rules give it. When `found`, item K
// matches (and R is K-1); else the entry lies between items R and R+1 (R in
// 0..n) and K means nothing.
struct IsamPageSearch {
  int K = 0;
  int R = 0;
  bool found = false;
};

template <typename Page>
IsamPageSearch IsamSearchItems(const Page& p, int n, std::string_view key, std::int32_t ref, bool dup) {
  int L = 1;
  int R = n;
  int K = 0;
  if (R < 1) return {};
  do {
    K = (L + R) / 2;
    const int c = IsamCompKeys(key, ref, p.Key(K), p.DataRef(K), dup);
    if (c <= 0) R = K - 1;
    if (c >= 0) L = K + 1;
  } while (R >= L);
  return {K, R, L - R == 2};
}

struct IsamUnpackedItems {
  const IsamPage& p;
  std::string_view Key(int i) const { return p.Item(i).KeyStr.view(); }
  std::int32_t DataRef(int i) const { return p.Item(i).DataRef; }
};

inline IsamPageSearch IsamSearchPage(const IsamPage& p, std::string_view key, std::int32_t ref, bool dup) {
  return IsamSearchItems(IsamUnpackedItems{p}, p.ItemsOnPage, key, ref, dup);
}
// On a view with key prefixes the integers decide first: a lower bound over
// them without branches finds the items whose prefix is smaller, and only
// the items with an equal prefix (keys agreeing in their first 8 bytes; the
// prefixes of a page never decrease) need the full comparison. The result
// is that of IsamSearchItems: R counts the items before the entry, and a
// match is item R+1.
inline IsamPageSearch IsamSearchPage(const IsamPageView& v, std::string_view key, std::int32_t ref,
                                     bool dup) {
  if (!v.prefixes) return IsamSearchItems(v, v.ItemsOnPage, key, ref, dup);
  const int n = v.ItemsOnPage;
  if (n < 1) return {};
  // The probes depend on each other; the prefixes (8 to a cache line) are
  // all asked for at once instead of one line after the other.
  for (int i = 0; i < n; i += 8) __builtin_prefetch(v.prefixes + i);
  const std::uint64_t sp = IsamKeyPrefix(key);
  const std::uint64_t* base = v.prefixes;
  for (int len = n; len > 1;) {
    const int half = len / 2;
    base = base[half] < sp ? base + half : base;
    len -= half;
  }
  int R = static_cast<int>(base - v.prefixes) + (*base < sp ? 1 : 0);
  for (; R < n && v.prefixes[R] == sp; ++R) {
    const int c = IsamCompKeys(key, ref, v.Key(R + 1), v.DataRef(R + 1), dup);
    if (c == 0) return {R + 1, R, true};
    if (c < 0) break;
  }
  return {R + 1, R, false};
}

// IsamFindKey: positions key `k` at the entry (key, ref) or after its
// predecessor. On a match `ref` becomes the entry's reference. Returns false
// on an error (IsamError set); `found` tells the result.
bool IsamFindKey(IsamFileBlock& fb, int k, std::string_view key, std::int32_t& ref, bool& found);

// IsamNextKey: steps to the following entry (10250 past the last one,
// 10255 when the position is lost and may not be rebuilt). `from`, if
// given, receives the buffered page the entry was read from (the page
// fetched last).
bool IsamNextKey(IsamFileBlock& fb, int k, std::int32_t& ref, std::string& key,
                 const IsamRingBufferRec** from = nullptr);

// IsamAddKey / IsamDeleteKey: `key` is at most 35 characters.
bool IsamAddKey(IsamFileBlock& fb, int k, std::int32_t ref, std::string_view key);
bool IsamDeleteKey(IsamFileBlock& fb, int k, std::int32_t ref, std::string_view key);

}  // namespace qv
