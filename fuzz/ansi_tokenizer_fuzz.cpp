// The output path's tokenizer and the RIP filter that reads its tokens, on
// arbitrary bytes. The first two bytes of the input choose where to split
// the rest; the checks:
//   - tokens cover each text exactly and a text token holds no byte the
//     tokenizer stops at but a first "!";
//   - splitting the text gives the same events (text runs, escape bytes,
//     what each CSI sequence does) as reading it whole;
//   - the RIP filter keeps the same bytes and ends in the same state over
//     the whole text, over the split text, and reading every byte alone;
//   - with colour codes on, nothing breaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/ansi_tokenizer.h"
#include "output/rip_filter.h"

namespace {

using qv::AnsiTokenizer;
using qv::CsiParams;
using qv::Token;
using qv::TokenKind;

void Check(bool ok) {
  if (!ok) std::abort();
}

// Runs of text, runs of escape bytes, and each CSI sequence's final byte
// and parameters where it ends: what the layers above act on.
struct Event {
  TokenKind kind;
  std::string bytes;
  bool operator==(const Event&) const = default;
};

void Collect(AnsiTokenizer& tok, const std::string& text, std::vector<Event>& events) {
  const auto* base = reinterpret_cast<const unsigned char*>(text.data());
  tok.Start(base, text.size());
  Token t;
  std::size_t covered = 0;
  while (tok.Next(t)) {
    Check(t.p == base + covered && t.n >= 1 && covered + t.n <= text.size());
    covered += t.n;
    if (t.kind == TokenKind::kText) {
      for (std::size_t i = 0; i < t.n; ++i) {
        const unsigned char c = t.p[i];
        Check(!(c == 27 || c == 1 || c == 2 || c == 7 || c == 8 || c == 10 || c == 12 || c == 13 ||
                (c >= 18 && c <= 20) || (c == '!' && i > 0)));
      }
    }
    const std::string bytes(reinterpret_cast<const char*>(t.p), t.n);
    const TokenKind kind = t.kind == TokenKind::kCsi ? TokenKind::kEscape : t.kind;
    if (!events.empty() && events.back().kind == kind &&
        (kind == TokenKind::kText || kind == TokenKind::kEscape)) {
      events.back().bytes += bytes;
    } else {
      events.push_back(Event{kind, bytes});
    }
    if (t.kind == TokenKind::kCsi) {
      CsiParams params;
      tok.Params(t, params);
      Check(params.count >= 0 && params.count <= qv::MaxParms);
      std::string csi(1, static_cast<char>(t.final_byte()));
      for (int i = 0; i < params.count; ++i) {
        Check(params.v[i] >= 0 && params.v[i] < 256);
        csi += static_cast<char>(params.v[i]);
      }
      events.push_back(Event{TokenKind::kCsi, csi});
    }
  }
  Check(covered == text.size());
}

std::string RipState(const qv::RipFilter& rip) {
  std::string s;
  for (int v : {int{rip.RipX},
                int{rip.RipY},
                int{rip.RipTop},
                int{rip.RipLeft},
                int{rip.RipWidth},
                int{rip.RipHeight},
                int{rip.RipCharWidth},
                int{rip.RipCharHeight},
                int{rip.RipWrap},
                int{rip.RipSaveX},
                int{rip.RipSaveY},
                static_cast<int>(rip.RipParserState),
                static_cast<int>(rip.SaveRipParserState),
                int{rip.RipLine},
                int{rip.BuildingRegion},
                int{rip.GotRipSize},
                int{rip.RipSize},
                rip.RipParmIndex,
                rip.ActiveRipRegions,
                rip.StartRipRegion}) {
    s += std::to_string(v) + ",";
  }
  s += std::string(rip.TempRipCmd.view()) + "|";
  for (const auto& p : rip.RipParms) s += std::string(p.view()) + "|";
  for (int i = 0; i < rip.ActiveRipRegions; ++i) {
    const qv::TRipRegion& r = rip.RipRegions[i];
    s += std::to_string(r.rX1) + "-" + std::to_string(r.rX2) + "," + std::to_string(r.rY1) +
         std::string(r.rCmd.view()) + (r.rCr ? "!" : ".");
  }
  return s;
}

// The filter over the given buffers: kept bytes, then its state.
std::string Filter(const std::vector<std::string>& buffers, bool every_byte) {
  qv::RipFilter rip;
  rip.ReadEveryByte = every_byte;
  std::string said;
  rip.RipStringOut = [&said](std::string_view s) { said += s; };
  rip.RipResetPage = [&said] { said += "<page>"; };
  std::string out;
  for (std::string b : buffers) {
    const std::size_t n = rip.RipProcessor(reinterpret_cast<unsigned char*>(b.data()), b.size());
    Check(n <= b.size());
    out.append(b.data(), n);
  }
  for (unsigned char c : out) Check(!qv::IsRipMarker(c));
  return out + "\n" + said + "\n" + RipState(rip);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t cut1 = text.empty() ? 0 : data[0] % (text.size() + 1);
  const std::size_t cut2 = text.empty() ? 0 : cut1 + data[1] % (text.size() - cut1 + 1);
  const std::vector<std::string> parts = {text.substr(0, cut1), text.substr(cut1, cut2 - cut1),
                                          text.substr(cut2)};

  std::vector<Event> whole, split;
  {
    AnsiTokenizer tok;
    tok.SetCodes(false);
    Collect(tok, text, whole);
  }
  {
    AnsiTokenizer tok;
    tok.SetCodes(false);
    for (const std::string& p : parts) Collect(tok, p, split);
  }
  Check(split == whole);

  const std::string reference = Filter({text}, true);
  Check(Filter({text}, false) == reference);
  Check(Filter(parts, false) == reference);
  Check(Filter(parts, true) == reference);

  // Colour codes on: tokens still cover the text.
  AnsiTokenizer codes;
  codes.SetCodes(true);
  std::vector<Event> with_codes;
  Collect(codes, text, with_codes);
  return 0;
}
