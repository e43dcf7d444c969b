/*
 * Turns screen attributes into ANSI colour sequences, either complete or as the difference from
 * the attribute in force, and finds the number of an @-variable name. Both name lists come from
 * one macro, so a shared name has the same number in each. The lookup searches the longer list and
 * lets its caller's count decide how much of it is visible.
 */
#include "output/convert.h"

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

#undef QV_AT_NAMES

// Writes no closing zero; the caller uses the returned length. The longest result, with bright and
// blink both set, is 14 characters, and out must have room for it.
std::size_t FullAnsiColor(std::uint8_t A, char* out) {
  char* p = out;
  *p++ = 27;
  *p++ = '[';
  *p++ = '0';
  *p++ = ';';
  if (A & 0x08) {
    *p++ = '1';
    *p++ = ';';
  }
  if (A & 0x80) {
    *p++ = '5';
    *p++ = ';';
  }
  *p++ = '4';
  *p++ = static_cast<char>('0' + ColorTable[(A >> 4) & 7]);
  *p++ = ';';
  *p++ = '3';
  *p++ = static_cast<char>('0' + ColorTable[A & 7]);
  *p++ = 'm';
  return static_cast<std::size_t>(p - out);
}

std::string FullAnsiColor(std::uint8_t A) {
  char buf[kMaxSgrLength];
  // The length argument is evaluated before the constructor reads buf, so the characters are in
  // place by then.
  return std::string(buf, FullAnsiColor(A, buf));
}

// Current is read as the attribute in force and holds NewAttr afterwards. The value 0xFF counts as
// unknown and forces a full sequence.
std::string AnsiColor(std::uint8_t& Current, std::uint8_t NewAttr) {
  std::string s = "\x1b[";
  std::uint8_t c = Current;
  bool reset = c == 0xFF;
  const bool new_bright = NewAttr & 0x08, new_blink = NewAttr & 0x80;
  // Bright and blink are switched off only by a reset, which loses the colours too, so both are
  // sent again. Going from 0x07 to 0x0F needs just ESC[1m, while 0x0F to 0x07 needs the 0 and both
  // colours.
  if ((!new_bright && (c & 0x08)) || (!new_blink && (c & 0x80)) || reset) {
    s += "0;";
    reset = true;
  }
  // Comparing with 0 after a reset sends again what should stay on: from 0x8F to 0x87 bright goes,
  // and blink is repeated.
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
  // Nothing changed. Sending the bare start with an "m" would reset the terminal's colours.
  if (s.size() == 2) return {};
  s.back() = 'm';
  return s;
}

namespace {

// The screen writer looks names up for every "@" it meets: index them by
// first letter (all names begin with A-Z).
struct AtVarIndex {
  // Each letter has room for 16 names, and S already takes 15 of them.
  std::array<std::array<std::int8_t, 16>, 26> by_letter{};
  std::array<std::uint8_t, 26> count{};
  AtVarIndex() {
    for (int i = 0; i < NumScreenAtVars; ++i) {
      const int letter = ScreenAtVars[i][0] - 'A';
      by_letter[letter][count[letter]++] = static_cast<std::int8_t>(i);
    }
  }
};

}  // namespace

int FindAtVar(std::string_view name, int count) {
  static const AtVarIndex index;
  // The letter test keeps the index within 0 to 25; lower-case names are not found.
  if (name.empty() || name.size() > kMaxAtNameLength || name[0] < 'A' || name[0] > 'Z') return -1;
  const int letter = name[0] - 'A';
  for (int k = 0; k < index.count[letter]; ++k) {
    const int i = index.by_letter[letter][k];
    if (i < count && ScreenAtVars[i] == name) return i;
  }
  return -1;
}

}  // namespace qv
