/*
 * Rewrites a text in two passes, reading and returning at most 255 characters. The first pass
 * replaces colour codes and named variables; the second works on its result and turns node codes
 * into status lines, so a node code that came out of an expanded variable is replaced as well.
 */
#include "output/at_translate.h"

#include <cstdint>

#include "output/colour_codes.h"
#include "output/node_status.h"
#include "output/output_state.h"
#include "platform/numbers.h"

namespace qv {

namespace {

constexpr std::size_t kMaxText = 255;

// The size test comes first because the difference is unsigned and must not wrap. With 250
// characters in out, a ten-character s adds five.
void Append(std::string& out, std::string_view s) {
  if (out.size() < kMaxText) out.append(s.substr(0, kMaxText - out.size()));
}

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// First pass: colour codes and @-variables.
std::string TranslateCodes(std::string_view S, bool ATColors, bool StripAnsi) {
  std::string out;
  std::uint8_t current = 0xFF;  // the translator's attribute: nothing sent yet
  std::size_t i = 0;
  while (i < S.size() && out.size() < kMaxText) {
    if (S[i] != '@') {
      out += S[i++];
      continue;
    }
    std::size_t j = i + 1;
    while (j < S.size() && S[j] != '@' && j - (i + 1) < kMaxAtNameLength) ++j;
    if (j < S.size() && S[j] == '@') {
      const std::string_view name = S.substr(i + 1, j - i - 1);
      if (!ATColors && name.size() == 2) {
        const int hi = HexValue(name[0]), lo = HexValue(name[1]);
        const std::uint8_t attr = hi < 0 || lo < 0 ? 0 : static_cast<std::uint8_t>(hi << 4 | lo);
        // The first code resets, since current starts at 0xFF: 1F gives ESC[0;1;44;37m. A
        // following 1E changes only the foreground and gives ESC[33m.
        if (!StripAnsi) Append(out, AnsiColor(current, attr));
        i = j + 1;
        continue;
      }
      if (const int n = FindAtVar(name); n >= 0) {
        const auto& expand = Out().Hooks.GetAtCodeProc;
        if (expand) Append(out, expand(static_cast<std::uint16_t>(n), false));
        i = j + 1;
        continue;
      }
      std::uint16_t number = 0;
      if (name.size() == 2 && platform::Str2Word(name, number)) {
        // Copying both signs keeps the closing one from opening another code.
        Append(out, S.substr(i, j - i + 1));
        i = j + 1;
        continue;
      }
    }
    // Only the sign is used up, so a later one can still open a code: in "@b@USER@" the second
    // sign starts USER.
    out += '@';
    ++i;
  }
  return out;
}

// Second pass: "@NODE", digits, "@" becomes the node's status line.
std::string TranslateNodes(std::string_view S) {
  std::string out;
  std::size_t i = 0;
  while (i < S.size()) {
    if (S.substr(i, AtNode.size()) == AtNode) {
      std::size_t j = i + AtNode.size();
      unsigned node = 0;
      bool big = false;
      while (j < S.size() && S[j] >= '0' && S[j] <= '9') {
        node = node * 10 + static_cast<unsigned>(S[j] - '0');
        // Stays set once the number passes 65535, so digits that make the unsigned value wrap
        // cannot bring it back into range. "@NODE65536@" becomes empty text.
        big = big || node > 0xFFFF;
        ++j;
      }
      if (j > i + AtNode.size() && j < S.size() && S[j] == '@') {
        Append(out, big ? std::string() : NodeStatus(node));
        i = j + 1;
        continue;
      }
      // Not a node code: the text up to the byte that broke the match stays,
      // and that byte is examined afresh.
      const std::size_t keep = j > i + AtNode.size() ? j : i + 1;
      Append(out, S.substr(i, keep - i));
      i = keep;
      continue;
    }
    if (out.size() < kMaxText) out += S[i];
    ++i;
  }
  return out;
}

}  // namespace

std::string AtTranslate(std::string_view S, bool ATColors, bool StripAnsi) {
  return TranslateNodes(TranslateCodes(S.substr(0, kMaxText), ATColors, StripAnsi));
}

}  // namespace qv
