// The scrollback history: a fixed ring of screen lines that the sysop pages
// back through, and the filter in front of it that keeps runs of blank lines
// from filling it.
//
// Lines scrolled off the top of the virtual screen, and the whole virtual
// screen when it is cleared, arrive here through AddScrollbackLine. The ring
// is always full: slots never written hold zero bytes, so line 0 of a fresh
// history is an all-zero line.
//
// Must never: do I/O, or keep a pointer into a line it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

#pragma pack(push, 1)
// One cell of a PC text screen: the character byte, then its attribute.
//   off size field
//     0    1 Ch     code page 437 character
//     1    1 Attr   PC text attribute
struct TScreenCell {
  std::uint8_t Ch;
  std::uint8_t Attr;
};
static_assert(sizeof(TScreenCell) == 2);
static_assert(offsetof(TScreenCell, Ch) == 0);
static_assert(offsetof(TScreenCell, Attr) == 1);

inline constexpr int kScreenCols = 80;

// One 80-column screen line, copied as a block.
//   off size field
//     0  160 Cells  80 cells, column 0 first
struct TScrollbackLine {
  TScreenCell Cells[kScreenCols];
};
static_assert(sizeof(TScrollbackLine) == 160);
static_assert(offsetof(TScrollbackLine, Cells) == 0);
#pragma pack(pop)

// True when every character byte is 0, a blank or 255 (attributes ignored).
bool IsBlankScrollbackLine(const TScrollbackLine& line);

// The history, as an object with replaceable storage.
class TScrollback {
 public:
  virtual ~TScrollback() = default;
  // Stores a line as the newest, dropping the oldest.
  virtual void AddLine(const TScrollbackLine& data) = 0;
  // Line 0 is the oldest, TotalLines - 1 the newest. False (data untouched)
  // for a line number of TotalLines or more.
  virtual bool GetLine(std::uint16_t line, TScrollbackLine& data) const = 0;
  // Takes the newest line back out, leaving a zero line in its slot.
  virtual void SuckLine(TScrollbackLine& data) = 0;

  std::uint16_t TotalLines = 0;
};

// The history in memory.
class TRamScrollback final : public TScrollback {
 public:
  // A history of memuse div 160 lines (at most 65535), all zero. Empty when
  // the memory cannot be had or memuse holds not even one line.
  static std::unique_ptr<TRamScrollback> Init(std::size_t memuse);

  void AddLine(const TScrollbackLine& data) override;
  bool GetLine(std::uint16_t line, TScrollbackLine& data) const override;
  void SuckLine(TScrollbackLine& data) override;

 private:
  TRamScrollback() = default;
  std::vector<TScrollbackLine> linedata;
  std::uint16_t head = 0;  // slot written next, which is also the oldest line
};

// The history of this run and its blank-line filter.
struct ScrollbackState {
  std::unique_ptr<TScrollback> Scrollback;  // none until the display is initialised
  std::uint32_t BlankLines = 0;             // blank lines seen in the current run

  // The filtered entry of the output path. Of a run of blank lines only the
  // first is stored at once; the rest are stored (as zero lines) only when a
  // line with text follows. Does nothing without a history.
  void AddScrollbackLine(const TScrollbackLine& data);
  // Ends a run: with addblank, stores the held-back blank lines first.
  void EndAddScrollbackLines(bool addblank);
  // Lines the history holds (0 without one).
  std::uint16_t HistoryLines() const { return Scrollback ? Scrollback->TotalLines : 0; }

  void Reset() {
    Scrollback.reset();
    BlankLines = 0;
  }
};

}  // namespace qv
