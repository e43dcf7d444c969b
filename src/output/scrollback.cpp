#include "output/scrollback.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "output/byte_scan.h"

namespace qv {

bool IsBlankScrollbackLine(const TScrollbackLine& line) {
  // Every line that scrolls off and every line of a cleared screen is
  // tested, so eight cells at a time; the character is the low byte of
  // each cell.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(line.Cells);
#if QV_HAVE_SSE2
  constexpr unsigned kCharBits = 0x5555;  // the even bytes of a movemask
  for (std::size_t i = 0; i < sizeof line.Cells; i += 16) {
    const __m128i v = Load16(p + i);
    const __m128i zero = _mm_cmpeq_epi8(v, _mm_setzero_si128());
    const __m128i space = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    const __m128i ff = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xFF)));
    const unsigned blank =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(zero, space), ff)));
    if ((blank & kCharBits) != kCharBits) return false;  // a line of text ends here, mostly at once
  }
  return true;
#else
  constexpr std::uint64_t kCharHighs = 0x0080008000800080ull;
  for (std::size_t i = 0; i < sizeof line.Cells; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    const std::uint64_t blank = ExactByteMatches(w, 0) | ExactByteMatches(w, ' ') | ExactByteMatches(w, 255);
    if ((blank & kCharHighs) != kCharHighs) return false;
  }
  return true;
#endif
}

std::unique_ptr<TRamScrollback> TRamScrollback::Init(std::size_t memuse) {
  const std::size_t lines = std::min<std::size_t>(memuse / sizeof(TScrollbackLine), 0xFFFF);
  if (lines == 0) return nullptr;
  std::unique_ptr<TRamScrollback> sb(new (std::nothrow) TRamScrollback);
  if (!sb) return nullptr;
  try {
    sb->linedata.assign(lines, TScrollbackLine{});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  sb->TotalLines = static_cast<std::uint16_t>(lines);
  return sb;
}

void TRamScrollback::AddLine(const TScrollbackLine& data) {
  linedata[head] = data;
  head = static_cast<std::uint16_t>(head + 1 == TotalLines ? 0 : head + 1);
}

bool TRamScrollback::GetLine(std::uint16_t line, TScrollbackLine& data) const {
  if (line >= TotalLines) return false;
  const std::uint32_t slot = (static_cast<std::uint32_t>(line) + head) % TotalLines;
  data = linedata[slot];
  return true;
}

void TRamScrollback::SuckLine(TScrollbackLine& data) {
  head = static_cast<std::uint16_t>(head == 0 ? TotalLines - 1 : head - 1);
  data = linedata[head];
  linedata[head] = TScrollbackLine{};
}

void ScrollbackState::AddScrollbackLine(const TScrollbackLine& data) {
  if (!Scrollback) return;
  if (IsBlankScrollbackLine(data)) {
    ++BlankLines;
    if (BlankLines > 1) return;
  } else if (BlankLines != 0) {  // most lines of text follow a line of text
    EndAddScrollbackLines(true);
  }
  Scrollback->AddLine(data);
}

void ScrollbackState::EndAddScrollbackLines(bool addblank) {
  if (addblank && Scrollback && BlankLines > 1) {
    // More zero lines than the ring holds would only overwrite each other.
    const std::uint32_t held = std::min<std::uint32_t>(BlankLines - 1, Scrollback->TotalLines);
    const TScrollbackLine zero{};
    for (std::uint32_t i = 0; i < held; ++i) Scrollback->AddLine(zero);
  }
  BlankLines = 0;
}

}  // namespace qv
