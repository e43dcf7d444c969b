#include "output/scrollback.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qv {

bool IsBlankScrollbackLine(const TScrollbackLine& line) {
  // No early exit: the whole line in one vectorised pass is cheaper than a
  // branch per cell.
  unsigned text = 0;
  for (const TScreenCell& cell : line.Cells) text |= cell.Ch != 0 && cell.Ch != ' ' && cell.Ch != 255;
  return text == 0;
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
