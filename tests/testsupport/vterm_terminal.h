// The caller's terminal for tests: libvterm's screen, fed the bytes the
// caller received, read back as PC characters and attributes; and the
// visible differences between it and the door's mirror of the caller's
// screen (characters, the colours that show, and the cursor).
//
// A test that includes this links libvterm (PkgConfig::VTERM).
#pragma once

#include <vterm.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "output/colour_codes.h"
#include "output/output_state.h"
#include "output/scrollback.h"

namespace qv::test {

class Terminal {
 public:
  Terminal() : vt_(vterm_new(kScreenRows, kScreenCols), vterm_free) {
    vterm_set_utf8(vt_.get(), 0);
    state_ = vterm_obtain_state(vt_.get());
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
  }
  void Feed(const std::string& bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }

  // The cell as a PC character and attribute.
  TScreenCell At(int row, int col) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    const auto pc_colour = [](const VTermColor& c, bool fg, int& bright) {
      if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return fg ? 7 : 0;
      if (!VTERM_COLOR_IS_INDEXED(&c)) return -1;
      if (c.indexed.idx >= 8) bright = 1;
      return int{ColorTable[c.indexed.idx & 7]};
    };
    int bright = cell.attrs.bold ? 1 : 0, bg_bright = 0;
    int fg = pc_colour(cell.fg, true, bright);
    int bg = pc_colour(cell.bg, false, bg_bright);
    if (cell.attrs.reverse) std::swap(fg, bg), bright = 0;
    const std::uint8_t attr =
        static_cast<std::uint8_t>((cell.attrs.blink ? 0x80 : 0) | (bg & 7) << 4 | bright << 3 | (fg & 7));
    return TScreenCell{static_cast<std::uint8_t>(cell.chars[0] ? cell.chars[0] : ' '), attr};
  }
  // Column and row, from 0.
  std::pair<int, int> Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return {pos.col, pos.row};
  }
  // The characters of a row, all 80 columns.
  std::string Row(int row) const {
    std::string s;
    for (int col = 0; col < kScreenCols; ++col) s += static_cast<char>(At(row, col).Ch);
    return s;
  }

 private:
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermState* state_;
  VTermScreen* screen_;
};

// Every visible difference between the mirror and the terminal: characters,
// colours (only the background of a blank cell shows) and the cursor.
inline std::vector<std::string> MirrorDifferences(const Terminal& term) {
  std::vector<std::string> diffs;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int col = 0; col < kScreenCols; ++col) {
      TScreenCell m = Out().Mirror.VirtualScreen.At(r, col);
      if (m.Ch == 0) m.Ch = ' ';
      const TScreenCell t = term.At(r, col);
      const bool blank = m.Ch == ' ' && t.Ch == ' ';
      const std::uint8_t mask = blank ? 0x70 : 0xFF;
      if (m.Ch != t.Ch || (m.Attr & mask) != (t.Attr & mask)) {
        std::ostringstream d;
        d << "row " << r << " col " << col << ": mirror '" << m.Ch << "' " << std::hex << int{m.Attr}
          << ", terminal '" << t.Ch << "' " << int{t.Attr};
        diffs.push_back(d.str());
      }
    }
  }
  const auto cursor = term.Cursor();
  if (cursor != std::make_pair(Out().Mirror.x, Out().Mirror.y)) {
    diffs.push_back("cursor: mirror " + std::to_string(Out().Mirror.x) + "," + std::to_string(Out().Mirror.y) +
                    ", terminal " + std::to_string(cursor.first) + "," + std::to_string(cursor.second));
  }
  return diffs;
}

}  // namespace qv::test
