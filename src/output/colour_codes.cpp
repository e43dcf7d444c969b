#include "output/colour_codes.h"

#include <cstring>
#include <type_traits>

namespace qv {

// Embedded in prompt files and display files the BBS's sysops write; never
// change a name or the order.
#define QV_AT_NAMES                                                                                          \
  "ACCBAL", "ADDR1", "ADDR2", "ALIAS", "BAUD", "BBS", "BDATE", "BELL", "CALLS", "CITY", "CLS", "COMPANY",    \
      "CONF", "CONFOP", "CPU", "DATA", "DATE", "DAYBYTES", "DLKLIMIT", "DOWNK", "DOWNS", "EXDATE",           \
      "EXPDAYS", "FIRST", "LAST", "FROM", "KBLEFT", "LASTCALL", "LASTNEW", "LASTON", "LEFT", "MAXDK",        \
      "MAXDL", "MAXRATIO", "MEMO", "MEMO1", "MEMO2", "MSGSLEFT", "NETBAL", "NODE", "NOPAUSE", "NOSTOP",      \
      "PAUSE", "PHONE", "PREVON", "PROTOCOL", "SEC", "SINCE", "STATE", "STOP", "SYSOP", "TCALLS", "TFILE",   \
      "TIME", "TIMEON", "TMSG", "TUSER", "UPK", "UPS", "USER", "VER", "ZIP", "SUB1", "SUB2", "SUB3", "SUB4", \
      "SUB5", "SUB6", "SUB7", "SUB8", "SUB9", "SUB10", "ID", "ENTER", "LOGOFF", "XX", "NOPREV", "CONNECT",   \
      "MODEM", "USERID", "INCHAT", "NOCODE", "MEMO3", "MEMO4", "MEMO5", "CALLID"

const std::array<std::string_view, NumAtVars> AtVars = {QV_AT_NAMES};
const std::array<std::string_view, NumScreenAtVars> ScreenAtVars = {QV_AT_NAMES, "YNDEF", "FAX"};

namespace {

// ScreenAtVars at compile time, for the index below.
constexpr std::array<std::string_view, NumScreenAtVars> kScreenAtNames = {QV_AT_NAMES, "YNDEF", "FAX"};

}  // namespace

#undef QV_AT_NAMES

std::string FullAnsiColor(std::uint8_t A) {
  char buf[kMaxSgrLength];
  return std::string(buf, FullAnsiColor(A, buf));
}

std::string AnsiColor(std::uint8_t& Current, std::uint8_t NewAttr) {
  std::string s = "\x1b[";
  std::uint8_t c = Current;
  bool reset = c == 0xFF;
  const bool new_bright = NewAttr & 0x08, new_blink = NewAttr & 0x80;
  if ((!new_bright && (c & 0x08)) || (!new_blink && (c & 0x80)) || reset) {
    s += "0;";
    reset = true;
  }
  if (reset) c = 0;
  if (new_bright && !(c & 0x08)) s += "1;";
  if (new_blink && !(c & 0x80)) s += "5;";
  if ((c & 0x70) != (NewAttr & 0x70) || reset) {
    s += std::to_string(40 + ColorTable[(NewAttr >> 4) & 7]);
    s += ';';
  }
  if ((c & 0x07) != (NewAttr & 0x07) || reset) {
    s += std::to_string(30 + ColorTable[NewAttr & 7]);
    s += ';';
  }
  Current = NewAttr;
  if (s.size() == 2) return {};
  s.back() = 'm';
  return s;
}

namespace {

// A name of at most eight characters as one number, its first byte lowest.
constexpr std::uint64_t PackAtName(std::string_view name) {
  const std::size_t n = name.size();
  if (std::is_constant_evaluated() || n == 0) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < n; ++i) key |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
    return key;
  }
  // Without a loop on the length: two overlapping reads whose common bytes
  // are the same.
  if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, name.data(), 4);
    std::memcpy(&tail, name.data() + n - 4, 4);
    return head | std::uint64_t{tail} << (8 * (n - 4));
  }
  const auto byte = [&](std::size_t i) {
    return std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  };
  return byte(0) | byte(n / 2) | byte(n - 1);
}

// The screen writer looks a name up for every "@" it meets that is no
// colour code: an open-addressed table of the packed names, so that a
// lookup is mostly one comparison and no scan.
struct AtVarTable {
  struct Entry {
    std::uint64_t key = 0;
    std::uint8_t length = 0;  // 0: a free slot
    std::uint8_t number = 0;
  };
  static constexpr int kSlotBits = 8;
  static constexpr std::size_t Home(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
  }
  static constexpr std::size_t Next(std::size_t slot) { return (slot + 1) & ((1u << kSlotBits) - 1); }
  std::array<Entry, 1u << kSlotBits> slots{};
};
constexpr AtVarTable MakeAtVarTable() {
  AtVarTable t;
  for (int i = 0; i < NumScreenAtVars; ++i) {
    const std::string_view name = kScreenAtNames[i];
    if (name.empty() || name.size() > kMaxAtNameLength) throw "bad @-variable name";
    const std::uint64_t key = PackAtName(name);
    std::size_t slot = AtVarTable::Home(key);
    while (t.slots[slot].length != 0) slot = AtVarTable::Next(slot);
    t.slots[slot] = {key, static_cast<std::uint8_t>(name.size()), static_cast<std::uint8_t>(i)};
  }
  return t;
}
constexpr AtVarTable kAtVarTable = MakeAtVarTable();

}  // namespace

int FindAtVar(std::string_view name, int count) {
  if (name.empty() || name.size() > kMaxAtNameLength) return -1;
  const std::uint64_t key = PackAtName(name);
  for (std::size_t slot = AtVarTable::Home(key);; slot = AtVarTable::Next(slot)) {
    const AtVarTable::Entry& e = kAtVarTable.slots[slot];
    if (e.length == 0) return -1;
    if (e.key == key && e.length == name.size()) return e.number < count ? e.number : -1;
  }
}

}  // namespace qv
