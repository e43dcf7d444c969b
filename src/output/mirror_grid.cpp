/*
 * Blanks cells and scrolls the ring of rows. ScrollUp and the Blank operations go through
 * FillBlankLine, which works on one row's memory, while Row turns a screen row into a ring slot
 * from top_. Reset instead zeroes characters and attributes alike.
 */
#include "output/mirror_grid.h"

#include <cstring>

#include "output/byte_scan.h"

namespace qv {

void FillBlankLine(TScrollbackLine& line, int from_col, std::uint8_t attr) {
  // Many cells at a time: the scroll of every line ends here.
  const std::uint64_t cell = static_cast<std::uint64_t>(attr) << 8 | ' ';
  // Four copies of the two-byte cell: attribute 0x07 gives cell 0x0720 and the pattern
  // 0x0720072007200720.
  const std::uint64_t four = cell * 0x0001000100010001ull;
  unsigned char* p = reinterpret_cast<unsigned char*>(line.Cells);
  int col = from_col;
  for (; col < kScreenCols && (col & 3) != 0; ++col) line.Cells[col] = TScreenCell{' ', attr};
#if QV_HAVE_SSE2
  const __m128i eight = _mm_set1_epi64x(static_cast<long long>(four));
  for (; col + 8 <= kScreenCols; col += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + col * 2), eight);
#endif
  for (; col + 4 <= kScreenCols; col += 4) std::memcpy(p + col * 2, &four, 8);
  for (; col < kScreenCols; ++col) line.Cells[col] = TScreenCell{' ', attr};
}

void TVirtualScreen::ScrollUp(std::uint8_t attr) {
  // The step comes before the fill because it turns the old top row's slot into row 49; filling
  // first would blank the old bottom line.
  top_ = top_ + 1 == kScreenRows ? 0 : top_ + 1;
  FillBlankLine(Row(kScreenRows - 1), 0, attr);
}

void TVirtualScreen::BlankToEol(int row, int from_col, std::uint8_t attr) {
  FillBlankLine(Row(row), from_col, attr);
}

void TVirtualScreen::BlankToEos(int row, int col, std::uint8_t attr) {
  FillBlankLine(Row(row), col, attr);
  for (int r = row + 1; r < kScreenRows; ++r) FillBlankLine(Row(r), 0, attr);
}

void TVirtualScreen::BlankAll(std::uint8_t attr) {
  top_ = 0;
  for (TScrollbackLine& line : lines_) FillBlankLine(line, 0, attr);
}

void TVirtualScreen::Reset() {
  std::memset(lines_, 0, sizeof lines_);
  top_ = 0;
}

}  // namespace qv
