// The RIP filter under sequences of operations: buffers of arbitrary
// caller-bound bytes, regions added by hand, scrolls, clears, cursor moves
// and the regions sent, in the order the input says (one operation byte,
// then its arguments). The checks, after every operation:
//   - no marker byte leaves the filter, and a buffer never grows;
//   - the filter's invariants hold: 0 <= ActiveRipRegions <= 64, the cursor
//     and the text window at least 1, the ANSI parameters clear whenever
//     the parser is at rest;
//   - the regions are sent as RIPscrip mouse fields, each with its number
//     and corners in MegaNum digits (clipped, never a character outside
//     0-9 A-Z), its flag, its command and its Enter;
// and over the whole run: reading the buffers by their tokens and reading
// every byte alone keep the same bytes, send the same and end in the same
// state. MegaNum numbers read back as written, clipped to 0..1295.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"

#include "output/rip_filter.h"

namespace {

void CheckInvariants(const qv::RipFilter& rip) {
  QV_FUZZ_CHECK(rip.ActiveRipRegions >= 0 && rip.ActiveRipRegions <= qv::kMaxRipRegions);
  QV_FUZZ_CHECK(rip.RipX >= 1 && rip.RipY >= 1);
  QV_FUZZ_CHECK(rip.RipWidth >= 1 && rip.RipHeight >= 1);
  if (rip.RipParserState == qv::RipParserType::rsNone) {
    QV_FUZZ_CHECK(rip.RipParmIndex == 1);
    for (const auto& p : rip.RipParms) QV_FUZZ_CHECK(p.empty());
  }
}

bool MegaDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// The regions as OutputRipRegions sends them: Ctrl-A before the first
// "|1M", then per region its number and corners (five MegaNums), the
// invert flag, six zeros, its command and "^M" for an Enter; a line end.
void CheckRegionsSent(const qv::RipFilter& rip, const std::string& said) {
  if (rip.ActiveRipRegions == 0) {
    QV_FUZZ_CHECK(said.empty());
    return;
  }
  std::size_t at = 0;
  QV_FUZZ_CHECK(said.compare(0, 1, "\x01") == 0);
  at = 1;
  for (int i = rip.StartRipRegion; i <= rip.ActiveRipRegions; ++i) {
    const qv::TRipRegion& r = rip.RipRegions[i - 1];
    QV_FUZZ_CHECK(said.compare(at, 3, "|1M") == 0);
    at += 3;
    QV_FUZZ_CHECK(at + 17 <= said.size());
    for (int k = 0; k < 10; ++k) QV_FUZZ_CHECK(MegaDigit(said[at + k]));
    QV_FUZZ_CHECK(said[at + 10] == (r.rInvert ? '1' : '0'));
    QV_FUZZ_CHECK(said.compare(at + 11, 6, "000000") == 0);
    at += 17;
    QV_FUZZ_CHECK(said.compare(at, r.rCmd.size(), r.rCmd.view()) == 0);
    at += r.rCmd.size();
    if (r.rCr) {
      QV_FUZZ_CHECK(said.compare(at, 2, "^M") == 0);
      at += 2;
    }
  }
  QV_FUZZ_CHECK(said.substr(at) == "\r\n");
}

std::string State(const qv::RipFilter& rip) {
  std::string s;
  for (int v : {int{rip.RipX}, int{rip.RipY}, int{rip.RipTop}, int{rip.RipLeft}, int{rip.RipWidth},
                int{rip.RipHeight}, int{rip.RipWrap}, int{rip.RipSaveX}, int{rip.RipSaveY},
                static_cast<int>(rip.RipParserState), int{rip.BuildingRegion}, rip.ActiveRipRegions,
                rip.StartRipRegion}) {
    s += std::to_string(v) + ",";
  }
  for (int i = 0; i < rip.ActiveRipRegions; ++i) {
    const qv::TRipRegion& r = rip.RipRegions[i];
    s += std::to_string(r.rX1) + "-" + std::to_string(r.rX2) + "," + std::to_string(r.rY1) + "-" +
         std::to_string(r.rY2) + std::string(r.rCmd.view()) + (r.rCr ? "!" : ".");
  }
  return s;
}

struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  std::string Bytes(std::size_t count) {
    count = std::min(count, n);
    std::string s(reinterpret_cast<const char*>(p), count);
    p += count;
    n -= count;
    return s;
  }
};

std::string Run(const std::uint8_t* data, std::size_t size, bool every_byte) {
  qv::RipFilter rip;
  rip.ReadEveryByte = every_byte;
  std::string said, kept;
  rip.RipStringOut = [&said](std::string_view s) { said += s; };
  rip.RipResetPage = [&said] { said += "\n"; };
  Reader in{data, size};
  while (in.n > 0) {
    const std::uint8_t op = in.Byte();
    const std::size_t before = said.size();
    switch (op % 8) {
      case 4: {
        const int x1 = in.Byte(), x2 = in.Byte(), y1 = in.Byte(), y2 = in.Byte();
        const std::uint8_t style = in.Byte();
        const std::string cmd = in.Bytes(in.Byte() % 14);
        rip.AddRipRegion(x1, x2, y1, y2, (style & 0x80) != 0, static_cast<unsigned char>(style & 3), cmd);
        break;
      }
      case 5:
        rip.ScrollRipRegions();
        break;
      case 6:
        (op & 8) ? rip.RipClearScreen() : rip.ClearRipRegions();
        break;
      case 7:
        if (op & 8) {
          rip.OutputRipRegions();
          CheckRegionsSent(rip, said.substr(before));
        } else {
          const int x = in.Byte(), y = in.Byte();
          rip.MoveRipCursor(x, y);
        }
        break;
      default: {
        std::string b = in.Bytes(op / 8 + 1);
        const std::size_t n = rip.RipProcessor(reinterpret_cast<unsigned char*>(b.data()), b.size());
        QV_FUZZ_CHECK(n <= b.size());
        for (std::size_t i = 0; i < n; ++i) QV_FUZZ_CHECK(!qv::IsRipMarker(static_cast<unsigned char>(b[i])));
        kept.append(b.data(), n);
        break;
      }
    }
    CheckInvariants(rip);
  }
  return kept + "\n" + said + "\n" + State(rip);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QV_FUZZ_CHECK(Run(data, size, false) == Run(data, size, true));
  if (size >= 2) {
    const int w = (data[0] << 8 | data[1]) - 1000;  // -1000 .. 64535
    const std::string digits = qv::HexaTriDecimalSt(w);
    QV_FUZZ_CHECK(digits.size() == 2);
    QV_FUZZ_CHECK(qv::ConvertHexaTriDecimalNum(static_cast<unsigned char>(digits[0]),
                                       static_cast<unsigned char>(digits[1])) ==
          std::clamp(w, 0, 1295));
  }
  return 0;
}
