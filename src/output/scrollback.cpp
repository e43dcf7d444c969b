#include "output/scrollback.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "output/byte_scan.h"

namespace qv {

bool IsBlankScrollbackLine(const TScrollbackLine& line) {
  // Four cells at a time; the character is the low byte of each cell.
  constexpr std::uint64_t kCharHighs = 0x0080008000800080ull;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(line.Cells);
  for (std::size_t i = 0; i < sizeof line.Cells; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    const std::uint64_t blank = ExactByteMatches(w, 0) | ExactByteMatches(w, ' ') | ExactByteMatches(w, 255);
    if ((blank & kCharHighs) != kCharHighs) return false;
  }
  return true;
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
  } else {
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
