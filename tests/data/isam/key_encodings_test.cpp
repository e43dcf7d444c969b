/*
 * Checks the functions that turn numbers and names into index keys, which are compared byte by
 * byte. A table of worked examples fixes the exact bytes. The other tests check properties over
 * many inputs: that keys sort like the values they came from, that the numeric keys in seven-bit
 * groups hold no zero byte, and that packed names keep as many bits as the key length allows.
 * Random inputs come from fixed seeds, so a failing run can be repeated.
 */
#include "data/isam/key_encodings.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qv {
namespace {

// Builds the string byte by byte, because a plain literal would end at the first zero byte.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

std::string Hex(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The loop variable is unsigned so that c >> 4 lies between 0 and 15 for bytes from 80h up as
  // well: 8Ah gives "8A".
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

struct Example {
  const char* what;
  // Called in the checking loop, not while the table is built.
  std::function<std::string()> run;
  std::string expected;
};

// Word2Key cuts the 16 bits into 7, 7 and 2 and sets the top bit of each byte: 250 is 0000000
// 0111110 10, giving 80 BE C0. Long2Key flips the sign bit, then takes 4 bits and four times 7.
// For 1000 the top four bits are 1000, stored as 81, and 1000 = 7 * 128 + 104 ends the key in 87
// E8. The 1 in the low half of the first byte keeps it from being zero for the smallest number.
TEST(KeyEncodings, WorkedExamples) {
  // A packed character is its code minus 20h in six bits, so a space is 0 and the zero bytes
  // behind a short name unpack as spaces. A user name key is the name filled up to 25 characters
  // and then the five bytes of Long2Key. The 38-character name uses up the whole limit of 35,
  // which leaves no room for the number.
  const std::vector<Example> examples = {
      {"WordToKey(258)", [] { return WordToKey(258); }, Bytes({0x01, 0x02})},
      {"LongToKey(1)", [] { return LongToKey(1); }, Bytes({0x80, 0x00, 0x00, 0x01})},
      {"LongToKey(-1)", [] { return LongToKey(-1); }, Bytes({0x7F, 0xFF, 0xFF, 0xFF})},
      {"Word2Key(0)", [] { return Word2Key(0); }, Bytes({0x80, 0x80, 0x80})},
      {"Word2Key(1)", [] { return Word2Key(1); }, Bytes({0x80, 0x80, 0xA0})},
      {"Word2Key(250)", [] { return Word2Key(250); }, Bytes({0x80, 0xBE, 0xC0})},
      {"Word2Key(4660)", [] { return Word2Key(4660); }, Bytes({0x89, 0x8D, 0x80})},
      {"Word2Key(65535)", [] { return Word2Key(65535); }, Bytes({0xFF, 0xFF, 0xE0})},
      {"Word2Key(256)", [] { return Word2Key(256); }, Bytes({0x80, 0xC0, 0x80})},
      {"Long2Key(0)", [] { return Long2Key(0); }, Bytes({0x81, 0x80, 0x80, 0x80, 0x80})},
      {"Long2Key(1)", [] { return Long2Key(1); }, Bytes({0x81, 0x80, 0x80, 0x80, 0x81})},
      {"Long2Key(7)", [] { return Long2Key(7); }, Bytes({0x81, 0x80, 0x80, 0x80, 0x87})},
      {"Long2Key(1000)", [] { return Long2Key(1000); }, Bytes({0x81, 0x80, 0x80, 0x87, 0xE8})},
      {"Long2Key(-1)", [] { return Long2Key(-1); }, Bytes({0x71, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"Long2Key(max)", [] { return Long2Key(2147483647); }, Bytes({0xF1, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"Long2Key(min)", [] { return Long2Key(-2147483647 - 1); }, Bytes({0x01, 0x80, 0x80, 0x80, 0x80})},
      {"Pack6BitKeyUC(Bob Smith)", [] { return Pack6BitKeyUC("Bob Smith", 12); },
       Bytes({0x8A, 0xF8, 0x80, 0xCE, 0xDA, 0x74, 0xA0, 0, 0, 0, 0, 0})},
      {"Unpack6BitKeyUC", [] { return Unpack6BitKeyUC(Pack6BitKeyUC("Bob Smith", 12)); },
       "BOB SMITH" + std::string(7, ' ')},
      {"Pack6BitKeyUC digit 0 is code 16", [] { return Pack6BitKeyUC("0", 3); }, Bytes({0x40, 0, 0})},
      {"Pack6BitKeyUC 60h and 7Bh+ are 0", [] { return Pack6BitKeyUC("`{\xE9!", 3); },
       Bytes({0x00, 0x00, 0x01})},
      {"SwitchLast(John Q Smith)", [] { return SwitchLast("John Q Smith"); }, "Smith John Q"},
      {"SwitchLast(Smith )", [] { return SwitchLast("Smith "); }, " Smith"},
      {"SwitchLast(Smith)", [] { return SwitchLast("Smith"); }, "Smith"},
      {"BuildUserNameKey(John Smith, 7)", [] { return BuildUserNameKey("John Smith", 7); },
       "SMITH JOHN" + std::string(15, ' ') + Bytes({0x81, 0x80, 0x80, 0x80, 0x87})},
      {"BuildUserNameKey long name is cut to 35",
       [] { return BuildUserNameKey("Abcdefghijklmnopqrstuvwxyz Abcdefghijk", 1); },
       "ABCDEFGHIJK ABCDEFGHIJKLMNOPQRSTUVW"},
      {"BuildUserNameKey upper-cases code page 437 letters", [] { return BuildUserNameKey("j\x94rg", 1); },
       "J\x99RG" + std::string(21, ' ') + Bytes({0x81, 0x80, 0x80, 0x80, 0x81})},
      {"BuildUserIDKey(7)", [] { return BuildUserIDKey(7); }, Bytes({0x81, 0x80, 0x80, 0x80, 0x87})},
      {"CStyleNumKey empty", [] { return CStyleNumKey(""); }, ""},
      {"CStyleNumKey 224 bytes", [] { return CStyleNumKey(std::string(224, 'x')); }, ""},
  };
  for (const auto& e : examples) EXPECT_EQ(Hex(e.run()), Hex(e.expected)) << e.what;
}

TEST(KeyEncodings, NumericKeysSortLikeTheirNumbersAndHoldNoZeroByte) {
  EXPECT_LT(Word2Key(1), Word2Key(256));
  EXPECT_LT(Long2Key(-1), Long2Key(0));
  std::string prev_word;
  // The counter is wider than 16 bits; a 16-bit one would wrap to 0 and the loop would not end.
  for (std::uint32_t w = 0; w <= 65535; ++w) {
    const std::string k = Word2Key(static_cast<std::uint16_t>(w));
    ASSERT_EQ(k.size(), 3u);
    ASSERT_EQ(k.find('\0'), std::string::npos) << w;
    // Each key is greater than the one before, which settles the order for all pairs. The empty
    // string at the start is less than any key.
    ASSERT_LT(prev_word, k) << w;
    // At 65535 the cast makes w + 1 zero, so the comparison must come out false there.
    ASSERT_EQ(WordToKey(static_cast<std::uint16_t>(w)) < WordToKey(static_cast<std::uint16_t>(w + 1)),
              w < 65535);
    prev_word = k;
  }
  std::mt19937 rng(42);
  // The ends of the range and the values around the change of sign, which random numbers would
  // hardly hit.
  std::vector<std::int32_t> values = {-2147483647 - 1, -1, 0, 1, 2147483647};
  for (int i = 0; i < 2000; ++i) values.push_back(static_cast<std::int32_t>(rng()));
  for (std::int32_t a : values) {
    const std::string ka = Long2Key(a);
    ASSERT_EQ(ka.size(), 5u);
    ASSERT_EQ(ka.find('\0'), std::string::npos) << a;
    // b may equal a; then both sides of the checks are false.
    const std::int32_t b = values[rng() % values.size()];
    ASSERT_EQ(ka < Long2Key(b), a < b) << a << " vs " << b;
    ASSERT_EQ(LongToKey(a) < LongToKey(b), a < b);
  }
}

TEST(KeyEncodings, CStyleNumKeyLengthAndOrderForEveryInputLength) {
  std::mt19937 rng(7);
  for (std::size_t n = 1; n <= kCStyleNumKeyMaxInput; ++n) {
    std::string a(n, '\0'), b(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
      a[i] = static_cast<char>(rng());
      // About a quarter of the bytes are copied from a, so some pairs first differ behind a common
      // start.
      b[i] = static_cast<char>(rng() % 4 == 0 ? a[i] : static_cast<char>(rng()));
    }
    const std::string ka = CStyleNumKey(a), kb = CStyleNumKey(b);
    // Seven bits go into each key byte, rounded up: 7 bytes are 56 bits and give 8, 8 bytes are 64
    // bits and give 10. At 223 bytes the key has 255; the 224 in the table above would need 256
    // and gives an empty key.
    ASSERT_EQ(ka.size(), n + (n - 1) / 7 + 1) << n;
    ASSERT_EQ(ka.find('\0'), std::string::npos) << n;
    const auto ua = std::basic_string<unsigned char>(a.begin(), a.end());
    const auto ub = std::basic_string<unsigned char>(b.begin(), b.end());
    ASSERT_EQ(ka < kb, ua < ub) << n;  // std::string compares chars as unsigned
    ASSERT_EQ(ka == kb, a == b) << n;
  }
}

TEST(KeyEncodings, PackedNamesFoldCaseAndKeepSixteenCharactersInTwelveBytes) {
  EXPECT_EQ(Pack6BitKeyUC("smith", 12), Pack6BitKeyUC("SMITH", 12));
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  const std::string packed = Pack6BitKeyUC(twenty, 12);
  // Twelve bytes are 96 bits, room for 16 characters of six bits; the last four letters leave no
  // trace.
  EXPECT_EQ(packed, Pack6BitKeyUC(twenty.substr(0, 16), 12));
  EXPECT_EQ(Unpack6BitKeyUC(packed), twenty.substr(0, 16));
  // A key length not a multiple of three bytes: characters are taken while
  // a byte is still incomplete, so the last byte carries the leading bits of
  // the character that no longer fits whole (F = 100110: 4 bytes end in its
  // "10"). Unpacking shows only the whole characters.
  EXPECT_EQ(Unpack6BitKeyUC(Pack6BitKeyUC("ABCDEF", 4)), "ABCDE");
  EXPECT_EQ(static_cast<unsigned char>(Pack6BitKeyUC("ABCDEF", 4)[3]) & 3, 2);
}

// A key of len bytes has len * 8 bits. With one byte over a multiple of three, two bits remain for
// the next character, with two bytes over, four bits, and with none the characters fit exactly.
TEST(KeyEncodings, PackedNamesOfEveryLengthKeepTheLeadingBitsOfTheLastCharacter) {
  struct Case {
    const char* text;
    std::size_t len;
    std::string expected;
  };
  // A 100001, B 100010, C 100011, D 100100, E 100101, F 100110, G 100111.
  const Case cases[] = {
      {"AB", 1, Bytes({0x86})},                               // A and the top 2 bits of B
      {"ABC", 2, Bytes({0x86, 0x28})},                        // C's top 4 bits: 1000
      {"ABCD", 3, Bytes({0x86, 0x28, 0xE4})},                 // exactly four characters
      {"ABCDEF", 4, Bytes({0x86, 0x28, 0xE4, 0x96})},         // F's top 2 bits: 10
      {"ABCDEFG", 5, Bytes({0x86, 0x28, 0xE4, 0x96, 0x69})},  // G's top 4 bits: 1001
      {"ABCDEFGH", 6, Bytes({0x86, 0x28, 0xE4, 0x96, 0x69, 0xE8})},
      // The text ends inside a byte: zero bits complete it, zero bytes follow.
      {"ABCDE", 5, Bytes({0x86, 0x28, 0xE4, 0x94, 0x00})},
      {"A", 4, Bytes({0x84, 0, 0, 0})},
      {"", 2, Bytes({0, 0})},
      {"ABC", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(Pack6BitKeyUC(c.text, c.len)), Hex(c.expected)) << c.text << " in " << c.len;
  }
}

}  // namespace
}  // namespace qv
