// Key encodings: numbers and names turned into byte strings whose unsigned
// byte order is the order wanted, for the indexes of the ISAM file blocks.
//
// The user database and the nodelist database are built by other programs of
// the BBS with exactly these encodings; a key built here must be byte-identical
// to theirs or nothing is found. Every function is pure and total: any input
// gives a defined result, never an error.
//
// Results are the key's characters (the length byte of the stored form is the
// string's size). They may hold any byte, including zero where noted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Longest input CStyleNumKey accepts; a longer (or empty) one gives "".
inline constexpr std::size_t kCStyleNumKeyMaxInput = 223;
// Width to which BuildUserNameKey pads the switched name, and its total cut.
inline constexpr std::size_t kUserNamePadLen = 25;
inline constexpr std::size_t kUserNameKeyLen = 35;

// Two bytes, high byte first. 258 -> 01h 02h.
std::string WordToKey(std::uint16_t w);
// Sign bit flipped, then four bytes from the most significant: negatives sort
// first. 1 -> 80h 00h 00h 01h, -1 -> 7Fh FFh FFh FFh.
std::string LongToKey(std::int32_t l);
// Re-encodes `s` seven bits per byte with bit 7 set, so that no key byte is
// zero; keys of inputs of one length sort like the inputs. Length
// n + (n - 1) div 7 + 1; a 4-byte input gets the special first byte.
std::string CStyleNumKey(std::string_view s);
// CStyleNumKey(WordToKey(w)): 3 bytes, no zero byte.
std::string Word2Key(std::uint16_t w);
// CStyleNumKey(LongToKey(l)): 5 bytes, no zero byte, negatives first.
std::string Long2Key(std::int32_t l);
// Six bits per character, letters folded to upper case, exactly `len` bytes
// (zero-filled). Characters are taken while fewer than `len` bytes are
// complete: 8 * len div 6 of them whole, and when len is not a multiple of 3
// the leading bits of one more fill the last byte ("ABCDEF" in 4 bytes ends
// 96h). Keys of 12 bytes hold exactly 16 characters.
std::string Pack6BitKeyUC(std::string_view s, std::size_t len);
// The inverse: 8 * size div 6 characters, code 0 shown as a blank.
std::string Unpack6BitKeyUC(std::string_view packed);

// User-database name keys.
// "John Q Smith" -> "Smith John Q": the last word first. No blank: unchanged.
std::string SwitchLast(std::string_view name);
// SwitchLast, upper-cased, padded to 25, then Long2Key(user_id), cut to 35.
std::string BuildUserNameKey(std::string_view name, std::int32_t user_id);
// Long2Key(user_id).
std::string BuildUserIDKey(std::int32_t user_id);

}  // namespace qv
