// What SGR sequences do to the screen writer's attribute, and the memo of
// the sequences met lately.
//
// ANSI art and colour codes repeat a few dozen colour sequences over and
// over: the writer looks a whole sequence up by its bytes before it parses
// one, and stores what a parsed one did.
//
// Must never: hold anything but what the bytes of a sequence decide.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "output/byte_scan.h"
#include "output/colour_codes.h"

namespace qv {

// What an SGR parameter does to the attribute: attr = attr & keep | set.
// 0 is attribute 7, 1 bright, 5 and 6 blink, 8 attribute 0, 30-37 and
// 40-47 the colours through ColorTable; 7 (reverse) is done apart; every
// other value changes nothing.
struct SgrEffect {
  std::uint8_t keep = 0xFF;
  std::uint8_t set = 0;
};
constexpr std::array<SgrEffect, 256> MakeSgrEffects() {
  std::array<SgrEffect, 256> t{};
  t[0] = {0x00, 0x07};
  t[1] = {0xFF, 0x08};
  t[5] = t[6] = {0xFF, 0x80};
  t[8] = {0x00, 0x00};
  for (int k = 0; k < 8; ++k) {
    t[30 + k] = {static_cast<std::uint8_t>(~0x07 & 0xFF), ColorTable[k]};
    t[40 + k] = {static_cast<std::uint8_t>(~0x70 & 0xFF), static_cast<std::uint8_t>(ColorTable[k] << 4)};
  }
  return t;
}
inline constexpr std::array<SgrEffect, 256> kSgrEffect = MakeSgrEffects();

// The effect of a whole SGR parameter list, as one keep/set pair: applying
// (k1, s1) and then (k2, s2) is applying (k1 & k2, s1 & k2 | s2). False when
// the list reverses the colours, which no such pair expresses.
inline bool ComposeSgr(int n, const int* parms, SgrEffect& out) {
  SgrEffect e;
  for (int i = 0; i < n; ++i) {
    const int p = parms[i];
    if (p == 7) return false;
    e.keep &= kSgrEffect[p].keep;
    e.set = static_cast<std::uint8_t>((e.set & kSgrEffect[p].keep) | kSgrEffect[p].set);
  }
  out = e;
  return true;
}

// What the SGR sequences seen lately do to the attribute, by their bytes.
// ANSI art and colour codes repeat a few dozen sequences over and over, so
// a sequence met again is looked up instead of parsed. It is a memo, not
// state: an entry holds only what its bytes decide, and a miss parses.
class SgrMemo {
 public:
  // The sequence of len bytes (ESC to the final "m") at p, of which 16 may
  // be read; len is at most 16.
  struct Key {
    std::uint64_t lo, hi;
  };
  static Key MakeKey(const unsigned char* p, std::size_t len) {
    Key k;
    std::memcpy(&k.lo, p, 8);
    std::memcpy(&k.hi, p + 8, 8);
    // The bytes past the sequence are not part of it.
    k.lo &= len >= 8 ? ~0ull : (1ull << (8 * len)) - 1;
    k.hi &= len >= 16 ? ~0ull : len <= 8 ? 0 : (1ull << (8 * (len - 8))) - 1;
    return k;
  }
#if QV_HAVE_SSE2
  // The same key, from sixteen bytes already loaded.
  static Key MakeKey(__m128i v, std::size_t len) {
    const __m128i in_sequence =
        _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(len)),
                       _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __m128i k = _mm_and_si128(v, in_sequence);
    return Key{static_cast<std::uint64_t>(_mm_cvtsi128_si64(k)),
               static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(k, k)))};
  }
#endif
  const SgrEffect* Find(const Key& k) const {
    const Set& set = sets_[SetOf(k)];
    // Both ways looked at without a branch on which one holds it.
    const bool in0 = (set.ways[0].key.lo == k.lo) & (set.ways[0].key.hi == k.hi);
    const bool in1 = (set.ways[1].key.lo == k.lo) & (set.ways[1].key.hi == k.hi);
    return (in0 | in1) ? &set.ways[in1].effect : nullptr;
  }
  // The newest entry of a set goes first; the older one is kept beside it,
  // so two sequences that share a set do not push each other out.
  void Store(const Key& k, SgrEffect effect) {
    Set& set = sets_[SetOf(k)];
    set.ways[1] = set.ways[0];
    set.ways[0] = Entry{k, effect};
  }

 private:
  struct Entry {
    Key key{0, 0};  // never a sequence: those begin with ESC
    SgrEffect effect;
  };
  struct Set {
    Entry ways[2];
  };
  static constexpr int kSetBits = 8;
  // The bytes that tell colour sequences apart sit in the middle of the
  // key, so the halves are folded before the multiply.
  static std::size_t SetOf(const Key& k) {
    std::uint64_t x = k.lo ^ k.hi * 0x9E3779B97F4A7C15ull;
    x ^= x >> 32;
    return static_cast<std::size_t>((x * 0xFF51AFD7ED558CCDull) >> (64 - kSetBits));
  }
  std::array<Set, 1 << kSetBits> sets_{};
};

}  // namespace qv
