// The page history of one file being displayed: where each page the caller
// has seen began, so that the "more" prompt can offer to go back a page.
// The display-file viewer keeps one history per nesting level.
//
// Invariants, once Init has run: 0 <= PagePos <= ActivePages <= 150; pages
// 1..ActivePages hold recorded starts; a full history keeps the newest 150
// pages (the oldest is dropped).
//
// Must never: grow past 150 pages, or read or write a file (positions are
// recorded by the viewer, which does the seeking).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/pstring.h"

namespace qv {

inline constexpr std::uint16_t MaxPageRecords = 150;

#pragma pack(push, 1)
// TPageRecord: one page start, 24 bytes (in memory only).
//   off size field
//     0   16 KeyStr  string, max 15: what resumes the page besides RefNr
//    16    1 Color
//    17    2 Area    the display colour at the page start
//    19    4 RefNr   the text position of the page's first line
//    23    1 Header
struct TPageRecord {
  PString<15> KeyStr;
  std::uint8_t Color = 0;
  std::uint16_t Area = 0;
  std::int32_t RefNr = 0;
  bool Header = false;
};
#pragma pack(pop)
static_assert(sizeof(TPageRecord) == 24);
static_assert(offsetof(TPageRecord, KeyStr) == 0);
static_assert(offsetof(TPageRecord, Color) == 16);
static_assert(offsetof(TPageRecord, Area) == 17);
static_assert(offsetof(TPageRecord, RefNr) == 19);
static_assert(offsetof(TPageRecord, Header) == 23);

struct TPageArray {
  std::unique_ptr<std::array<TPageRecord, MaxPageRecords>> Pages;  // pages 1..150; null until Init
  std::uint16_t ActivePages = 0;                                   // page records that hold something
  std::uint16_t PagePos = 0;                                       // the last recorded page; 0 = none yet
  bool UserRequestedPrevious = false;                              // the caller asked to go back a page
  bool AtStartOfPage = false;  // a new page has begun and is not recorded yet

  // Takes the 150 records (a fatal error when memory runs out: "Not enough
  // memory for pagearray buffer") and starts empty, at the start of a page.
  void Init();
  // Releases the records.
  void Done();
  // Records the start of a new page as page PagePos + 1, dropping the
  // oldest when the history is full. Key is cut to 15 characters; Color is
  // left as it was. Nothing happens before Init.
  void AddTopPage(std::string_view Key, std::uint16_t Area, std::int32_t RefNr, bool Header);
  // Page n, 1 <= n <= 150 (Init must have run).
  TPageRecord& Page(std::uint16_t n) { return (*Pages)[n - 1]; }
};

}  // namespace qv
