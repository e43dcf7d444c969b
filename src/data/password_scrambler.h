// Module qvpassword.
// The password scrambler: the form in which the BBS stores passwords (the
// user record's Password, the configuration's console password) when the
// configuration's mqEncryptPasswords is on.
//
// The scramble runs a 112-bit register (14 bytes, R1 most significant) over
// the bits of the text, last character first and lowest bit first: each bit
// shifts the register right by one, and when R4's lowest bit then differs
// from the text's bit the register is xor-ed with the scramble table. At the
// end every byte is folded into 64..127, so the stored form is always 14
// printable characters ("@" to DEL). It is one way: passwords are checked by
// scrambling the entry and comparing.
//
// The scramble table and the register's initial value decide every stored
// password. Ours (DefaultScrambleTable) serves a new installation; one whose
// passwords were scrambled with another table names a table file in the
// environment variable QVPWTABLE: exactly 15 bytes, the 14 table bytes R1 to
// R14 followed by the initial register value. A named file that cannot be
// read or does not hold exactly 15 bytes is a fatal error, never a silent
// fallback to our table (which would lock every caller out, or worse, store
// new passwords in a form the BBS does not accept).
//
// Must never: change DefaultScrambleTable (stored passwords depend on it),
// or return anything but the empty text or 14 characters from 64 to 127.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::size_t ScrambleLen = 14;
inline constexpr std::size_t ScrambleTableFileSize = ScrambleLen + 1;
inline constexpr std::string_view PasswordTableVariable = "QVPWTABLE";

struct TScrambleTable {
  std::array<std::uint8_t, ScrambleLen> Table{};  // xor-ed into R1..R14
  std::uint8_t InitialValue = 0;                  // every register byte at the start
};

// Fixed: embedded in every password this program stores. The bytes are the
// first fifteen of the fraction of pi in hexadecimal, so that nobody need
// wonder what else they were chosen for.
inline constexpr TScrambleTable DefaultScrambleTable{
    {0x24, 0x3F, 0x6A, 0x88, 0x85, 0xA3, 0x08, 0xD3, 0x13, 0x19, 0x8A, 0x2E, 0x03, 0x70}, 0x73};

struct PasswordState {
  // The table in force once it has been looked up (QVPWTABLE or ours).
  std::optional<TScrambleTable> Loaded;

  void Reset() { *this = PasswordState{}; }
};

// The table in force: the QVPWTABLE file when the variable is set, else
// DefaultScrambleTable. Read once; a bad file is fatal ("Error reading
// password table " + name + ...). Start-up may call it early so that a bad
// setting shows before a caller is asked for a password.
const TScrambleTable& PasswordTable();

// The scrambled form of S under `table`; empty for an empty S.
std::string ScramblePassword(std::string_view S, const TScrambleTable& table);
// The scrambled form of S under the table in force.
std::string EncryptPassword(std::string_view S);
// The form passwords are stored in: EncryptPassword(S) with
// mqEncryptPasswords on, S unchanged otherwise. Entries are upper-cased by
// the caller first.
std::string EncryptUserPassword(std::string_view S);

}  // namespace qv
