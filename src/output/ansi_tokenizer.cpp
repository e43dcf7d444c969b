#include "output/ansi_tokenizer.h"

namespace qv {

void AnsiTokenizer::Sequence(Token& t) {
  using enum TEscState;
  const unsigned char* p = t.p;
  const std::size_t avail = n_ - pos_;
  std::size_t i = 0;
  t.whole = esc_.st == st_normal;
  t.gap = false;
  t.carried = true;
  if (t.whole) {  // the ESC that begins it
    esc_.st = st_esc;
    i = 1;
  }
  bool after_semicolon = false;
  while (i < avail) {
    const unsigned char b = p[i];
    if (b == 27) {
      // A new sequence begins and this one never ended. Never at p[0]: a
      // carried sequence meets its ESC in Next.
      esc_.st = st_normal;
      break;
    }
    ++i;
    if (esc_.st == st_esc) {
      if (b != '[') {  // not a sequence we follow
        esc_.st = st_normal;
        break;
      }
      esc_.st = st_parm;
      esc_.ParmIndex = 0;
      esc_.Parms = {};
      esc_.GotDigit = false;
      continue;
    }
    if (b >= '0' && b <= '9') {
      std::uint8_t& parm = esc_.Parms[esc_.ParmIndex];
      parm = static_cast<std::uint8_t>(parm * 10 + (b - '0'));  // one byte: wraps at 256
      esc_.GotDigit = true;
      after_semicolon = false;
      continue;
    }
    if (b == ';') {
      t.gap = t.gap || after_semicolon;
      after_semicolon = true;
      if (++esc_.ParmIndex == MaxParms) {  // a sixth parameter: not a sequence we follow
        esc_.st = st_normal;
        break;
      }
      esc_.Parms[esc_.ParmIndex] = 0;
      esc_.GotDigit = false;
      continue;
    }
    // The final byte.
    esc_.st = st_normal;
    carried_.count = esc_.ParmIndex + (esc_.GotDigit ? 1 : 0);
    for (int k = 0; k < MaxParms; ++k) carried_.v[k] = esc_.Parms[k];
    carried_.v[MaxParms] = 0;
    t.kind = TokenKind::kCsi;
    t.n = i;
    return;
  }
  t.kind = TokenKind::kEscape;
  t.n = i;
}

}  // namespace qv
